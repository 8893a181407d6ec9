// The byte layout of a WPG version 2 file, as far as this reader takes it:
// the header of every WordPerfect file with major version 2, an optional
// extended header, then records of a class byte, a type byte, an extension
// and a length (the variable-length numbers of variable_length.hpp) and
// length bytes of data. Integers are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wpg::wpg2 {

inline constexpr uint8_t kMajorVersion = 2;

// Where the first record begins when the offset at byte 4 says 16; from 26
// on, the extended header fills bytes 12 to 25 (what lies between it and the
// first record is not read). Offsets from 17 to 25 fit neither form.
inline constexpr uint32_t kShortHeaderSize = 16;
inline constexpr uint32_t kExtendedHeaderSize = 26;
// The extended header's fields that the reader looks at.
inline constexpr size_t kEncryptionKeyAt = 12;
inline constexpr size_t kFileSizeAt = 20;

// Record types (the second byte of a record).
inline constexpr uint8_t kStart = 0x01;
inline constexpr uint8_t kEnd = 0x02;
inline constexpr uint8_t kColourPalette = 0x0C;
inline constexpr uint8_t kDoublePrecisionPalette = 0x0D;
inline constexpr uint8_t kBitmapData = 0x0E;
inline constexpr uint8_t kBitmapObject = 0x1B;

// Shapes and the attributes they are drawn with: a file of these and no
// bitmap is a drawing, which this reader lists but does not render.
constexpr bool isDrawingRecord(uint8_t type) {
    return (type >= 0x15 && type <= 0x1A) || (type >= 0x1C && type <= 0x1F) ||
           (type >= 0x25 && type <= 0x3F);
}

// The start record: units x and y (words), then the precision byte.
inline constexpr size_t kPrecisionAt = 4;
inline constexpr uint8_t kSinglePrecision = 0;

// The colour palette: first entry and count (words), then count entries of
// red, green, blue and transparency bytes.
inline constexpr size_t kPaletteFieldsSize = 4;
inline constexpr size_t kPaletteEntrySize = 4;
inline constexpr uint32_t kMaxColours = 256;

// The bitmap object: flags, an object id word when kHasObjectId is set, the
// placement box (left, bottom, right, top) and the resolutions in dots per
// inch. Other flag bits have no known meaning.
inline constexpr uint16_t kHasObjectId = 0x0020;
inline constexpr size_t kBitmapObjectSize = 2 + 8 + 4; // without the object id

// The bitmap data: width and height (words), the depth code and the
// compression (bytes), then the pixels.
inline constexpr size_t kBitmapDataFieldsSize = 6;
inline constexpr uint8_t kUncompressed = 0;
inline constexpr uint8_t kRunLength = 1;

// Bits per pixel of a depth code; 0 for the codes of no known meaning.
constexpr uint8_t bitsPerPixelOfDepthCode(uint8_t code) {
    switch (code) {
    case 1:
        return 1;
    case 3:
        return 4;
    case 4:
        return 8;
    case 8:
        return 24;
    default:
        return 0;
    }
}

// Uncompressed data that begins with this byte and is two bytes longer than
// the rows carries two bytes before them that are not pixels.
inline constexpr uint8_t kPrefixMark = 0x7D;
inline constexpr size_t kPrefixSize = 2;

} // namespace wpg::wpg2
