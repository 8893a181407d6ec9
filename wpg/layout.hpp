// The byte layout of a WPG version 1 file: a 16-byte file header, then
// records of a type byte, a length field and data.
#pragma once

// The length of a row and the depths a row may have, which the host side
// shares: wpgRowLength, wpgIsSupportedDepth.
#include "wpg_row_length.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace wpg {

inline constexpr uint8_t kMagic[4] = {0xFF, 0x57, 0x50, 0x43}; // 0xFF "WPC"
inline constexpr size_t kFileHeaderSize = 16;
inline constexpr size_t kMajorVersionOffset = 10;
inline constexpr uint8_t kMajorVersion = 1;

// The header is that of every WordPerfect file: bytes 4-7 give where the
// first record (a document's text) begins, byte 8 the product and byte 9 the
// type of file. The filter looks at neither; the host side tells graphics
// from documents and other WordPerfect files by them.
inline constexpr size_t kDataOffsetAt = 4;
inline constexpr size_t kFileTypeOffset = 9;
inline constexpr uint8_t kFileTypeGraphic = 0x16;
inline constexpr uint8_t kFileTypeDocument = 0x0A;

inline constexpr size_t kProductTypeOffset = 8;
inline constexpr uint8_t kProductWordPerfect = 1;
inline constexpr size_t kMinorVersionOffset = 11;

// The header as the saver writes it, and as the host side puts it before a
// record stream that has none: the mark, the first record at 16, product 1,
// type 0x16, version 1.0, four zero bytes.
constexpr std::array<uint8_t, kFileHeaderSize> headerAsWritten() {
    std::array<uint8_t, kFileHeaderSize> header{};
    for (size_t i = 0; i < sizeof kMagic; ++i)
        header[i] = kMagic[i];
    header[kDataOffsetAt] = static_cast<uint8_t>(kFileHeaderSize);
    header[kProductTypeOffset] = kProductWordPerfect;
    header[kFileTypeOffset] = kFileTypeGraphic;
    header[kMajorVersionOffset] = kMajorVersion;
    header[kMinorVersionOffset] = 0;
    return header;
}
inline constexpr std::array<uint8_t, kFileHeaderSize> kFileHeaderAsWritten = headerAsWritten();

// A length byte of 0xFF announces a 16-bit word; bit 15 of that word set
// announces a second word, giving a 31-bit length.
inline constexpr uint8_t kLongerLength = 0xFF;
inline constexpr uint16_t kLongFormBit = 0x8000;

// The second bitmap form carries ten bytes the reader skips before the same
// five fields as the first form.
inline constexpr int32_t kBitmap2Preamble = 10;

inline constexpr int kMaxColors = 256;
inline constexpr uint32_t kMaxDimension = 65535; // width and height are 16-bit fields

} // namespace wpg
