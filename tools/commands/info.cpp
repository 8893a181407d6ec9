// wpgtool info: what the information query says about each file.
#include "batch/batch.hpp"
#include "batch/source_pictures.hpp"
#include "commands/commands.hpp"
#include "drawings/drawing_pictures.hpp"
#include "output/shown_text.hpp"
#include "standard_input.hpp"
#include "wpg_row_length.h"

#include <cstdio>
#include <optional>
#include <stdexcept>
#include <vector>

namespace wpgtool {

namespace {

constexpr const char *kHelp = R"(usage: wpgtool info [options] FILE...

Describes WPG files (version 1, and the bitmaps of version 2: 1, 4, 8 or
24 bits): one line per file with its name, width x height, bits per pixel,
resolution, compression and uncompressed size (rows rounded up to 4 bytes),
and for a bitmap under a colormap the size of its palette (the colours the
colormaps before it give). A file whose bitmap has a depth other than 1, 4 or 8 is still
described, though it cannot be decoded. A file of several bitmaps, and a
WordPerfect 5.x document (whose pictures are kept inside it), get a line
for the file and one for each picture under it; a picture of vector
graphics only is listed as such (nothing to decode). A drawing (a stream
with shape records) is one picture: its page in inches, its shapes, and the
records skipped as of types without a known layout; the bitmaps it places
follow it as pictures of their own, with their box and angle on its page.

  --json        one JSON object per line and per file, with the same fields,
                a "version" of the layout (2), "document" (true for a
                WordPerfect document), "wpgVersion" (2, for a WPG version 2
                file), "pictures" (one object for each, with
                its "picture" number, "stream" in a document, its fields, or
                "vectorOnly" or an "error"; "paletteColors" for a bitmap
                under a colormap; a drawing has "drawing": true,
                "pageWidth" and "pageHeight" in 1/1200 inch, "widthInches",
                "heightInches", "shapes", "skippedRecords" and
                "skippedTypes"; a placed bitmap its "placement"), and for a
                file that fails an
                "error" instead (still reported on standard error); a name
                that is not valid UTF-8 has U+FFFD for the bytes that are not,
                and all its bytes in hexadecimal as "fileHex"
  -j, --jobs N  describe N files at a time (default 1; 0: one per
                processor)
  -q, --quiet   print nothing but errors: the exit status says whether every
                file is a WPG file that could be described
  -v, --verbose also give each file's size, and for a file of one picture
                its printed size in inches and whether it can be decoded (not
                with --json)
  --filter LIB  use the filter library LIB instead of the installed one
  -h, --help    this text

A FILE of - is standard input.
)";

// The length of the valid UTF-8 sequence at text[at], or 0: no overlong
// forms, no surrogates, nothing past U+10FFFF.
size_t utf8SequenceLength(const std::string &text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned lead = byte(at);
    if (lead < 0x80) return 1;
    size_t length = 0;
    unsigned low = 0x80, high = 0xBF; // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (size_t i = 2; i < length; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
    return length;
}

// A JSON string of `text`. JSON holds Unicode text only, so a byte that is
// not part of valid UTF-8 becomes U+FFFD; `lossy` tells the caller so.
std::string jsonString(const std::string &text, bool *lossy = nullptr) {
    std::string quoted = "\"";
    for (size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        const size_t length = utf8SequenceLength(text, at);
        if (length == 0) {
            quoted += "\\ufffd";
            if (lossy != nullptr) *lossy = true;
            ++at;
        } else if (byte == '"' || byte == '\\') {
            quoted += '\\';
            quoted += text[at++];
        } else if (byte < 0x20 || byte == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            quoted += escape;
            ++at;
        } else if (byte == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0) {
            // A C1 control (U+0080..U+009F), which terminals act on as
            // they do on ESC: escaped too, so no raw control reaches one.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x",
                          static_cast<unsigned char>(text[at + 1]));
            quoted += escape;
            at += 2;
        } else {
            quoted.append(text, at, length);
            at += length;
        }
    }
    return quoted + "\"";
}

// The version of the objects' layout: raised when a field changes meaning
// or goes away (new fields do not raise it).
constexpr int kJsonVersion = 2;

// The start of every object: the version and the file's name, with the
// name's bytes in hexadecimal too when they are not valid UTF-8.
std::string jsonHead(const std::string &name) {
    bool lossy = false;
    std::string head =
        "{\"version\": " + std::to_string(kJsonVersion) + ", \"file\": " + jsonString(name, &lossy);
    if (lossy) {
        head += ", \"fileHex\": \"";
        for (const char c : name) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(c));
            head += hex;
        }
        head += "\"";
    }
    return head;
}

std::string fieldsText(const wpghost::FileInfo &info) {
    return std::to_string(info.width) + " x " + std::to_string(info.height) + ", " +
           std::to_string(info.bitsPerPixel) + " bpp, " + std::to_string(info.xResolution) + " x " +
           std::to_string(info.yResolution) + " dpi, " + info.compression + ", " +
           std::to_string(info.imageBytes) + " bytes uncompressed";
}

