// wpgtool decode: WPG files to PNG, and drawings to PNG, SVG or PDF.
#include "batch/batch.hpp"
#include "batch/job_memory.hpp"
#include "batch/memory_budget.hpp"
#include "batch/output_plan.hpp"
#include "batch/picture_plan.hpp"
#include "batch/source_pictures.hpp"
#include "commands/commands.hpp"
#include "drawings/drawing_pictures.hpp"
#include "output/atomic_output.hpp"
#include "output/shown_text.hpp"
#include "png/png_io.hpp"
#include "png/png_writer.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace wpgtool {

namespace {

// Turns the pictures of WPG files and documents into PNG, SVG or PDF outputs and returns, for each
// input, the lines to report. runDecode reads the options twice, once to plan the output names and
// once to build the closure that decodeWith returns; that closure converts a single picture or
// hands the whole list to decodeEvery. Either way convertPicture picks the path: a drawing is
// rendered, a turned bitmap is held whole, and a plain bitmap streams its rows into a PngWriter.
// Each path writes to the temporary path of an AtomicOutput and commits after the writing has
// succeeded. Problems found while planning arrive as strings and are thrown in an order that puts
// faults of the input before those of the output.
constexpr const char *kHelp = R"(usage: wpgtool decode [options] IN.wpg... [-o OUT.png | -d DIR]

Converts WPG files to PNG. Each file becomes an indexed PNG of its own depth
(1, 4 or 8 bits) with its palette, padded with black to every index; a file
of depth 4 or 8 without a colormap becomes a greyscale PNG of 16 or 256
levels; a 24-bit bitmap of a WPG version 2 file an RGB PNG of 8 bits a
channel. The resolution goes into the PNG's physical pixel size. Each row is
written into the PNG as the filter decodes it, so memory does not grow with
the image.

A file of several pictures (bitmaps of a WPG file, or the pictures inside a
WordPerfect 5.x document) gives its first as usual, and a note; --all
writes each into NAME-1.png, NAME-2.png, ... (every picture numbered, the
first too, so that no two inputs' outputs share a name; a name taken twice
all the same is refused, never written over). A document always gives all
its pictures so; those of vector graphics only are skipped with a note. A
picture that fails leaves the others converted (exit status 1): a document
cut short gives the pictures it holds whole, and refuses the one it ends
inside.

A drawing (a picture of lines, shapes and text) is rendered: to PNG (8-bit
RGB on a white page) at 150 dots per inch, or, by the output's extension, to
SVG or PDF, which keep it a drawing, on a page of its size in inches. A
bitmap placed in a drawing is drawn in its box, turned by its angle; decoded
on its own it keeps its stored pixels unless --apply-rotation is given.

  --all         write every picture of each file, NAME-N.png for picture N
  --png-level N compress the PNG at zlib's level N, 0 (stored, fastest to
                write, largest) to 9 (smallest, slowest); without it, the
                setting measured fastest for each kind of picture, whose
                files are no larger than level 6's on the pictures measured
  --picture N   write picture N (from 1) instead of the first
  --salvage     for a picture damaged in its rows, write the rows decoded
                before the fault (the rest colour 0) and say why (exit
                status 1); without it a damaged picture writes nothing
  --dpi N       render drawings at N dots per inch (default 150)
  --width N, --height N
                render drawings N pixels wide or high, keeping the aspect
                (both: exactly that size)
  --transparent render drawings to PNG on a transparent page (RGBA)
  --apply-rotation
                write a bitmap that a drawing turns as it is turned there (an
                RGB PNG), not its stored pixels
  -o, --output OUT.png
                the output file (one input only); - is standard output; its
                extension picks the format of a drawing (.png, .svg, .pdf)
)";

// How decode was asked to render drawings and turned bitmaps, and to
// compress bitmaps' PNGs.
struct DecodeChoice {
    // A width or height of 0 in here means that the option was not given, and an empty format
    // leaves the choice to the output's extension.
    RenderChoice render;
    // Has an effect only on a loadable bitmap whose placement has an angle that is not a whole
    // number of turns; other pictures take their usual path.
    bool applyRotation = false;
    bool salvage = false;        // --salvage: the rows decoded before a fault are written
    std::optional<int> pngLevel; // --png-level: zlib's level, else the measured default
};

