// wpgtool extract: each picture of a WPG file or a WordPerfect document as a
// WPG file of its own.
#include "batch/batch.hpp"
#include "batch/picture_plan.hpp"
#include "batch/source_pictures.hpp"
#include "commands/commands.hpp"
#include "commands/wpg2_extract.hpp"
#include "output/atomic_output.hpp"
#include "output/shown_text.hpp"

#include "wpg_kernel.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace wpgtool {

namespace {

// Writes each planned picture of one input to its own file and reports the results. runExtract
// sets up the shared conversion runner with a plan of outputs per input, and the runner's callback
// leads to extractAll, which takes the planned pictures in turn. For each one, extractOne either
// copies byte ranges of the source through writePicture or has a WPG2 bitmap saved anew, in both
// cases to a temporary path that is committed only once complete. A failed picture is noted and
// the rest still go on, so one input can give both result lines and an error.
constexpr const char *kHelp =
    R"(usage: wpgtool extract [options] FILE... [-d DIR | -o OUT.wpg]

Writes each picture of a file as a WPG version 1 file of its own, NAME-1.wpg,
NAME-2.wpg, ... (every picture numbered, the first too): the file's records
without the bitmaps before the picture, so that the colormaps before it are in
effect as they were, up to where its load stops reading (its coded rows may
run past its record), then an end record; for a WordPerfect 5.x document, the
16-byte file header that every WPG file begins with before the stream's
records, and a stream of vector graphics whole. The file decodes exactly as
the picture does in place; a picture that does not decode is not extracted.

A bitmap of a WPG version 2 file has no such records: its pixels and colours
are written by the filter's saver as a WPG1 file of its depth (a two-colour
bitmap of colours other than black and white at 4 bits, which keeps them).
WPG1 holds at most 8 bits a pixel: a 24-bit bitmap is refused unless
--quantize is given.

  --quantize    reduce a 24-bit WPG2 bitmap to a palette of 256 colours
                (median cut)
  -o, --output OUT.wpg
                the output file (one input of one picture only); - is
                standard output
)";

struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Takes its reason from errno, so it must be called straight after the failed stdio call.
std::runtime_error writeError(const std::string &output) {
    return std::runtime_error("cannot write " + shownName(output) + ": " + std::strerror(errno));
}

// Copies the picture's file: the view of its ranges, read through the
// kernel as the filter reads it.
void writePicture(const std::vector<KrnViewRange> &ranges, const std::string &path,
                  const std::string &output) {
    // Declared before the closer, so the view is destroyed only after the handle opened on its
    // name is closed.
    const wpghost::View view(ranges);
    const int32_t in = krnOpen(view.name(), KRN_OPEN_BINARY, KRN_MODE_READABLE);
    if (in < 0) throw std::runtime_error("cannot read it");
    struct Closer {
        int32_t handle;
        ~Closer() { krnClose(handle); }
    } closer{in};
    uint64_t total = 0;
    for (const KrnViewRange &range : ranges)
        total += range.Size;
    // Opens the temporary path, while errors name the final output, the name the user knows.
    std::FILE *raw = std::fopen(path.c_str(), "wb");
    if (raw == nullptr) throw writeError(output);
    File out(raw);
    std::vector<char> buffer(64 * 1024);
    // Copies at most 64 KiB a turn: 150000 bytes go as 65536, 65536 and 18928. A total of 0 skips
    // the loop.
    for (uint64_t left = total; left > 0;) {
        const auto want = static_cast<uint32_t>(std::min<uint64_t>(left, buffer.size()));
        // The sizes were fixed when the ranges were planned, so a short read is an error and not
        // an early end.
        if (krnRead(in, buffer.data(), want) != static_cast<int32_t>(want))
            throw std::runtime_error("it changed while it was read");
        if (std::fwrite(buffer.data(), 1, want, out.get()) != want) throw writeError(output);
        left -= want;
    }
    // fwrite may only have filled the stdio buffer, so a full disk can first show here or at the
    // close.
    if (std::fflush(out.get()) != 0) throw writeError(output);
    // release() gives up ownership first, so the file is not closed a second time by its deleter,
    // which would also drop the result of fclose.
    if (std::fclose(out.release()) != 0) throw writeError(output);
}

