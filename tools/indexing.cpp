/*
 * Turns RGB pixels into a palette and one index per pixel. indexPicture() collects the distinct
 * colours first, since their number and kind settle both the default depth and whether a depth
 * holds them exactly. An inexact picture is refused or quantized; an exact one keeps the PNG's own
 * indices where they fit, or else gets new ones. Each route sets the palette and then hands fill()
 * one value per pixel.
 */
#include "indexing.hpp"

#include "quantize.hpp"

#include <stdexcept>
#include <unordered_map>

namespace wpgtool {

namespace {

using wpghost::Color;

constexpr size_t kCountLimit = 257; // one more than any depth can index

// Gives each colour its own number, red highest: {1, 2, 3} becomes 0x010203.
uint32_t key(Color color) {
    return uint32_t{color.red} << 16 | uint32_t{color.green} << 8 | color.blue;
}

Color pixelColor(const PngPicture &picture, size_t i) {
    return {picture.rgb[3 * i], picture.rgb[3 * i + 1], picture.rgb[3 * i + 2]};
}

// The distinct colours in order of first appearance, up to kCountLimit.
std::vector<Color> distinctColors(const PngPicture &picture) {
    std::unordered_map<uint32_t, size_t> seen;
    std::vector<Color> colors;
    const size_t pixels = picture.rgb.size() / 3;
    // Stopping at the limit bounds the list, so a size of 257 means "257 or more" and the list may
    // be incomplete.
    for (size_t i = 0; i < pixels && colors.size() < kCountLimit; ++i) {
        const Color color = pixelColor(picture, i);
        if (seen.emplace(key(color), colors.size()).second) colors.push_back(color);
    }
    return colors;
}

// True for an empty list too. A list cut short at the limit still gives the right answer, as 257
// distinct colours cannot all be black or white.
bool blackAndWhiteOnly(const std::vector<Color> &colors) {
    for (const Color &color : colors)
        if (!(color == Color{0, 0, 0}) && !(color == Color{255, 255, 255})) return false;
    return true;
}

wpghost::Image emptyImage(const PngPicture &picture, int32_t depth) {
    wpghost::Image image(picture.width, picture.height, depth);
    image.xResolution = picture.xResolution;
    image.yResolution = picture.yResolution;
    return image;
}

// `values` must hold width times height entries, row by row: in an image 10 wide, pixel (2, 1) is
// values[12].
void fill(wpghost::Image &image, const std::vector<uint8_t> &values) {
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x)
            image.setPixel(x, y, values[size_t(y) * size_t(image.width) + size_t(x)]);
}

// A palette PNG whose indices all fit keeps its indices and palette, so that
// a WPG decoded to PNG encodes back to the same values.
bool keepsPngIndices(const PngPicture &picture, int32_t depth) {
    // Depth 1 has the fixed palette black 0, white 1, which a PNG's own indices may contradict.
    if (!picture.indexed || depth == 1) return false;
    const size_t limit = size_t{1} << depth;
    for (uint8_t index : picture.indices)
        if (index >= limit) return false;
    return true;
}

std::string colorCountText(size_t count) {
    return count >= kCountLimit ? "more than 256 colours" : std::to_string(count) + " colours";
}

} // namespace

IndexedImage indexPicture(const PngPicture &picture, const IndexingChoice &choice) {
    IndexedImage result;
    const std::vector<Color> colors = distinctColors(picture);
    const bool blackWhite = blackAndWhiteOnly(colors);

    int32_t depth = 0;
    if (choice.bitsPerPixel) {
        depth = *choice.bitsPerPixel;
    } else {
        // More than 256 colours also end up at 8, where the next test finds them inexact.
        depth = blackWhite ? 1 : colors.size() <= 16 ? 4 : 8;
    }
    // At depth 1 a count is not enough: red and blue are two colours, yet do not fit.
    const bool exact = depth == 1 ? blackWhite : colors.size() <= (size_t{1} << depth);

    if (!exact && !choice.quantize) {
        if (depth == 1)
            throw std::runtime_error("colours other than black and white, which 1 bit per pixel "
                                     "cannot hold (--quantize reduces them)");
        throw std::runtime_error(colorCountText(colors.size()) + ", too many for " +
                                 std::to_string(depth) +
                                 " bits per pixel (--quantize reduces them)");
    }

    result.image = emptyImage(picture, depth);
    wpghost::Image &image = result.image;
    if (!exact) {
        result.quantized = true;
        image.palette = depth == 1 ? std::vector<Color>{{0, 0, 0}, {255, 255, 255}}
                                   : medianCutPalette(picture.rgb, size_t{1} << depth);
        fill(image, mapToPalette(picture.rgb, picture.width, picture.height, image.palette,
                                 choice.dither));
    } else if (keepsPngIndices(picture, depth)) {
        // A PNG palette may be longer than the depth allows; the entries cut off here are ones no
        // pixel uses, as keepsPngIndices() has checked.
        const size_t limit = size_t{1} << depth;
        image.palette.assign(picture.palette.begin(),
                             picture.palette.begin() +
                                 static_cast<ptrdiff_t>(std::min(limit, picture.palette.size())));
        fill(image, picture.indices);
    } else {
        // The first colour seen gets index 0, the next 1, and so on.
        image.palette = depth == 1 ? std::vector<Color>{{0, 0, 0}, {255, 255, 255}} : colors;
        std::unordered_map<uint32_t, uint8_t> indexOf;
        for (size_t i = 0; i < image.palette.size(); ++i)
            indexOf.emplace(key(image.palette[i]), static_cast<uint8_t>(i));
        std::vector<uint8_t> values(picture.rgb.size() / 3);
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = indexOf.at(key(pixelColor(picture, i)));
        fill(image, values);
    }
    return result;
}

} // namespace wpgtool
