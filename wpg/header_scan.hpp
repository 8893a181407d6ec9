// The header scan: checks the file header, walks the records from offset 16,
// gathers colormaps when asked, and stops at the first bitmap record with the
// file positioned at its first coded row byte.
#pragma once

#include <cstdint>

namespace wpg {

struct ScanResult {
    uint32_t Width;
    uint32_t Height;
    uint32_t BitsPerPixel; // as stored; not validated
    int32_t ColorCount;    // entries the gathered colormaps cover, 0..256
    uint16_t XResolution;
    uint16_t YResolution;
    uint8_t Colormap[256][3]; // red, green, blue
};

// Returns STATUS_OK, STATUS_READ_FAILED (short file header) or
// STATUS_BAD_FORMAT. Writes only the Colormap entries that gathered records
// give; callers that read others initialise the result first.
int32_t wpgScanHeader(int32_t file, ScanResult *result, int32_t gather) noexcept;

} // namespace wpg