std::string extractOne(const wpghost::Filter &filter, const PlannedOutput &planned,
                       const SourcePicture &picture, const PictureOutput &target,
                       const ConversionOptions &options, bool quantize, Console &console) {
    // Every refusal that needs no writing comes before the AtomicOutput is made.
    if (!target.problem.empty()) throw std::runtime_error(target.problem);
    if (!picture.bitmap && !picture.drawing && !picture.vectorOnly)
        throw std::runtime_error(picture.nothingToDecode);
    const bool wpg2 = picture.bitmap && picture.bitmap->version == 2;
    if (wpg2)
        if (const std::string refusal = wpg2ExtractRefusal(*picture.bitmap, quantize);
            !refusal.empty())
            throw std::runtime_error(refusal);
    // A WPG1 picture's file is the one cut every route makes, read before
    // the output is made so that a refusal leaves nothing behind.
    const std::vector<KrnViewRange> ranges =
        wpg2 ? std::vector<KrnViewRange>{}
             : extractedRanges(planned.source, *planned.pictures, picture);
    // Filled only on the WPG2 path, and read below only under the same condition.
    Wpg2ExtractResult saved;
    AtomicOutput output(target.output, options.force);
    try {
        if (wpg2)
            saved = extractWpg2Picture(filter, planned.source, planned.pictures->contents,
                                       picture.inStream, output.temporaryPath());
        else
            writePicture(ranges, output.temporaryPath(), target.output);
    } catch (...) {
        // Runs before the rethrow, so an exception thrown here takes the place of the one caught.
        output.checkFileSizeLimit();
        throw;
    }
    // Reached only when the whole file was written; the output is counted after it, so a failed
    // commit is not counted.
    output.commit();
    console.countOutput();
    // Stays empty for a drawing with neither a bitmap nor the vectorOnly mark, and the line then
    // ends at the output's name.
    std::string what = picture.vectorOnly ? "vector graphics" : "";
    if (picture.bitmap)
        what = std::to_string(picture.bitmap->width) + " x " +
               std::to_string(picture.bitmap->height) + ", " +
               std::to_string(picture.bitmap->bitsPerPixel) + " bpp";
    // The depth before this is the source's and this one the written file's, as in "1 bpp (WPG2),
    // written at 4 bpp".
    if (wpg2)
        what += std::string(" (WPG2), written at ") + std::to_string(saved.bitsPerPixel) + " bpp" +
                (saved.quantized ? ", quantized to 256 colours" : "");
    std::string line = shownName(planned.input) + " (picture " + std::to_string(picture.number) +
                       ") -> " + shownName(target.output);
    if (!what.empty()) line += ": " + what;
    if (options.verbose) line += sizeText(target.output);
    return line;
}

std::string extractAll(const wpghost::Filter &filter, const PlannedOutput &planned,
                       const ConversionOptions &options, bool quantize, Console &console) {
    // Problems of the whole input end it here, before any picture is tried.
    if (!planned.listingProblem.empty())
        throw std::runtime_error(planned.listingProblem +
                                 otherCommandHint(planned.source, "decode"));
    if (!planned.problem.empty()) throw std::runtime_error(planned.problem);
    std::string lines, failures;
    for (const PictureOutput &target : planned.pictureOutputs) {
        // Picture numbers start at 1, so picture 1 is at index 0. The lookup is outside the try: a
        // number out of range fails the whole input.
        const SourcePicture &picture =
            planned.pictures->pictures.at(static_cast<size_t>(target.number - 1));
        try {
            const std::string line =
                extractOne(filter, planned, picture, target, options, quantize, console);
            lines += (lines.empty() ? "" : "\n") + line;
        } catch (const std::exception &error) {
            // With three pictures of which the second fails, lines holds 1 and 3, and failures
            // reads "picture 2: " and the reason.
            failures += (failures.empty() ? "" : "; ") + std::string("picture ") +
                        std::to_string(target.number) + ": " + error.what();
        }
    }
    // Damage found while listing counts as a failure even when each picture was written.
    for (const std::string &damage : listingFailures(*planned.pictures))
        failures += (failures.empty() ? "" : "; ") + damage;
    if (planned.pictureOutputs.empty())
        throw std::runtime_error(failures.empty() ? "no picture in it has bytes to extract"
                                                  : failures);
    // Carries the lines of the pictures that were written along with the error, so they are not
    // lost.
    if (!failures.empty()) throw FailureWithResult(failures, lines);
    return lines;
}

} // namespace

int runExtract(const std::vector<std::string> &words) {
    Conversion extract{kHelp,  "WPG or WordPerfect", "extract",
                       ".wpg", "extracted",          {{"quantize", 0, false}}};
    // Plans an output for every picture, vector graphics included; a given -o is passed on as the
    // single output.
    extract.refinePlan = [](std::vector<PlannedOutput> &plan, const Arguments &arguments) {
        PicturePlanOptions options;
        options.every = true;
        options.vectorsToo = true;
        options.oneOutput = arguments.has("output");
        planPictureOutputs(plan, options);
    };
    return runConversion(words, extract, [](const Arguments &arguments) -> ConvertOne {
        const bool quantize = arguments.has("quantize");
        // Captures quantize by value, since the returned function outlives this call and its local
        // variable.
        return [quantize](const wpghost::Filter &filter, const PlannedOutput &planned,
                          const ConversionOptions &options, Console &console) {
            return extractAll(filter, planned, options, quantize, console);
        };
    });
}

} // namespace wpgtool