// An output named with an extension that decode does not write is refused
// (once the output itself is known not to be refused for another reason),
// unless --format says what to write under that name. (The command line's
// -o is checked against the table of formats before anything is read; this
// is the check of each output's own name.)
void checkExtension(const std::string &output, const DecodeChoice &choice) {
    // Standard output has no extension to check, and --format settles what is written whatever the
    // name says.
    if (output == "-" || choice.render.format) return;
    const std::string name = std::filesystem::path(output).filename().string();
    // The last dot counts, so "a.b.gif" is judged by ".gif". A name without a dot, or with its
    // last dot in front such as ".hidden", has no extension here and passes; formatFor then falls
    // back to PNG unless it knows the name.
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0 && !formatOfExtension(name))
        throw std::runtime_error("cannot write " + name.substr(dot) +
                                 " files: decode writes .png, .svg and .pdf");
}

// Decides in three steps: --format, then the extension, then PNG for a name whose extension is not
// known.
DrawingFormat formatFor(const DecodeChoice &choice, const std::string &output) {
    if (choice.render.format) return *choice.render.format;
    return formatOfExtension(output).value_or(DrawingFormat::Png);
}

// Refuses in a fixed order before the output is opened: a drawing with nothing to decode, then a
// problem of the output's place, then an extension that cannot be written. The returned text is
// the line reported for the picture.
std::string convertDrawing(const wpghost::Filter &filter, const PlannedOutput &planned,
                           const SourcePicture &picture, const std::string &outputPath,
                           const std::string &outputProblem, const std::string &label,
                           const ConversionOptions &options, const DecodeChoice &choice,
                           Console &console) {
    if (!picture.nothingToDecode.empty()) throw std::runtime_error(picture.nothingToDecode);
    if (!outputProblem.empty()) throw std::runtime_error(outputProblem);
    checkExtension(outputPath, choice);
    const DrawingFormat format = formatFor(choice, outputPath);
    // convertPicture comes here only after testing picture.drawing, so it is dereferenced without
    // another test.
    const wpg::drawing::Drawing &drawing = *picture.drawing;
    // The label is part of the key, so two drawings of one file do not share a single note.
    if (drawing.skippedRecords() > 0)
        console.noteOnce(
            "skipped:" + label,
            label + ": records of types without a known layout skipped: " + skippedText(drawing));
    AtomicOutput output(outputPath, options.force);
    std::string what;
    try {
        what = renderDrawingPicture(filter, planned.source, *planned.pictures, picture, format,
                                    choice.render, output.temporaryPath(), options.maxPixels);
    } catch (...) {
        // Asked before the rethrow, so that a file size limit can be reported as the cause ahead
        // of whatever the renderer threw.
        output.checkFileSizeLimit();
        throw;
    }
    // Must come before the report, because sizeText is given the final path and not the temporary
    // one.
    output.commit();
    std::string line = label + " -> " + shownName(outputPath) + ": drawing, " + what;
    if (options.verbose) line += sizeText(outputPath);
    return line;
}

// --apply-rotation: the bitmap turned as its drawing turns it, as RGB.
std::string convertTurned(const wpghost::Filter &filter, const PlannedOutput &planned,
                          const SourcePicture &picture, const std::string &outputPath,
                          const std::string &label, const ConversionOptions &options) {
    // Needs both a bitmap and a placement; convertPicture tests for them before calling, so
    // neither is tested again here.
    const wpghost::Picture &bitmap = *picture.bitmap;
    const double angle = picture.placement->angle;
    // The pixel limit is applied to the size after turning, since that is the raster to be written
    // and it can be larger than the stored bitmap.
    const wpgrender::RasterSize size = wpgrender::turnedSize(bitmap.width, bitmap.height, angle);
    checkPixelLimit(size.width, size.height, options.maxPixels);
    MemoryShare memory;
    // Counts five bytes for each stored pixel and two rasters of the turned size: a bitmap of 1000
    // x 800 adds 4,000,000 bytes to the two rasters. The casts come before the products so that
    // these are worked out in 64 bits.
    const uint64_t held =
        uint64_t(bitmap.width) * uint64_t(bitmap.height) * 5 + 2 * wpgrender::rasterBytes(size);
    // Reserved before the bitmap is loaded. The share is declared ahead of the image and the
    // bytes, so it is given back after both are freed.
    memory.take(held, "a turned bitmap of " + std::to_string(size.width) + " x " +
                          std::to_string(size.height) + " pixels");
    wpghost::Image image;
    ImageRows rows(image);
    // The bitmap is gathered whole in memory first, because one row of the turned picture can draw
    // on many stored rows.
    loadPicture(filter, planned.source, *planned.pictures, picture, rows);
    std::vector<uint8_t> bytes;
    try {
        wpgrender::RasterOptions raster;
        // The renderer's own cap is set to one raster of the size already checked above, so both
        // work from the same figure.
        raster.maxBytes = wpgrender::rasterBytes(size);
        bytes = wpgrender::renderTurnedBitmap(image, angle, raster);
    } catch (const wpghost::Error &error) {
        // Keeps the message but changes the type, so the caller sees an ordinary runtime_error.
        throw std::runtime_error(error.what());
    }
    AtomicOutput output(outputPath, options.force);
    std::FILE *file = std::fopen(output.temporaryPath().c_str(), "wb");
    if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
        std::fclose(file) != 0) {
        output.checkFileSizeLimit();
        output.failWriting(std::strerror(errno));
    }
    output.commit();
    return label + " -> " + shownName(outputPath) + ": " + std::to_string(size.width) + " x " +
           std::to_string(size.height) + ", RGB, turned " +
           std::to_string(picture.placement->angle) + " degrees as its drawing places it";
}

