// wpgtool decode: WPG files to PNG.
#include "../atomic_output.hpp"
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
levels. The resolution goes into the PNG's physical pixel size.

  -o OUT.png    the output file (one input only)
)";

std::string decodeOne(const wpghost::Filter &filter, const PlannedOutput &planned, bool force,
                      Console &console) {
    if (!planned.problem.empty()) throw std::runtime_error(planned.problem);
    AtomicOutput output(planned.output, force);
    const wpghost::Image image = filter.load(planned.source);
    if (image.palette.empty() && image.bitsPerPixel != 1)
        console.noteOnce("greyscale", planned.input +
                                          " has no colormap: written as a greyscale "
                                          "PNG of " +
                                          std::to_string(1u << image.bitsPerPixel) +
                                          " levels (so is any other such file)");
    writePng(image, output.temporaryPath());
    output.commit();
    return planned.input + " -> " + planned.output + ": " + std::to_string(image.width) + " x " +
           std::to_string(image.height) + ", " + std::to_string(image.bitsPerPixel) + " bpp, " +
           (image.palette.empty() && image.bitsPerPixel != 1 ? "greyscale" : "indexed");
}

} // namespace

int runDecode(const std::vector<std::string> &words) {
    const Conversion decode{kHelp, "WPG", "decode", ".png", "decoded", {}};
    return runConversion(words, decode, [](const Arguments &) -> ConvertOne { return decodeOne; });
}

} // namespace wpgtool
