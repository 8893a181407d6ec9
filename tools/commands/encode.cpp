// wpgtool encode: PNG files to WPG.
#include "batch/job_memory.hpp"
#include "batch/memory_budget.hpp"
#include "batch/output_plan.hpp"
#include "commands/commands.hpp"
#include "layout.hpp"
#include "output/atomic_output.hpp"
#include "output/shown_text.hpp"
#include "png/indexing.hpp"
#include "png/png_io.hpp"

#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>

namespace wpgtool {

namespace {

// Converts each PNG to a WPG file in two readings: the first surveys the colours, from which a
// plan fixes depth, palette and method, and the second feeds the filter its rows. In that second
// reading filter.save pulls each row through CountedRows and IndexedRows from the PngReader, which
// must be restarted in between. runEncode turns the options into one IndexingChoice, which is
// copied into the closure and guides the survey, the plan and the wording of the report. The
// output is committed after the save has succeeded.
constexpr const char *kHelp = R"(usage: wpgtool encode [options] IN.png... [-o OUT.wpg | -d DIR]

Converts PNG files (palette, grey or RGB, with or without alpha, 8 or 16
bits) to WPG. Alpha is composited onto white and 16-bit channels are reduced
to 8 bits, with a note. Without --bpp each file gets the smallest depth that
holds its colours exactly: 1 bit for black and white, 4 bits for up to 16
colours, 8 bits for up to 256. An image with more colours than its depth can
index has them reduced, with a note naming how many it had: median cut with
Floyd-Steinberg dithering, which looks best on photographs (--no-dither or
--quantize: median cut alone; to depth 1, black and white parted at the
picture's median luminance). --exact refuses such an image instead. The
PNG's physical pixel size becomes the resolution (96 dpi when it has none).

Several inputs with -o OUT.wpg (a name ending in .wpg, or --format wpg)
become one WPG file of several pictures, in the order given, each with its
own depth and colormap; decode --all and extract give them back one by one.

A non-interlaced PNG is read row by row (twice: once to survey its colours,
once to code it), so memory does not grow with the image; an interlaced PNG
is held whole, once, within --max-memory. --quantize counts colours
in a histogram of fixed size (5 bits per channel), so its cost is linear.

  --bpp 1|4|8   the depth of the WPG files; depth 1 holds black and white
                only (every depth-1 file reads as black and white)
  --exact       refuse an image of more colours than the depth holds, rather
                than reduce them
  --quantize, --no-dither
                reduce the colours without dithering (median cut); to depth
                1, black and white parted at the picture's own median
                luminance, so that it stays visible
  --dither      reduce with Floyd-Steinberg dithering (the default; to depth
                1: dots of black and white)
  -o, --output OUT.wpg
                the output file (one input only); - is standard output
)";

constexpr int64_t kLargestWpgSide = wpg::kMaxDimension;

// The callers' 257 for colours too many to count does not mislead here, since the count is shown
// only in the mode where the colours are kept exactly.
std::string explainWpg(const std::string &output, const IndexingPlan &plan, size_t colours,
                       const IndexingChoice &choice) {
    const wpghost::ImageHeader &image = plan.header;
    std::string why;
    switch (plan.mode) {
    case IndexingPlan::Mode::KeepIndices:
        why = "the PNG's palette and indices kept";
        break;
    case IndexingPlan::Mode::ExactColours:
        // Separates a depth the user asked for from one that was picked to fit.
        why = choice.bitsPerPixel
                  ? "as --bpp asked, its " + colourCount(colours) + " exact"
                  : "the smallest depth that holds its " + colourCount(colours) + " exactly";
        break;
    case IndexingPlan::Mode::Quantized:
        // The size of the finished palette is named, which is what the image now has, not what it
        // had.
        why = std::string(plan.dither ? "median cut with dithering" : "median cut") + " to " +
              colourCount(image.palette.size());
        break;
    case IndexingPlan::Mode::Thresholded:
        // The threshold itself belongs to white: at 128, luminances 128 to 255 become white and 0
        // to 127 black.
        why = "black and white, parted at its median luminance: white from " +
              std::to_string(plan.threshold) + " of 255";
        break;
    }
    return "  " + output + ": a WPG file of " + bitsPerPixelText(image.bitsPerPixel) + " (" + why +
           "), " + std::to_string(image.xResolution) + " x " + std::to_string(image.yResolution) +
           " dpi" + sizeText(output);
}

// Passes the rows on to the filter, counting them on the bar.
class CountedRows : public wpghost::RowSource {
public:
    // Both are held by reference and must live until the filter has finished saving.
    CountedRows(IndexedRows &rows, RowProgress &progress) : rows_(rows), progress_(progress) {}
    void row(int32_t index, uint8_t *pixels) override {
        // The filter asks for a row and this fills its buffer; the bar moves once the row has been
        // delivered.
        rows_.row(index, pixels);
        progress_.rowDone();
    }

private:
    IndexedRows &rows_;
    RowProgress &progress_;
};

std::string encodeOne(const wpghost::Filter &filter, const PlannedOutput &planned,
                      const ConversionOptions &options, const IndexingChoice &choice,
                      Console &console) {
    // First, so that it outlives every buffer of this conversion.
    MemoryShare memory;
    // The header is checked before any row is decoded, and before the
    // output's place: "not a PNG file" comes first.
    std::optional<PngReader> opened;
    // The optional lets the reader be built inside the try and still live on after it. A file that
    // is no PNG gets the reader's message with a hint about another command added.
    try {
        opened.emplace(planned.source);
    } catch (const std::runtime_error &error) {
        throw std::runtime_error(error.what() + otherCommandHint(planned.source, "encode"));
    }
    PngReader &survey = *opened;
    const PngHeader &png = survey.header();
    // Known from the header alone, so an image too large for the format is refused before any row
    // is read.
    if (png.width > kLargestWpgSide || png.height > kLargestWpgSide)
        throw std::runtime_error("a PNG of " + std::to_string(png.width) + " x " +
                                 std::to_string(png.height) + " pixels: a WPG file holds at most " +
                                 std::to_string(kLargestWpgSide) + " x " +
                                 std::to_string(kLargestWpgSide));
    checkPixelLimit(png.width, png.height, options.maxPixels);
    // Thrown after the checks of the header, so that faults of the input are named first.
    if (!planned.problem.empty()) throw std::runtime_error(planned.problem);
    // Reserved before the survey starts reading rows.
    memory.take(encodingMemory(survey), encodingWhat(png));
    // The key names no file, so one note covers the run, and its text says so; the note on 16-bit
    // channels works the same way.
    if (png.alphaReduced)
        console.noteOnce("alpha", shownName(planned.input) +
                                      " has transparency: composited onto white (so is any "
                                      "other such file)");
    if (png.sixteenBitReduced)
        console.noteOnce("16-bit", shownName(planned.input) +
                                       " has 16-bit channels: reduced to 8 bits (so are any "
                                       "other such files)");
    // Two readings: the first picks the depth and palette, the second gives
    // the filter each row as it codes it.
    RowProgress progress(console, options.rowProgress, png.height, 2);
    // The callback moves the bar for the first of its two passes; CountedRows moves it for the
    // second.
    const ColourSurvey colours = surveyColours(survey, choice, [&] { progress.rowDone(); });
    // Settles depth, palette and method before the output is opened, so an image refused up to
    // this point has opened none.
    const IndexingPlan plan = planIndexing(png, colours, choice);
    AtomicOutput output(planned.output, options.force);
    // Takes the reader back to the first row; without it the second reading would go on from where
    // the survey stopped.
    survey.restart();
    IndexedRows indexed(survey, plan);
    CountedRows rows(indexed, progress);
    const wpghost::ImageHeader &image = plan.header;
    try {
        filter.save(image, rows, output.temporaryPath(), image.bitsPerPixel);
    } catch (const wpghost::StatusError &error) {
        // Comes before the status is looked at, so that a file size limit can be named as the
        // cause.
        output.checkFileSizeLimit();
        // Other statuses keep their own message. A failed write is traced to the system's reason
        // where one can be found, and 0 means none was, in which case the filter's text is used.
        if (error.status() != STATUS_WRITE_FAILED) throw;
        const int reason = output.writeErrorNow();
        output.failWriting(reason != 0 ? std::strerror(reason) : error.what());
    } catch (...) {
        output.checkFileSizeLimit();
        throw;
    }
    output.commit();
    // Follows the commit, so an input that failed is not counted.
    console.countOutput();
    std::string line = shownName(planned.input) + " -> " + shownName(planned.output) + ": " +
                       std::to_string(image.width) + " x " + std::to_string(image.height) + ", " +
                       std::to_string(image.bitsPerPixel) + " bpp";
    if (plan.mode == IndexingPlan::Mode::Quantized)
        line += std::string(", quantized") + (choice.dither ? " with dithering" : "") + " to " +
                colourCount(image.palette.size());
    // Tells about lost colours when no option asked for the reduction. The two modes excluded here
    // keep every colour, so there is nothing to tell.
    if (choice.reduceByDefault && plan.mode != IndexingPlan::Mode::KeepIndices &&
        plan.mode != IndexingPlan::Mode::ExactColours) {
        // Depth 1 has its own wording because the count is not the point there: even two colours
        // do not fit if they are not black and white. Otherwise 257, one more than 8 bits can
        // index, stands for a count that was given up.
        const std::string had =
            image.bitsPerPixel == 1
                ? "colours other than black and white, which 1 bit per pixel cannot hold"
                : colorCountText(colours.tooManyToCount() ? 257 : colours.colors().size()) +
                      ", more than " + bitsPerPixelText(image.bitsPerPixel) + " holds";
        const std::string into = image.bitsPerPixel == 1 ? "black and white by dithering"
                                                         : colourCount(image.palette.size()) +
                                                               " by median cut with dithering";
        // The key holds the input's name, so each reduced file gets its own note with its own
        // figures.
        console.noteOnce("reduced:" + planned.input, planned.input + " has " + had +
                                                         ": reduced to " + into +
                                                         " (--exact refuses instead)");
    }
    if (options.verbose)
        line.append(1, '\n').append(
            explainWpg(planned.output, plan,
                       colours.tooManyToCount() ? 257 : colours.colors().size(), choice));
    return line;
}

} // namespace

int runEncode(const std::vector<std::string> &words) {
    Conversion encode{kHelp,
                      "PNG",
                      "encode",
                      ".wpg",
                      "encoded",
                      {{"bpp", 0, true},
                       {"quantize", 0, false},
                       {"dither", 0, false},
                       {"no-dither", 0, false},
                       {"exact", 0, false}}};
    encode.joinsInputs = true;
    return runConversion(words, encode, [](const Arguments &arguments) -> ConvertOne {
        IndexingChoice choice;
        // Left empty without --bpp, which lets the plan take the smallest depth that fits.
        choice.bitsPerPixel = bitsPerPixelOption(arguments);
        // Two names for the same wish: reduce by median cut alone.
        const bool plain = arguments.has("quantize") || arguments.has("no-dither");
        if (arguments.has("exact") && (plain || arguments.has("dither")))
            throw UsageError("--exact refuses to reduce colours: it goes with neither --quantize, "
                             "--dither nor --no-dither");
        if (arguments.has("dither") && plain)
            throw UsageError("--dither and --quantize (or --no-dither) cannot be used together");
        // Without options all three become true. --dither clears reduceByDefault, which silences
        // the note; --quantize or --no-dither clears dither as well; --exact clears all three, so
        // an image with too many colours is refused.
        choice.quantize = !arguments.has("exact");
        choice.dither = choice.quantize && !plain;
        choice.reduceByDefault = choice.quantize && !plain && !arguments.has("dither");
        // Captured by copy, because the closure is used after this function has returned.
        return [choice](const wpghost::Filter &filter, const PlannedOutput &planned,
                        const ConversionOptions &options, Console &console) {
            return encodeOne(filter, planned, options, choice, console);
        };
    });
}

} // namespace wpgtool
