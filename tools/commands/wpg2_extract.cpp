/*
 * Loads one picture and has the filter save it at a depth that keeps its colours, or reduces it to
 * 256 colours when it has 24 bits a pixel. The refusal check has to come first: it alone looks at
 * the quantize choice, and the extraction reduces a 24-bit picture without asking.
 */
#include "commands/wpg2_extract.hpp"

#include "png/quantize.hpp"

#include <stdexcept>

namespace wpgtool {

namespace {

constexpr wpghost::Color kBlack{0, 0, 0};
constexpr wpghost::Color kWhite{255, 255, 255};

// A WPG1 file of depth 1 loads black and white, whatever its colormap says:
// a two-colour bitmap of other colours keeps them at depth 4.
int32_t depthKeepingColours(const wpghost::Image &image) {
    if (image.bitsPerPixel != 1) return image.bitsPerPixel;
    const wpghost::Color first = image.colorOf(0), second = image.colorOf(1);
    // Either order counts, as black and white may be entry 0 or 1; red on white, for one, goes to
    // depth 4.
    const bool blackAndWhite =
        (first == kBlack && second == kWhite) || (first == kWhite && second == kBlack);
    return blackAndWhite ? 1 : 4;
}

// The red, green and blue rows of `rgb` as 8-bit indices into a median cut
// palette of 256 colours.
wpghost::Image quantized(const wpghost::Image &rgb) {
    // Two passes over the rows: the palette can be chosen only once the whole picture is counted,
    // and the mapper needs that palette before it maps a row.
    ColourHistogram histogram;
    const size_t width = static_cast<size_t>(rgb.width);
    for (int32_t y = 0; y < rgb.height; ++y)
        histogram.add(rgb.row(y), width);
    wpghost::Image indexed(rgb.width, rgb.height, 8);
    indexed.palette = medianCutPalette(histogram, 256);
    indexed.xResolution = rgb.xResolution;
    indexed.yResolution = rgb.yResolution;
    PaletteMapper mapper(indexed.palette, rgb.width, false);
    for (int32_t y = 0; y < rgb.height; ++y)
        mapper.mapRow(rgb.row(y), indexed.row(y));
    return indexed;
}

} // namespace

std::string wpg2ExtractRefusal(const wpghost::Picture &picture, bool quantize) {
    if (!picture.loadable()) return picture.refusal;
    if (picture.bitsPerPixel == 24 && !quantize)
        return "a 24-bit WPG2 bitmap: a WPG1 file holds at most 8 bits a pixel (--quantize "
               "reduces it to a palette of 256 colours)";
    return {};
}

Wpg2ExtractResult extractWpg2Picture(const wpghost::Filter &filter, const std::string &source,
                                     const wpghost::FileContents &contents, int picture,
                                     const std::string &path) {
    const wpghost::Image image = filter.load(source, contents, picture);
    Wpg2ExtractResult result;
    if (image.bitsPerPixel == 24) {
        const wpghost::Image indexed = quantized(image);
        filter.save(indexed, path, 8);
        result.bitsPerPixel = 8;
        result.quantized = true;
        return result;
    }
    // Only the depth asked of the saver changes: a red and white image stays at 1 bit in memory
    // and is saved with 4.
    result.bitsPerPixel = depthKeepingColours(image);
    filter.save(image, path, result.bitsPerPixel);
    return result;
}

} // namespace wpgtool
