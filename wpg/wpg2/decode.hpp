// Picture N of a WPG version 2 file decoded into rows, top row first: packed
// palette indices at 1, 4 and 8 bits (the leftmost pixel in the highest
// bits, rows of (width x depth + 7) / 8 bytes, as the WPG1 loader gives
// them), red, green and blue bytes at 24 bits.
#pragma once

#include "bitmap_data.hpp"
#include "pictures.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace wpg::wpg2 {

struct DecodedPicture {
    PixelLayout layout;
    std::vector<Colour> palette; // the colours in effect; empty at 24 bits
    uint16_t xResolution = 0;
    uint16_t yResolution = 0;
    std::vector<uint8_t> pixels; // layout.totalBytes
};

struct Decoding {
    DecodedPicture picture;
    std::string refusal; // empty when the picture decoded; no pixels then
    bool ok() const { return refusal.empty(); }
};

// A run-length picture of a few bytes can claim 65535 x 65535 pixels by
// repeating rows: decodes that would need more than this are refused.
inline constexpr size_t kDefaultMaxPixelBytes = size_t{1} << 30;

// The layout of a listed picture's rows; a refusal as for decodePicture.
std::string layoutOf(const Picture &picture, size_t maxPixelBytes, PixelLayout &layout);

// Decodes `picture` (from listPictures(file)) into `out`, which holds
// exactly the layout's bytes. A refusal leaves `out` partly written.
std::string decodePixels(std::span<const uint8_t> file, const Picture &picture,
                         const PixelLayout &layout, std::span<uint8_t> out);

// The same into a picture of its own: all of it, or a refusal and nothing.
Decoding decodePicture(std::span<const uint8_t> file, const Picture &picture,
                       size_t maxPixelBytes = kDefaultMaxPixelBytes);

// Lists the file and decodes picture `index` (from 1).
Decoding decodePicture(std::span<const uint8_t> file, int index,
                       size_t maxPixelBytes = kDefaultMaxPixelBytes);

} // namespace wpg::wpg2