std::string fieldsJson(const wpghost::FileInfo &info) {
    return "\"width\": " + std::to_string(info.width) +
           ", \"height\": " + std::to_string(info.height) +
           ", \"bitsPerPixel\": " + std::to_string(info.bitsPerPixel) +
           ", \"xResolution\": " + std::to_string(info.xResolution) +
           ", \"yResolution\": " + std::to_string(info.yResolution) +
           ", \"compression\": " + jsonString(info.compression) +
           ", \"imageBytes\": " + std::to_string(info.imageBytes);
}

// ", palette of 16 colours" for a bitmap under a colormap: the colours in
// effect, as many entries as the colormaps before it cover; empty without.
std::string paletteText(const SourcePicture &picture) {
    if (!picture.bitmap || picture.bitmap->colormap.empty()) return "";
    return ", palette of " + colourCount(picture.bitmap->colormap.size());
}

std::string paletteJson(const SourcePicture &picture) {
    if (!picture.bitmap || picture.bitmap->colormap.empty()) return "";
    return ", \"paletteColors\": " + std::to_string(picture.bitmap->colormap.size());
}

// One picture of a listing: its fields as the information query gives them
// for a view that begins with it, or why there are none.
struct DescribedPicture {
    const SourcePicture *picture;
    std::optional<wpghost::FileInfo> info;
    std::string problem;
};

// A failure of the query other than the file's opening becomes its reason.
std::runtime_error reasonOf(const wpghost::StatusError &error) {
    if (error.status() == STATUS_OPEN_FAILED) throw error;
    return std::runtime_error(error.what());
}

std::vector<DescribedPicture> describeAll(const wpghost::Filter &filter, const std::string &path,
                                          const SourcePictures &listing) {
    std::vector<DescribedPicture> described;
    for (const SourcePicture &picture : listing.pictures) {
        DescribedPicture entry{&picture, std::nullopt, picture.nothingToDecode};
        if (picture.drawing && picture.nothingToDecode.empty())
            entry.problem = drawingText(*picture.drawing);
        if (picture.bitmap) {
            try {
                entry.info = describePicture(filter, path, listing, picture);
            } catch (const wpghost::StatusError &error) {
                entry.problem = reasonOf(error).what();
            }
        }
        described.push_back(std::move(entry));
    }
    return described;
}

// ", placed at (x1, y1)-(x2, y2), turned 33 degrees" for a bitmap that has
// a place on its stream's page.
std::string placementOf(const SourcePicture &picture) {
    return picture.placement ? ", " + placementText(*picture.placement) : "";
}

// A WPG file of one picture prints as it always has; several pictures, or
// a document, get a line each under the file's.
std::string describeText(const std::string &name, const SourcePictures &listing,
                         const std::vector<DescribedPicture> &described) {
    if (!listing.document && described.size() == 1) {
        if (described[0].picture->drawing && described[0].picture->nothingToDecode.empty())
            return name + ": " + described[0].problem;
        if (!described[0].info) throw std::runtime_error(described[0].problem);
        return name + ": " + fieldsText(*described[0].info) + paletteText(*described[0].picture) +
               placementOf(*described[0].picture);
    }
    std::string text = name + ": " + (listing.document ? "WordPerfect document, " : "") +
                       picturesText(described.size());
    for (const DescribedPicture &entry : described) {
        text += "\n  picture " + std::to_string(entry.picture->number) + ": ";
        text += entry.info ? fieldsText(*entry.info) + paletteText(*entry.picture) +
                                 placementOf(*entry.picture)
                           : entry.problem;
    }
    for (const std::string &damage : listing.damage)
        text += "\n  " + damage;
    return text;
}

std::string describeJson(const std::string &name, const SourcePictures &listing,
                         const std::vector<DescribedPicture> &described) {
    std::string json = jsonHead(name);
    // The first picture's fields stand in the object itself too, as in the
    // first version of the layout, for a WPG file (a document has no first
    // picture a reader means).
    if (!listing.document && described[0].info)
        json += ", " + fieldsJson(*described[0].info) + paletteJson(*described[0].picture);
    json += std::string(", \"document\": ") + (listing.document ? "true" : "false");
    if (!listing.document && listing.contents.majorVersion == 2) json += ", \"wpgVersion\": 2";
    json += ", \"pictures\": [";
    for (const DescribedPicture &entry : described) {
        if (entry.picture->number > 1) json += ", ";
        json += "{\"picture\": " + std::to_string(entry.picture->number);
        if (entry.picture->stream != 0)
            json += ", \"stream\": " + std::to_string(entry.picture->stream);
        if (entry.info)
            json += ", " + fieldsJson(*entry.info) + paletteJson(*entry.picture);
        else if (entry.picture->drawing && entry.picture->nothingToDecode.empty())
            json += ", " + drawingJson(*entry.picture->drawing);
        else if (entry.picture->vectorOnly)
            json += ", \"vectorOnly\": true";
        else
            json += ", \"error\": " + jsonString(entry.problem);
        if (entry.picture->placement) json += ", " + placementJson(*entry.picture->placement);
        json += "}";
    }
    json += "]";
    if (!listing.damage.empty()) json += ", \"damage\": " + jsonString(damageText(listing));
    return json + "}";
}

