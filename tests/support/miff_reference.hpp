// Another reader's decodes of the sample files, kept beside them as MIFF:
// each image a text header ending in ":\x1a", a colormap of three bytes an
// entry (red, green, blue), then one index byte a pixel; or, for a
// DirectClass image, three bytes a pixel and no colormap.
#pragma once

#include <cstdint>
#include <vector>

namespace wpgtest {

using Bytes = std::vector<uint8_t>;

struct ReferenceImage {
    int columns = 0, rows = 0;
    Bytes colormap; // three bytes an entry: red, green, blue
    Bytes indices;  // one byte a pixel, rows top first
    Bytes rgb;      // a DirectClass image instead: red, green, blue a pixel
};

// Every image of a MIFF file, in order.
std::vector<ReferenceImage> readReference(const Bytes &miff);

// Pixel indices of packed rows of `width` pixels, high bits first.
Bytes unpack(const std::vector<Bytes> &rows, int width, int bpp);

} // namespace wpgtest