// Builds the extra line of --verbose. True colour returns early, since the wording about levels
// and palettes below does not apply to it.
std::string explainPng(const std::string &output, const wpghost::ImageHeader &header) {
    if (header.bitsPerPixel == 24)
        return "  " + output + ": an RGB PNG of 8 bits a channel (a WPG2 true-colour bitmap), " +
               std::to_string(header.xResolution) + " x " + std::to_string(header.yResolution) +
               " dpi" + sizeText(output);
    // An empty palette means greyscale except at depth 1, which is described by its two colours;
    // convertPicture uses the same rule for its own line.
    const bool grey = header.palette.empty() && header.bitsPerPixel != 1;
    // Depth 4 gives 16 values and depth 8 gives 256.
    const unsigned values = 1u << header.bitsPerPixel;
    std::string kind = grey ? "a greyscale PNG of " + std::to_string(values) + " levels"
                            : "an indexed PNG of " + std::to_string(header.bitsPerPixel) +
                                  (header.bitsPerPixel == 1 ? " bit" : " bits") +
                                  " with a palette of " + std::to_string(values) + " entries";
    const wpghost::Color black{0, 0, 0}, white{255, 255, 255};
    // Either order of the two colours counts, so a bitmap with index 0 white and index 1 black is
    // called black and white too.
    const bool blackAndWhite = (header.colorOf(0) == black && header.colorOf(1) == white) ||
                               (header.colorOf(0) == white && header.colorOf(1) == black);
    if (header.bitsPerPixel == 1 && blackAndWhite)
        kind += " (black and white, as every depth-1 WPG1 file reads)";
    else if (header.bitsPerPixel == 1)
        kind += " (the two colours of a WPG2 bitmap's palette)";
    else if (!grey)
        kind += " (" + std::to_string(header.palette.size()) +
                " from the file's colormap, the rest black)";
    return "  " + output + ": " + kind + ", " + std::to_string(header.xResolution) + " x " +
           std::to_string(header.yResolution) + " dpi" + sizeText(output);
}

// Passes the rows on to the PNG, counting them on the bar.
class CountedRows : public wpghost::RowSink {
public:
    // The bar is sized from the described height with one pass, as each row is delivered once. The
    // writer is held by reference and must outlive this sink.
    CountedRows(PngWriter &png, Console &console, const wpghost::FileInfo &info, bool shown)
        : png_(png), progress_(console, shown, info.height, 1) {}
    void begin(const wpghost::ImageHeader &header) override {
        // The flag is set after the writer has accepted the header, so begun() stays false if that
        // throws and a salvage is not tried on a PNG without a header.
        png_.begin(header);
        begun_ = true;
    }
    void row(int32_t index, const uint8_t *pixels) override {
        png_.row(index, pixels);
        progress_.rowDone();
        // Set after the row was written, so it is both the number of rows kept and the index of
        // the next one: after row 39 it is 40. This relies on rows coming in order from the top.
        rows_ = index + 1;
    }
    bool begun() const { return begun_; }
    int32_t rows() const { return rows_; } // written, top first

private:
    PngWriter &png_;
    RowProgress progress_;
    bool begun_ = false;
    int32_t rows_ = 0;
};

