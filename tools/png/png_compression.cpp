#include "png/png_compression.hpp"

#include <zlib.h>

#include <utility>

namespace wpgtool {

namespace {

// Levels as sample values mean something to the row filters: greyscale, and
// a palette in order of brightness. Depth 1 is left unfiltered: a byte of
// eight pixels is no level.
bool samplesAreLevels(const PngImageFormat &format) {
    if (format.bitDepth < 4) return false;
    if (format.colorType == PngColorType::Grey) return true;
    return format.colorType == PngColorType::Palette && paletteIsOrdered(format.palette);
}

} // namespace

bool paletteIsOrdered(const std::vector<PngColor> &palette) {
    bool rising = true, falling = true;
    for (size_t i = 1; i < palette.size(); ++i) {
        const PngColor &a = palette[i - 1], &b = palette[i];
        for (const auto &[before, after] :
             {std::pair{a.red, b.red}, std::pair{a.green, b.green}, std::pair{a.blue, b.blue}}) {
            if (after < before) rising = false;
            if (after > before) falling = false;
        }
    }
    return rising || falling;
}

PngCompression compressionFor(const PngImageFormat &format, std::optional<int> level) {
    PngCompression compression;
    const bool palette = format.colorType == PngColorType::Palette;
    const bool levels = samplesAreLevels(format);
    if (palette || format.colorType == PngColorType::Grey) {
        // Levels filtered, each row by its own best filter; indices of an
        // unordered palette as they are (a difference of two is no colour).
        // Filtered or not, these rows are mostly runs and short repeats:
        // zlib's run-length strategy (matches at a distance of one byte
        // only) gave smaller outputs than its default level in a fraction
        // of the time.
        compression.filter = !levels                ? FilterChoice::NoneOrUp
                             : format.bitDepth == 8 ? FilterChoice::Adaptive
                                                    : FilterChoice::SubOrUp;
        // Where a segment's repeats lie further back than the byte before,
        // which that strategy cannot take, zlib's level 6 instead.
        compression.deflate = {1, Z_RLE, 6};
    } else {
        // Colour: libpng's own defaults, not measured here.
        compression.filter = FilterChoice::Adaptive;
        compression.deflate = {6, Z_FILTERED};
    }
    if (level) compression.deflate = {*level, Z_DEFAULT_STRATEGY};
    return compression;
}

} // namespace wpgtool
