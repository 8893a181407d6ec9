// The byte layout of a WPG version 1 file: a 16-byte file header, then
// records of a type byte, a length field and data.
#pragma once

// The length of a row, which the host side shares: wpgRowLength.
#include "wpg_row_length.h"

#include <cstddef>
#include <cstdint>

namespace wpg {

inline constexpr uint8_t kMagic[4] = {0xFF, 0x57, 0x50, 0x43}; // 0xFF "WPC"
inline constexpr size_t kFileHeaderSize = 16;
inline constexpr size_t kMajorVersionOffset = 10;
inline constexpr uint8_t kMajorVersion = 1;

// A length byte of 0xFF announces a 16-bit word; bit 15 of that word set
// announces a second word, giving a 31-bit length.
inline constexpr uint8_t kLongerLength = 0xFF;
inline constexpr uint16_t kLongFormBit = 0x8000;

// The second bitmap form carries ten bytes the reader skips before the same
// five fields as the first form.
inline constexpr int32_t kBitmap2Preamble = 10;

inline constexpr int kMaxColors = 256;
inline constexpr uint32_t kMaxDimension = 65535; // width and height are 16-bit fields

constexpr bool isSupportedDepth(uint32_t bitsPerPixel) {
    return bitsPerPixel == 1 || bitsPerPixel == 4 || bitsPerPixel == 8;
}

} // namespace wpg