// --salvage: the rows after a fault as colour 0, so that the rows decoded
// before it are kept in a whole PNG.
void fillRemainingRows(PngWriter &png, int32_t from) {
    // The header is the one the writer was given, so this may be called only once begin has run;
    // convertPicture makes sure of it through begun().
    const wpghost::ImageHeader &header = png.header();
    // One row of zero bytes serves for every missing row, since zero bits are colour 0 at any
    // depth. With 40 of 100 rows decoded, `from` is 40 and rows 40 to 99 are filled.
    const std::vector<uint8_t> zero(header.rowBytes(), 0);
    for (int32_t y = from; y < header.height; ++y)
        png.row(y, zero.data());
}

// A sink for a load that is only to learn why the filter refuses a bitmap.
class DiscardRows : public wpghost::RowSink {
public:
    void begin(const wpghost::ImageHeader &) override {}
    void row(int32_t, const uint8_t *) override {}
};

// Converts one picture of the input into `outputPath`: what is wrong with
// the input comes first ("not a WPG file" says more than anything about
// where its output would go), then the output's own problem.
std::string convertPicture(const wpghost::Filter &filter, const PlannedOutput &planned,
                           const SourcePicture &picture, const std::string &outputPath,
                           const std::string &outputProblem, const std::string &label,
                           const ConversionOptions &options, const DecodeChoice &choice,
                           Console &console) {
    const bool salvage = choice.salvage;
    // Tested first, so the rest of the function deals with bitmaps and with pictures that hold
    // nothing to decode.
    if (picture.drawing)
        return convertDrawing(filter, planned, picture, outputPath, outputProblem, label, options,
                              choice, console);
    // An angle of 0 or 360 leaves no remainder and takes the ordinary path, while 90 and -90 do
    // not. A bitmap that cannot be loaded also goes on below, where the filter gets to say why.
    if (choice.applyRotation && picture.bitmap && picture.bitmap->loadable() && picture.placement &&
        picture.placement->angle % 360 != 0) {
        if (!outputProblem.empty()) throw std::runtime_error(outputProblem);
        checkExtension(outputPath, choice);
        return convertTurned(filter, planned, picture, outputPath, label, options);
    }
    MemoryShare memory; // first, so that it outlives every buffer of this conversion
    const SourcePictures &listing = *planned.pictures;
    // Neither a drawing nor a bitmap: the listing has already recorded the reason in
    // nothingToDecode.
    if (!picture.bitmap) throw std::runtime_error(picture.nothingToDecode);
    // Skipped when the output has a problem already, so that the extension does not hide it; that
    // problem is thrown further down, after the checks of the input.
    if (outputProblem.empty()) checkExtension(outputPath, choice);
    // --format is for drawings; a bitmap refuses only an output named .svg or .pdf.
    if (formatOfExtension(outputPath).value_or(DrawingFormat::Png) != DrawingFormat::Png)
        throw std::runtime_error("picture " + std::to_string(picture.number) +
                                 " is a bitmap: decode writes bitmaps as PNG only");
    // Gives the size and depth before any row is decoded, which the limits, the memory estimate
    // and the progress bar all need.
    const wpghost::FileInfo info = describePicture(filter, planned.source, listing, picture);
    if (!picture.bitmap->loadable()) {
        // The filter refuses it before any row, and the host names the depth.
        DiscardRows discard;
        // Expected to throw with the filter's own reason. The throw after it covers a load that
        // returns all the same, so an unloadable bitmap cannot reach the writer.
        loadPicture(filter, planned.source, listing, picture, discard);
        throw std::runtime_error("bitmap of " + std::to_string(info.bitsPerPixel) +
                                 " bits per pixel cannot be decoded");
    }
    checkPixelLimit(info.width, info.height, options.maxPixels);
    // Late on purpose: everything that can be said against the input from its description has been
    // said by now.
    if (!outputProblem.empty()) throw std::runtime_error(outputProblem);
    // A WPG2 bitmap is decoded whole from the whole file before its rows go
    // to the PNG.
    const uint64_t whole =
        picture.bitmap->version == 2
            ? wpghost::packedRowBytes(info.width, info.bitsPerPixel) * uint64_t(info.height) +
                  (picture.bitmap->end > 0 ? uint64_t(picture.bitmap->end) : 0)
            : 0;
    // Fewer threads where the budget has no room for all: the bytes are the
    // same.
    unsigned threads = options.pictureThreads;
    // `whole` is a fixed cost that fewer threads do not lower. If four and three threads exceed
    // the budget and two fit, the loop stops at two. It also stops at one when even that is too
    // much, and leaves the decision to memory.take.
    while (threads > 1 && decodingMemory(info, threads) + whole > memoryBudget())
        --threads;
    // Taken before the output is opened, so a refusal for lack of memory comes before any writing.
    memory.take(decodingMemory(info, threads) + whole, decodingWhat(info));
    // Declared before the writer, so that when an exception unwinds, the writer is destroyed first
    // and the output last.
    AtomicOutput output(outputPath, options.force);
    // Each row goes into the PNG as the filter delivers it.
    PngWriter png(output.temporaryPath(), PngWriteOptions{choice.pngLevel, threads});
    CountedRows rows(png, console, info, options.rowProgress);
    std::string salvaged; // why the rows after the salvaged ones are colour 0
    // Two levels are needed because handlers of one try do not catch what a sibling handler
    // throws: a write error while filling the salvaged rows must still reach the PngWriteError
    // handler outside.
    try {
        try {
            loadPicture(filter, planned.source, listing, picture, rows);
        } catch (const wpghost::StatusError &fault) {
            // Salvage needs a header and at least one decoded row; without them there is nothing
            // to keep. Running out of memory is passed on too, since it says nothing about damage
            // in the picture.
            if (!salvage || !rows.begun() || rows.rows() == 0 || fault.status() == STATUS_NO_MEMORY)
                throw;
            // Also serves as the flag that makes the function end in a failure. A fault after 40
            // of 100 rows begins "salvaged 40 of 100 rows".
            salvaged = "salvaged " + std::to_string(rows.rows()) + " of " +
                       std::to_string(png.header().height) +
                       " rows, the rest colour 0: " + fault.what();
            fillRemainingRows(png, rows.rows());
        }
        // Inside the outer try, for whole and salvaged pictures alike, so that an error in writing
        // the last bytes is reported as a failure of the output.
        png.finish();
    } catch (const PngWriteError &error) {
        // The limit is asked about first, as it explains more than the writer's general message
        // would.
        output.checkFileSizeLimit();
        output.failWriting(error.what());
    } catch (...) {
        output.checkFileSizeLimit();
        throw;
    }
    output.commit();
    // Follows the commit, so a picture that failed before it is not counted, while a salvaged one
    // is.
    console.countOutput();
    // The report uses the header that the rows were written with, not the earlier description.
    const wpghost::ImageHeader &image = png.header();
    const bool rgb = image.bitsPerPixel == 24;
    // True colour has to be excluded by name, because a bitmap without a palette would otherwise
    // pass for greyscale.
    const bool grey = image.palette.empty() && image.bitsPerPixel != 1 && !rgb;
    // The key holds no file name, so one note speaks for the whole run, which is why its text
    // mentions other such files.
    if (grey)
        console.noteOnce("greyscale", shownName(planned.input) +
                                          " has no colormap: written as a greyscale "
                                          "PNG of " +
                                          std::to_string(1u << image.bitsPerPixel) +
                                          " levels (so is any other such file)");
    std::string line = label + " -> " + shownName(outputPath) + ": " + std::to_string(image.width) +
                       " x " + std::to_string(image.height) + ", " +
                       std::to_string(image.bitsPerPixel) + " bpp, " +
                       (rgb    ? "RGB"
                        : grey ? "greyscale"
                               : "indexed");
    // Appended piece by piece: g++ 12 at -O3 warns wrongly (-Wrestrict) on
    // a one-character literal added to a string.
    if (options.verbose) line.append(1, '\n').append(explainPng(outputPath, image));
    // Written, and still a failure: the picture is not whole.
    if (!salvaged.empty()) throw FailureWithResult(salvaged, line);
    return line;
}

