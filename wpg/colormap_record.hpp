// The colormap record as the saver and the host side write it: entries from
// index 0, as many as given, after the record's type and length and the two
// words of its start index and count. Header-only and allocating nothing, so
// that the filter's saver writes its record with it in place.
#pragma once

#include "layout.hpp"
#include "little_endian.hpp"
#include "wpg_filter.h"

#include <cstddef>
#include <cstdint>

namespace wpg {

inline constexpr uint32_t kColormapEntrySize = 3; // red, green, blue
inline constexpr uint32_t kColormapFields = 4;    // the start index and the count

// The record's data bytes for `count` entries.
constexpr uint32_t colormapDataLength(uint32_t count) {
    return kColormapFields + kColormapEntrySize * count;
}

// Whether the data length needs the word form: 256 entries take 772 bytes.
constexpr bool colormapNeedsWordLength(uint32_t count) {
    return colormapDataLength(count) >= kLongerLength;
}

// The bytes before the entries: type and length (one byte, or 0xFF and a
// word whose bit 15 stays clear), then the start index and the count.
constexpr size_t colormapHeadSize(uint32_t count) {
    return (colormapNeedsWordLength(count) ? 4 : 2) + kColormapFields;
}

// The whole record's size.
constexpr size_t colormapRecordSize(uint32_t count) {
    return colormapHeadSize(count) + kColormapEntrySize * count;
}

static_assert(colormapDataLength(kMaxColors) < kLongFormBit, "256 entries fit the word form");

// Writes the record's head for `count` entries (at most kMaxColors) from
// index 0 at `out`, and returns where the entries go, `count` times red,
// green and blue.
inline uint8_t *putColormapHead(uint8_t *out, uint32_t count) {
    const uint32_t length = colormapDataLength(count);
    out[0] = REC_COLORMAP;
    if (colormapNeedsWordLength(count)) {
        out[1] = kLongerLength;
        writeLe16(out + 2, length);
        out += 4;
    } else {
        out[1] = static_cast<uint8_t>(length);
        out += 2;
    }
    writeLe16(out, 0);
    writeLe16(out + 2, count);
    return out + kColormapFields;
}

} // namespace wpg
