// wpgtool decode: WPG files to PNG.
#include "../atomic_output.hpp"
#include "../failure_reason.hpp"
#include "../job_memory.hpp"
#include "../memory_budget.hpp"
#include "../output_plan.hpp"
#include "../png_io.hpp"
#include "commands.hpp"

#include <cstdio>
#include <stdexcept>

namespace wpgtool {

namespace {

constexpr const char *kHelp = R"(usage: wpgtool decode [options] IN.wpg... [-o OUT.png | -d DIR]

Converts WPG files to PNG. Each file becomes an indexed PNG of its own depth
(1, 4 or 8 bits) with its palette, padded with black to every index; a file
of depth 4 or 8 without a colormap becomes a greyscale PNG of 16 or 256
levels. The resolution goes into the PNG's physical pixel size. Each row is
written into the PNG as the filter decodes it, so memory does not grow with
the image.

  -o OUT.png    the output file (one input only)
)";

std::string explainPng(const std::string &output, const wpghost::ImageHeader &header) {
    const bool grey = header.palette.empty() && header.bitsPerPixel != 1;
    const unsigned values = 1u << header.bitsPerPixel;
    std::string kind = grey ? "a greyscale PNG of " + std::to_string(values) + " levels"
                            : "an indexed PNG of " + std::to_string(header.bitsPerPixel) +
                                  (header.bitsPerPixel == 1 ? " bit" : " bits") +
                                  " with a palette of " + std::to_string(values) + " entries";
    if (header.bitsPerPixel == 1)
        kind += " (black and white, as every depth-1 file reads)";
    else if (!grey)
        kind += " (" + std::to_string(header.palette.size()) +
                " from the file's colormap, the rest black)";
    return "  " + output + ": " + kind + ", " + std::to_string(header.xResolution) + " x " +
           std::to_string(header.yResolution) + " dpi" + sizeText(output);
}

std::string decodeOne(const wpghost::Filter &filter, const PlannedOutput &planned,
                      const ConversionOptions &options, Console &console) {
    MemoryShare memory; // first, so that it outlives every buffer of this conversion
    // What is wrong with the input comes first: "not a WPG file" says more
    // than anything about where its output would go.
    const wpghost::FileInfo info = describeLoadable(filter, planned.source);
    checkPixelLimit(info.width, info.height, options.maxPixels);
    if (!planned.problem.empty()) throw std::runtime_error(planned.problem);
    memory.take(decodingMemory(info), decodingWhat(info));
    AtomicOutput output(planned.output, options.force);
    // Each row goes into the PNG as the filter delivers it.
    PngWriter png(output.temporaryPath());
    try {
        filter.load(planned.source, png);
        png.finish();
    } catch (...) {
        output.checkFileSizeLimit();
        rethrowLoadFailure(planned.source, info);
    }
    output.commit();
    const wpghost::ImageHeader &image = png.header();
    const bool grey = image.palette.empty() && image.bitsPerPixel != 1;
    if (grey)
        console.noteOnce("greyscale", planned.input +
                                          " has no colormap: written as a greyscale "
                                          "PNG of " +
                                          std::to_string(1u << image.bitsPerPixel) +
                                          " levels (so is any other such file)");
    std::string line = planned.input + " -> " + planned.output + ": " +
                       std::to_string(image.width) + " x " + std::to_string(image.height) + ", " +
                       std::to_string(image.bitsPerPixel) + " bpp, " +
                       (grey ? "greyscale" : "indexed");
    // Appended piece by piece: g++ 12 at -O3 warns wrongly (-Wrestrict) on
    // a one-character literal added to a string.
    if (options.verbose) line.append(1, '\n').append(explainPng(planned.output, image));
    return line;
}

} // namespace

int runDecode(const std::vector<std::string> &words) {
    const Conversion decode{kHelp, "WPG", "decode", ".png", "decoded", {}};
    return runConversion(words, decode, [](const Arguments &) -> ConvertOne { return decodeOne; });
}

} // namespace wpgtool
