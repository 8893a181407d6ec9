// Rows as the memory API's callers hold them: packed as in the file, or one
// byte per pixel.
#pragma once

#include "wpg_host.hpp"
#include "wpg_memory.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace wpgmemory {

// Bytes of a row of `width` pixels in `layout`; 0 for a depth or layout
// that does not exist.
size_t rowBytes(int32_t width, int32_t bitsPerPixel, int32_t layout) noexcept;

// One byte per pixel from a packed row of `width` pixels, and back. Packing
// throws a Failure for a value that does not fit the depth.
void unpackRow(const uint8_t *packed, uint8_t *unpacked, int32_t width, int32_t bitsPerPixel);
void packRow(const uint8_t *unpacked, uint8_t *packed, int32_t width, int32_t bitsPerPixel);

// Copies up to 256 colours into a record's table (red, green, blue) and
// gives how many it took.
int32_t toColorTable(const std::vector<wpghost::Color> &colors, uint8_t (&table)[256][3]) noexcept;

// The header's palette and resolution in the API's record, and back.
void toImage(const wpghost::ImageHeader &header, WpgmImage &image) noexcept;
wpghost::ImageHeader toHeader(const WpgmImage &image);

} // namespace wpgmemory
