// The pixels of a WPG2 bitmap data record: rows top first, each padded to a
// whole byte, pixels packed most significant bits first (palette indices at
// 1, 4 and 8 bits; red, green and blue bytes at 24). They are stored as they
// are, or as run-length codes over the packed rows:
//
//   0x00-0x7C       copy the next code + 1 bytes
//   0x7D n          no output (WordPerfect begins its data with 7D 01)
//   0x7F n          n + 1 bytes of zero
//   0xFE n          repeat the previous whole row n more times
//
// No other code is known; those are refused, as is a run that would cross
// the end of the picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace wpg::wpg2 {

struct PixelLayout {
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t bitsPerPixel = 0; // 1, 4, 8 or 24
    size_t rowBytes = 0;
    size_t totalBytes = 0; // height rows of rowBytes
};

// The layout of a picture of `width` × `height` at `bitsPerPixel`; a refusal
// when its bytes are more than `maxBytes`, or than this build can address.
std::string pixelLayout(uint32_t width, uint32_t height, uint8_t bitsPerPixel, size_t maxBytes,
                        PixelLayout &layout);

// Where the rows of uncompressed `pixels` (at file offset `offset`) begin:
// at 0 when they are exactly the rows' bytes, at 2 when the data is two
// bytes longer and begins with 0x7D (a prefix that is no pixel). A refusal
// for any other length.
std::string uncompressedRowsStart(std::span<const uint8_t> pixels, size_t offset,
                                  const PixelLayout &layout, size_t &start);

// Decodes the run-length `codes` (at file offset `offset`) into `out`, which
// holds exactly the picture's bytes, rows of `rowBytes`. A refusal names the
// code and its offset; `out` is then only partly written.
std::string decodeRunLength(std::span<const uint8_t> codes, size_t offset, size_t rowBytes,
                            std::span<uint8_t> out);

} // namespace wpg::wpg2
