// Colour reduction for images with more colours than a depth can index:
// a palette by median cut, and the mapping of every pixel to it, plain or
// with Floyd-Steinberg error diffusion.
#pragma once

#include "wpg_host.hpp"

#include <cstdint>
#include <vector>

namespace wpgtool {

// At most `colors` entries that represent the image's colours: the colour
// space is cut at the median of the longest side of the fullest box until
// there are enough boxes; each entry is the mean colour of a box's pixels.
std::vector<wpghost::Color> medianCutPalette(const std::vector<uint8_t> &rgb, size_t colors);

// The index of the nearest palette entry for every pixel (rgb: 3 bytes per
// pixel, rows of `width`). With `dither`, each pixel's error is spread to the
// pixels right of and below it (7/16, 3/16, 5/16, 1/16).
std::vector<uint8_t> mapToPalette(const std::vector<uint8_t> &rgb, int32_t width, int32_t height,
                                  const std::vector<wpghost::Color> &palette, bool dither);

} // namespace wpgtool