// The separator goes in front of a part once there is text before it, so "a" and "b" with "; "
// give "a; b", one part stands alone and an empty list gives an empty string.
std::string joined(const std::vector<std::string> &parts, const char *separator) {
    std::string all;
    for (const std::string &part : parts)
        all += (all.empty() ? "" : separator) + part;
    return all;
}

// "picture 2 holds vector graphics only", "pictures 2 and 3 hold ...": one
// note for a file, however many such pictures it has.
std::string vectorNote(const std::vector<int> &numbers) {
    // Keeps the note short for a document with very many such pictures.
    constexpr size_t kListed = 8;
    if (numbers.size() == 1)
        return "picture " + std::to_string(numbers[0]) + " holds vector graphics only";
    std::string list;
    for (size_t i = 0; i < numbers.size() && i < kListed; ++i) {
        // "and" stands before the last number of the whole list, not of the part shown: 2, 3, 5
        // gives "2, 3 and 5". With ten numbers the eighth is not the last, so commas run through
        // and ", ... (10 in all)" follows.
        if (i > 0) list += i + 1 == numbers.size() ? " and " : ", ";
        list += std::to_string(numbers[i]);
    }
    if (numbers.size() > kListed) list += ", ... (" + std::to_string(numbers.size()) + " in all)";
    return "pictures " + list + " hold vector graphics only";
}

