// The header scan: checks the file header, walks the records from offset 16,
// gathers colormaps when asked, and stops at the first bitmap record with the
// file positioned at its first coded row byte.
#pragma once

#include <cstdint>

namespace wpg {

struct ScanResult {
    uint32_t width;
    uint32_t height;
    uint32_t bitsPerPixel; // as stored; not validated
    int32_t colorCount;    // entries the gathered colormaps cover, 0..256
    uint16_t xResolution;
    uint16_t yResolution;
    uint8_t colormap[256][3]; // red, green, blue
};

// Returns STATUS_OK, STATUS_READ_FAILED (short file header) or
// STATUS_BAD_FORMAT. Writes only the colormap entries that gathered records
// give; callers that read others initialise the result first.
int32_t wpgScanHeader(int32_t file, ScanResult *result, int32_t gather) noexcept;

// The scan's two readers of record data, for the host side's walk of every
// picture, which must gather exactly as the scan does. Both read from the
// current position; false on a short read.
//
// One colormap record from its first data byte: entries from its start index
// on, as far as index 255, and colorCount raised to cover start + count.
bool gatherColormap(int32_t file, ScanResult &result) noexcept;
// The five fields of a bitmap record (after the second form's ten bytes).
bool readBitmapFields(int32_t file, ScanResult &result) noexcept;

} // namespace wpg