// For -v: the file's own size, and for a file of one picture the size its
// resolution gives it on paper and whether it can be decoded; empty when
// there is nothing to add.
std::string describeMore(const std::string &name, const std::string &path,
                         const wpghost::FileInfo *info, bool wpg2) {
    const auto inches = [](int32_t pixels, uint32_t dpi) {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", double(pixels) / dpi);
        return std::string(text);
    };
    std::vector<std::string> parts;
    if (const std::string size = sizeText(path); !size.empty()) parts.push_back(size.substr(2));
    if (wpg2) parts.push_back("WPG version 2");
    if (info != nullptr && info->xResolution > 0 && info->yResolution > 0)
        parts.push_back("printed " + inches(info->width, info->xResolution) + " x " +
                        inches(info->height, info->yResolution) + " inches");
    if (info != nullptr && !wpgIsSupportedDepth(static_cast<uint32_t>(info->bitsPerPixel)) && !wpg2)
        parts.push_back("cannot be decoded (" + bitsPerPixelText(info->bitsPerPixel) +
                        ": only 1, 4 and 8 are supported)");
    if (parts.empty()) return "";
    std::string more = "  " + name + ": " + parts.front();
    for (size_t i = 1; i < parts.size(); ++i)
        more.append(", ").append(parts[i]);
    return more;
}

std::string describeFile(const wpghost::Filter &filter, const std::string &name,
                         const std::string &path, bool json, bool verbose) {
    SourcePictures listing;
    try {
        listing = listSourcePictures(path);
    } catch (const wpghost::StatusError &) {
        throw;
    } catch (const std::runtime_error &error) {
        throw std::runtime_error(error.what() + otherCommandHint(path, "decode"));
    }
    const std::vector<DescribedPicture> described = describeAll(filter, path, listing);
    std::string damage;
    for (const std::string &part : listingFailures(listing))
        damage += (damage.empty() ? "" : "; ") + part;
    if (json) {
        std::string line = describeJson(name, listing, described);
        if (!damage.empty()) throw FailureWithResult(damage, line);
        return line;
    }
    // Lines for a terminal name the file with its control characters
    // escaped; the JSON string escapes them by JSON's rules.
    const std::string shown = shownName(name);
    std::string text = describeText(shown, listing, described);
    const bool single = !listing.document && described.size() == 1;
    const wpghost::FileInfo *info = single && described[0].info ? &*described[0].info : nullptr;
    const std::string more =
        verbose ? describeMore(shown, path, info, listing.contents.majorVersion == 2) : "";
    // Appended piece by piece: g++ 12 at -O3 warns wrongly (-Wrestrict) on
    // a one-character literal added to a string.
    if (!more.empty()) text.append(1, '\n').append(more);
    if (!damage.empty()) throw FailureWithResult(damage, text);
    return text;
}

} // namespace

int runInfo(const std::vector<std::string> &words) {
    const Arguments arguments(words, {kHelpOption,
                                      kFilterOption,
                                      kJobsOption,
                                      kQuietOption,
                                      kVerboseOption,
                                      {"json", 0, false}});
    if (arguments.has("help")) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    const auto &files = arguments.files();
    if (files.empty()) throw UsageError("info needs at least one file");
    const unsigned jobs = jobsOption(arguments);
    const bool json = arguments.has("json");
    const bool quiet = arguments.has("quiet");
    const bool verbose = arguments.has("verbose");
    if (quiet && verbose) throw UsageError("-q and -v cannot be used together");
    if (json && verbose) throw UsageError("--json and -v cannot be used together");

    const wpghost::Filter filter = openFilter(arguments);
    const StandardInput standardInput(files);
    Console console(quiet, wantProgressBar(files.size(), quiet));
    const BatchOutcome outcome = runBatch(files, jobs, console, [&](size_t i) {
        if (!json) {
            standardInput.check(files[i]);
            return describeFile(filter, files[i], standardInput.pathOf(files[i]), false, verbose);
        }
        // With --json a failed file has its object too, so that the output
        // has one object per input.
        try {
            standardInput.check(files[i]);
            return describeFile(filter, files[i], standardInput.pathOf(files[i]), true, false);
        } catch (const FailureWithResult &) {
            throw;
        } catch (const std::exception &error) {
            throw FailureWithResult(error.what(), jsonHead(files[i]) + ", \"error\": " +
                                                      jsonString(error.what()) + "}");
        }
    });
    return outcome.failed == 0 ? 0 : 1;
}

} // namespace wpgtool