// Each picture into its own output; one that fails does not stop the others.
std::string decodeEvery(const wpghost::Filter &filter, const PlannedOutput &planned,
                        const ConversionOptions &options, const DecodeChoice &choice,
                        Console &console) {
    // A problem of the input's outputs as a whole stops it before any picture is tried.
    if (!planned.problem.empty()) throw std::runtime_error(planned.problem);
    const SourcePictures &listing = *planned.pictures;
    std::vector<int> vectors;
    // Gathered before the conversions, so that one note can name them together.
    for (const SourcePicture &picture : listing.pictures)
        if (picture.vectorOnly) vectors.push_back(picture.number);
    if (!vectors.empty())
        console.noteOnce("vector:" + planned.input, shownName(planned.input) + ": " +
                                                        vectorNote(vectors) +
                                                        ": nothing to decode");
    // Kept apart so that the pictures written are still reported when others fail.
    std::vector<std::string> lines, failures;
    for (const PictureOutput &output : planned.pictureOutputs) {
        // Pictures are numbered from 1 and stored from 0.
        const SourcePicture &picture = listing.pictures.at(static_cast<size_t>(output.number - 1));
        const std::string label =
            shownName(planned.input) + " (picture " + std::to_string(output.number) + ")";
        // A salvaged picture adds both a line and a failure, because its output was written and is
        // still not whole. Other errors add a failure alone, and the loop goes on with the next
        // picture.
        try {
            lines.push_back(convertPicture(filter, planned, picture, output.output, output.problem,
                                           label, options, choice, console));
        } catch (const FailureWithResult &partial) {
            lines.push_back(partial.result);
            failures.push_back("picture " + std::to_string(output.number) + ": " + partial.what());
        } catch (const std::exception &error) {
            failures.push_back("picture " + std::to_string(output.number) + ": " + error.what());
        }
    }
    // Damage found while listing counts as a failure too, so a document cut short fails even if
    // each picture it lists was converted.
    const std::vector<std::string> damage = listingFailures(listing);
    failures.insert(failures.end(), damage.begin(), damage.end());
    if (!failures.empty()) throw FailureWithResult(joined(failures, "; "), joined(lines, "\n"));
    return joined(lines, "\n");
}

