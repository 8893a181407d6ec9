// wpgtool info: what the information query says about each file.
#include "../batch.hpp"
#include "../failure_reason.hpp"
#include "../standard_input.hpp"
#include "commands.hpp"

#include <cstdio>
#include <stdexcept>

namespace wpgtool {

namespace {

constexpr const char *kHelp = R"(usage: wpgtool info [--json] [--jobs N] [--filter LIB] FILE...

Describes WPG files: one line per file with its name, width x height, bits
per pixel, resolution, compression and uncompressed size (rows rounded up to
4 bytes). A file whose bitmap has a depth other than 1, 4 or 8 is still
described, though it cannot be decoded.

  --json        one JSON object per line and per file, with the same fields,
                a "version" of the layout (1), and for a file that fails an
                "error" instead (still reported on standard error); a name
                that is not valid UTF-8 has U+FFFD for the bytes that are not,
                and all its bytes in hexadecimal as "fileHex"
  -j, --jobs N  describe N files at a time (0: one per processor)
  --filter LIB  use the filter library LIB instead of the installed one
  -h, --help    this text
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
        } else {
            quoted.append(text, at, length);
            at += length;
        }
    }
    return quoted + "\"";
}

// The version of the objects' layout: raised when a field changes meaning
// or goes away (new fields do not raise it).
constexpr int kJsonVersion = 1;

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

std::string describeLine(const std::string &name, const wpghost::FileInfo &info) {
    return name + ": " + std::to_string(info.width) + " x " + std::to_string(info.height) + ", " +
           std::to_string(info.bitsPerPixel) + " bpp, " + std::to_string(info.xResolution) + " x " +
           std::to_string(info.yResolution) + " dpi, " + info.compression + ", " +
           std::to_string(info.imageBytes) + " bytes uncompressed";
}

std::string describeJson(const std::string &name, const wpghost::FileInfo &info) {
    return jsonHead(name) + ", \"width\": " + std::to_string(info.width) +
           ", \"height\": " + std::to_string(info.height) +
           ", \"bitsPerPixel\": " + std::to_string(info.bitsPerPixel) +
           ", \"xResolution\": " + std::to_string(info.xResolution) +
           ", \"yResolution\": " + std::to_string(info.yResolution) +
           ", \"compression\": " + jsonString(info.compression) +
           ", \"imageBytes\": " + std::to_string(info.imageBytes) + "}";
}

// The information query, with the reason for a file it refuses.
wpghost::FileInfo describe(const wpghost::Filter &filter, const std::string &file) {
    try {
        return filter.describe(file);
    } catch (const wpghost::StatusError &error) {
        if (error.status() == STATUS_OPEN_FAILED) throw;
        throw std::runtime_error(wpgFailureReason(file, nullptr));
    }
}

} // namespace

int runInfo(const std::vector<std::string> &words) {
    const Arguments arguments(words, {kHelpOption, kFilterOption, kJobsOption, {"json", 0, false}});
    if (arguments.has("help")) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    const auto &files = arguments.files();
    if (files.empty()) throw UsageError("info needs at least one file");
    const unsigned jobs = jobsOption(arguments);
    const bool json = arguments.has("json");

    const wpghost::Filter filter = openFilter(arguments);
    const StandardInput standardInput(files);
    Console console(false, wantProgressBar(files.size(), false));
    const BatchOutcome outcome = runBatch(files, jobs, console, [&](size_t i) {
        if (!json) {
            standardInput.check(files[i]);
            return describeLine(files[i], describe(filter, standardInput.pathOf(files[i])));
        }
        // With --json a failed file has its object too, so that the output
        // has one object per input.
        try {
            standardInput.check(files[i]);
            return describeJson(files[i], describe(filter, standardInput.pathOf(files[i])));
        } catch (const std::exception &error) {
            throw FailureWithResult(error.what(), jsonHead(files[i]) + ", \"error\": " +
                                                      jsonString(error.what()) + "}");
        }
    });
    return outcome.failed == 0 ? 0 : 1;
}

} // namespace wpgtool
