// Synthetic images for the benchmarks: each stands for a kind of picture whose
// rows code differently (noise as literals, flat areas as long runs, photos as
// a mix of short runs and literals, a scanned page as long white runs broken
// by text).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

enum class Content {
    Noise, // no two neighbouring bytes equal
    Flat,  // rectangles of one value each
    Photo, // smooth gradients with a little noise
    Text,  // a white page with lines of dark glyphs (depth 1)
};

struct Image {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 0; // bits per pixel: 1, 4 or 8
    uint32_t rowBytes = 0;
    std::vector<uint8_t> bytes; // height rows of rowBytes, top row first

    const uint8_t *row(uint32_t y) const { return bytes.data() + size_t{y} * rowBytes; }
    size_t size() const { return bytes.size(); }
};

// Rows packed as the file packs them; the same arguments give the same image.
Image makeImage(Content content, uint32_t depth, uint32_t width, uint32_t height);

const char *contentName(Content content);

} // namespace bench