// The closure copies both values, since it is used after this function has returned and references
// to the parameters would dangle.
ConvertOne decodeWith(std::optional<int> chosen, const DecodeChoice &choice) {
    return [chosen, choice](const wpghost::Filter &filter, const PlannedOutput &planned,
                            const ConversionOptions &options, Console &console) -> std::string {
        // Has to be tested before planned.pictures is dereferenced just below.
        if (!planned.listingProblem.empty())
            throw std::runtime_error(planned.listingProblem +
                                     otherCommandHint(planned.source, "decode"));
        const SourcePictures &listing = *planned.pictures;
        // Outputs planned picture by picture mean that each has its own name; planned.output is
        // used only for the single picture handled below.
        if (!planned.pictureOutputs.empty())
            return decodeEvery(filter, planned, options, choice, console);
        const size_t count = listing.pictures.size();
        const std::vector<std::string> damage = listingFailures(listing);
        // In a document without bitmaps, damage is the better explanation, so it is tested before
        // the message about vector graphics. With --picture both are passed over, and the picture
        // asked for gets its own message.
        if (listing.document && !chosen && bitmapCount(listing) == 0 && !damage.empty())
            throw std::runtime_error(joined(damage, "; "));
        if (listing.document && !chosen && bitmapCount(listing) == 0)
            throw std::runtime_error("a WordPerfect document whose " + picturesText(count) +
                                     " hold vector graphics only (nothing to decode)");
        const int number = chosen.value_or(1);
        // Also catches an empty list, where even the default number 1 exceeds the count of 0. With
        // numbers starting from 1, the index number - 1 below is then within the list.
        if (static_cast<size_t>(number) > count)
            throw std::runtime_error(
                "it holds " + picturesText(count) + ": there is no picture " +
                std::to_string(number) +
                (listing.damage.empty() ? "" : " (" + damageText(listing) + ")"));
        // Tells the user that more pictures exist when the first was taken by default; someone who
        // gave a number has already chosen.
        if (!chosen && count > 1)
            console.noteOnce("pictures:" + planned.input, shownName(planned.input) + " holds " +
                                                              picturesText(count) +
                                                              "; --all writes every one");
        const SourcePicture &picture = listing.pictures[static_cast<size_t>(number - 1)];
        if (!picture.bitmap && !picture.drawing)
            throw std::runtime_error("picture " + std::to_string(number) + ": " +
                                     picture.nothingToDecode);
        // A picture asked for by number is named, as --all names each.
        const std::string shown = shownName(planned.input);
        const std::string label =
            chosen ? shown + " (picture " + std::to_string(number) + ")" : shown;
        std::string line = convertPicture(filter, planned, picture, planned.output, planned.problem,
                                          label, options, choice, console);
        // The damage after the pictures listed did not spoil the one asked
        // for, which is written: it is said all the same.
        if (!listing.damage.empty())
            console.noteOnce("damage:" + planned.input, shown + ": " + damageText(listing));
        return line;
    };
}

// An option's whole value as a number from 1 to `most`, or none.
std::optional<long> countFrom1(const std::string &value, long most) {
    size_t used = 0;
    long number = 0;
    try {
        // stol throws both for text without a number and for one too large for a long; either ends
        // as none.
        number = std::stol(value, &used);
    } catch (const std::exception &) {
        return std::nullopt;
    }
    // `used` must cover the whole text: "12x" is read as 12 with two of three characters used, and
    // is refused.
    if (used != value.size() || number < 1 || number > most) return std::nullopt;
    return number;
}

std::optional<int> pictureOption(const Arguments &arguments) {
    const auto value = arguments.value("picture");
    if (!value) return std::nullopt;
    // The upper bound also guarantees that the cast to int below keeps the value.
    const std::optional<long> number = countFrom1(*value, 65535);
    if (!number) throw UsageError("--picture needs a picture number from 1, not " + *value);
    return static_cast<int>(*number);
}

std::optional<int> pngLevelOption(const Arguments &arguments) {
    const auto value = arguments.value("png-level");
    if (!value) return std::nullopt;
    // Exactly one digit is accepted, so "10", "-1" and "+5" are refused. Level 0 is a real setting
    // and differs from the empty result for an option not given.
    if (value->size() != 1 || (*value)[0] < '0' || (*value)[0] > '9')
        throw UsageError("--png-level takes a level of 0 to 9, not '" + *value + "'");
    return (*value)[0] - '0';
}

// Returns 0 for an option not given, which cannot be mistaken for a value because the least one
// accepted is 1.
uint32_t pixelsOption(const Arguments &arguments, const char *name) {
    const auto value = arguments.value(name);
    if (!value) return 0;
    const std::optional<long> number = countFrom1(*value, wpgrender::kMaxRasterSide);
    if (!number)
        throw UsageError(std::string("--") + name + " needs a number of pixels from 1 to " +
                         std::to_string(wpgrender::kMaxRasterSide) + ", not " + *value);
    return static_cast<uint32_t>(*number);
}

