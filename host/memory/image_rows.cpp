/*
 * Converts between the host's image types and the plain buffers and WpgmImage structure of the
 * memory interface. Rows go from packed bits to one byte per pixel and back, with rowBytes giving
 * the buffer size either layout needs; at 24 bits the two layouts are the same. Headers and
 * palettes are copied field by field in both directions. Nothing is kept between calls, and the
 * row functions take the buffers' sizes on trust, so callers must size them first.
 */
#include "image_rows.hpp"

#include "memory_errors.hpp"

#include <algorithm>
#include <cstring>

namespace wpgmemory {

size_t rowBytes(int32_t width, int32_t bitsPerPixel, int32_t layout) noexcept {
    // Zero stands for a negative width, an unusable depth or an unknown layout, but a width of 0
    // gives it too, so it is not proof of an error.
    if (width < 0 || wpghost::packedRowBytes(1, bitsPerPixel) == 0) return 0;
    // Red, green and blue bytes have one layout only.
    if (bitsPerPixel == 24 && (layout == WPGM_ROWS_PACKED || layout == WPGM_ROWS_UNPACKED))
        return wpghost::packedRowBytes(width, bitsPerPixel);
    if (layout == WPGM_ROWS_PACKED) return wpghost::packedRowBytes(width, bitsPerPixel);
    if (layout == WPGM_ROWS_UNPACKED) return static_cast<size_t>(width);
    return 0;
}

void unpackRow(const uint8_t *packed, uint8_t *unpacked, int32_t width, int32_t bitsPerPixel) {
    switch (bitsPerPixel) {
    case 24:
        std::memcpy(unpacked, packed, wpghost::packedRowBytes(width, bitsPerPixel));
        return;
    case 8:
        std::memcpy(unpacked, packed, static_cast<size_t>(width));
        return;
    case 4:
        // Two pixels come from each byte while a full pair remains. At width 5 the loop fills
        // pixels 0 to 3, and the last is taken from the high half of byte 2.
        for (int32_t x = 0; x + 1 < width; x += 2) {
            unpacked[x] = packed[x / 2] >> 4;
            unpacked[x + 1] = packed[x / 2] & 0x0F;
        }
        if (width % 2 != 0) unpacked[width - 1] = packed[width / 2] >> 4;
        return;
    default:
        for (int32_t x = 0; x < width; ++x)
            unpacked[x] = (packed[x / 8] >> (7 - x % 8)) & 1;
        return;
    }
}

void packRow(const uint8_t *unpacked, uint8_t *packed, int32_t width, int32_t bitsPerPixel) {
    const unsigned limit = 1u << bitsPerPixel;
    // The whole row is scanned before anything is written, so a refused row leaves the packed
    // buffer untouched. At 4 bits the limit is 16, so a value of 16 is refused.
    uint8_t widest = 0;
    for (int32_t x = 0; x < width; ++x)
        widest = std::max(widest, unpacked[x]);
    if (widest >= limit)
        throw Failure(WPGM_BAD_ARGUMENT, "pixel value " + std::to_string(widest) +
                                             " does not fit " + std::to_string(bitsPerPixel) +
                                             " bits per pixel");
    if (bitsPerPixel == 8) {
        std::memcpy(packed, unpacked, static_cast<size_t>(width));
        return;
    }
    // setPackedPixel changes only its own bits, so without this the unused bits at the row's end
    // would keep old buffer contents.
    std::memset(packed, 0, wpghost::packedRowBytes(width, bitsPerPixel));
    for (int32_t x = 0; x < width; ++x)
        wpghost::setPackedPixel(packed, x, bitsPerPixel, unpacked[x]);
}

int32_t toColorTable(const std::vector<wpghost::Color> &colors, uint8_t (&table)[256][3]) noexcept {
    // The table has 256 entries; colours beyond that are dropped, and the returned count says how
    // many were written.
    const size_t count = std::min<size_t>(colors.size(), 256);
    for (size_t i = 0; i < count; ++i) {
        table[i][0] = colors[i].red;
        table[i][1] = colors[i].green;
        table[i][2] = colors[i].blue;
    }
    return static_cast<int32_t>(count);
}

void toImage(const wpghost::ImageHeader &header, WpgmImage &image) noexcept {
    // Clearing first leaves the table entries past colorCount as zero, since toColorTable does not
    // touch them.
    std::memset(&image, 0, sizeof image);
    image.width = header.width;
    image.height = header.height;
    image.bitsPerPixel = header.bitsPerPixel;
    image.colorCount = toColorTable(header.palette, image.colors);
    image.xResolution = header.xResolution;
    image.yResolution = header.yResolution;
}

wpghost::ImageHeader toHeader(const WpgmImage &image) {
    // The count bounds the loop over the fixed table below, so it is checked before any colour is
    // read.
    if (image.colorCount < 0 || image.colorCount > 256)
        throw Failure(WPGM_BAD_ARGUMENT,
                      "a palette of " + std::to_string(image.colorCount) + " colours (0 to 256)");
    wpghost::ImageHeader header;
    header.width = image.width;
    header.height = image.height;
    header.bitsPerPixel = image.bitsPerPixel;
    for (int32_t i = 0; i < image.colorCount; ++i)
        header.palette.push_back({image.colors[i][0], image.colors[i][1], image.colors[i][2]});
    header.xResolution = image.xResolution;
    header.yResolution = image.yResolution;
    return header;
}

} // namespace wpgmemory
