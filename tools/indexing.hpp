// Turning a PNG's colours into an indexed image at a WPG depth.
#pragma once

#include "png_io.hpp"

#include <optional>

namespace wpgtool {

struct IndexingChoice {
    std::optional<int32_t> bitsPerPixel; // none: the smallest depth that is exact
    bool quantize = false;
    bool dither = false;
};

struct IndexedImage {
    wpghost::Image image;
    bool quantized = false;
};

// The depth holds the colours exactly when there are no more than it can
// index; depth 1 holds black and white only, the two colours its files have.
// Without `quantize`, a picture that does not fit is refused with a message
// that says so.
IndexedImage indexPicture(const PngPicture &picture, const IndexingChoice &choice);

} // namespace wpgtool