// Used for planning the names and again for converting, so both follow the same choice. It leaves
// salvage false; runDecode sets that where it matters.
DecodeChoice decodeChoice(const Arguments &arguments) {
    DecodeChoice choice;
    if (const auto dpi = arguments.value("dpi")) {
        size_t used = 0;
        double value = 0;
        try {
            value = std::stod(*dpi, &used);
        } catch (const std::exception &) {
            // Makes the length test below fail for text that is not a number. An empty value would
            // match a length of 0, but its value of 0 is then out of range.
            used = 0;
        }
        // Written as a negated range so that "nan", which stod accepts, is refused as well: both
        // comparisons are false for it.
        if (used != dpi->size() || !(value >= 1 && value <= 9600))
            throw UsageError("--dpi needs a resolution from 1 to 9600, not " + *dpi);
        choice.render.dpi = value;
    }
    choice.render.width = pixelsOption(arguments, "width");
    choice.render.height = pixelsOption(arguments, "height");
    if (arguments.has("dpi") && (choice.render.width || choice.render.height))
        throw UsageError("--dpi and --width or --height cannot be used together");
    if (const auto format = arguments.value("format")) {
        // The dot lets the table of extensions serve for --format too: "svg" is looked up as
        // ".svg".
        choice.render.format = formatOfExtension("." + *format);
        if (!choice.render.format)
            throw UsageError("--format takes png, svg or pdf, not " + *format);
    }
    choice.render.transparent = arguments.has("transparent");
    choice.applyRotation = arguments.has("apply-rotation");
    choice.pngLevel = pngLevelOption(arguments);
    return choice;
}

// With --format and -d, the outputs of drawings take the format's extension.
void renameDrawingOutputs(std::vector<PlannedOutput> &plan, const DecodeChoice &choice,
                          std::optional<int> chosen, bool oneOutput) {
    // An output named by the user with -o keeps its name, whatever the format.
    if (!choice.render.format || oneOutput) return;
    const std::string extension = extensionOf(*choice.render.format);
    const auto renamed = [&](const std::string &output) {
        return std::filesystem::path(output).replace_extension(extension).string();
    };
    for (PlannedOutput &planned : plan) {
        // An input that could not be listed has no pictures to look at; its problem is reported
        // when its turn to convert comes.
        if (!planned.pictures) continue;
        const auto &pictures = planned.pictures->pictures;
        // A number outside the list counts as no drawing instead of reading past the end;
        // decodeWith refuses it later.
        const auto isDrawing = [&](int number) {
            return number >= 1 && static_cast<size_t>(number) <= pictures.size() &&
                   pictures[static_cast<size_t>(number - 1)].drawing;
        };
        // Only drawings are renamed: with --format svg, "a-2.png" becomes "a-2.svg" for a drawing,
        // while a bitmap keeps .png, since convertPicture refuses to write it under another
        // format's name.
        for (PictureOutput &output : planned.pictureOutputs)
            if (isDrawing(output.number)) output.output = renamed(output.output);
        // The single picture to be written is the chosen one or the first, the same default as in
        // decodeWith, and standard output has no name to change.
        if (planned.pictureOutputs.empty() && planned.output != "-" &&
            isDrawing(chosen.value_or(1)))
            planned.output = renamed(planned.output);
    }
}

} // namespace

int runDecode(const std::vector<std::string> &words) {
    // The last value of each option tells whether it takes an argument.
    Conversion decode{kHelp,
                      "WPG",
                      "decode",
                      ".png",
                      "decoded",
                      {{"all", 0, false},
                       {"picture", 0, true},
                       {"dpi", 0, true},
                       {"width", 0, true},
                       {"height", 0, true},
                       {"transparent", 0, false},
                       {"apply-rotation", 0, false},
                       {"png-level", 0, true},
                       {"salvage", 0, false}}};
    // Reads and checks the options before touching the plan, so a usage error leaves the plan as
    // it was.
    decode.refinePlan = [](std::vector<PlannedOutput> &plan, const Arguments &arguments) {
        PicturePlanOptions options;
        options.chosen = pictureOption(arguments);
        options.every = arguments.has("all");
        if (options.every && options.chosen)
            throw UsageError("--all and --picture cannot be used together");
        options.oneOutput = arguments.has("output");
        options.canChoose = true;
        const DecodeChoice choice = decodeChoice(arguments);
        // Comes before the renaming, which works on the outputs of each picture that this step
        // lays out.
        planPictureOutputs(plan, options);
        renameDrawingOutputs(plan, choice, options.chosen, options.oneOutput);
    };
    return runConversion(words, decode, [](const Arguments &arguments) -> ConvertOne {
        DecodeChoice choice = decodeChoice(arguments);
        // Set here and not in decodeChoice, because it changes how rows are written but not how
        // outputs are named.
        choice.salvage = arguments.has("salvage");
        return decodeWith(pictureOption(arguments), choice);
    });
}

} // namespace wpgtool
