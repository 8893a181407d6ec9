// How a PNG's rows are filtered and compressed, chosen by what the image
// is. The default for each kind was measured on the benchmark's shapes
// (photograph-like, dithered, flat, noise) at each depth: the fastest
// setting whose output is no larger than libpng's defaults made
// (docs/performance.md has the figures). A level asked for instead gives
// zlib's usual trade of time for size.
#pragma once

#include "png/png_chunks.hpp"
#include "png/row_filters.hpp"
#include "png/segmented_deflate.hpp"

#include <optional>
#include <vector>

namespace wpgtool {

struct PngCompression {
    FilterChoice filter = FilterChoice::None;
    DeflateSettings deflate;
};

// `level` 0 (stored) to 9 (smallest), or none for the measured default.
PngCompression compressionFor(const PngImageFormat &format, std::optional<int> level);

// Whether a palette's colours run in order of brightness, each entry no
// darker (or each no lighter) than the one before, as a greyscale ramp's
// do: its indices are then levels, and neighbouring pixels' differences
// small, as in a greyscale image.
bool paletteIsOrdered(const std::vector<PngColor> &palette);

} // namespace wpgtool
