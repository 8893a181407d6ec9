// wpgtool encode: PNG files to WPG.
#include "../atomic_output.hpp"
#include "../indexing.hpp"
#include "../output_plan.hpp"
#include "../png_io.hpp"
#include "commands.hpp"

#include <cstdio>
#include <stdexcept>

namespace wpgtool {

namespace {

constexpr const char *kHelp = R"(usage: wpgtool encode [options] IN.png... [-o OUT.wpg | -d DIR]

Converts PNG files (palette, grey or RGB, with or without alpha, 8 or 16
bits) to WPG. Alpha is composited onto white and 16-bit channels are reduced
to 8 bits, with a note. Without --bpp each file gets the smallest depth that
holds its colours exactly: 1 bit for black and white, 4 bits for up to 16
colours, 8 bits for up to 256. An image with more colours than its depth can
index is refused unless --quantize is given. The PNG's physical pixel size
becomes the resolution (96 dpi when it has none).

  --bpp 1|4|8   the depth of the WPG files
  --quantize    reduce the colours to what the depth can index (median cut)
  --dither      quantize with Floyd-Steinberg dithering
  -o OUT.wpg    the output file (one input only)
)";

std::string encodeOne(const wpghost::Filter &filter, const PlannedOutput &planned, bool force,
                      const IndexingChoice &choice, Console &console) {
    if (!planned.problem.empty()) throw std::runtime_error(planned.problem);
    AtomicOutput output(planned.output, force);
    const PngPicture picture = readPng(planned.source);
    if (picture.alphaReduced)
        console.noteOnce("alpha", planned.input +
                                      " has transparency: composited onto white (so is any "
                                      "other such file)");
    if (picture.sixteenBitReduced)
        console.noteOnce("16-bit", planned.input +
                                       " has 16-bit channels: reduced to 8 bits (so are any "
                                       "other such files)");
    const IndexedImage indexed = indexPicture(picture, choice);
    const wpghost::Image &image = indexed.image;
    filter.save(image, output.temporaryPath(), image.bitsPerPixel);
    output.commit();
    std::string line = planned.input + " -> " + planned.output + ": " +
                       std::to_string(image.width) + " x " + std::to_string(image.height) + ", " +
                       std::to_string(image.bitsPerPixel) + " bpp";
    if (indexed.quantized)
        line += std::string(", quantized") + (choice.dither ? " with dithering" : "") + " to " +
                std::to_string(image.palette.size()) + " colours";
    return line;
}

} // namespace

int runEncode(const std::vector<std::string> &words) {
    const Conversion encode{
        kHelp,  "PNG",     "encode",
        ".wpg", "encoded", {{"bpp", 0, true}, {"quantize", 0, false}, {"dither", 0, false}}};
    return runConversion(words, encode, [](const Arguments &arguments) -> ConvertOne {
        IndexingChoice choice;
        choice.bitsPerPixel = bitsPerPixelOption(arguments);
        choice.dither = arguments.has("dither");
        choice.quantize = arguments.has("quantize") || choice.dither;
        return [choice](const wpghost::Filter &filter, const PlannedOutput &planned, bool force,
                        Console &console) {
            return encodeOne(filter, planned, force, choice, console);
        };
    });
}

} // namespace wpgtool
