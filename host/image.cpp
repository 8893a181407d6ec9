// The host's bitmap: packed rows of 1, 4 or 8 bits per pixel and a palette.
#include "wpg_host.hpp"
#include "wpg_row_length.h"

#include <stdexcept>

namespace wpghost {

size_t packedRowBytes(int32_t width, int32_t bitsPerPixel) noexcept {
    // Zero also serves as the answer for an unusable depth: the Image constructor and the row
    // functions of the memory interface ask for the size of one pixel to test a depth.
    if (width <= 0 || bitsPerPixel <= 0) return 0;
    if (bitsPerPixel == 24) return static_cast<size_t>(width) * 3; // red, green, blue
    return wpgRowLength(static_cast<uint32_t>(width), static_cast<uint32_t>(bitsPerPixel));
}

unsigned packedPixel(const uint8_t *row, int32_t x, int32_t bitsPerPixel) noexcept {
    const auto at = static_cast<size_t>(x);
    switch (bitsPerPixel) {
    case 1:
        // The leftmost pixel is in the highest bit: x = 10 reads byte 1 shifted right by 5.
        return (row[at / 8] >> (7 - at % 8)) & 1u;
    case 4:
        // Even x is the high half of the byte and odd x the low half, so x = 3 is the low half of
        // byte 1.
        return (row[at / 2] >> (at % 2 == 0 ? 4 : 0)) & 0x0Fu;
    default:
        return row[at];
    }
}

void setPackedPixel(uint8_t *row, int32_t x, int32_t bitsPerPixel, unsigned value) noexcept {
    const auto at = static_cast<size_t>(x);
    switch (bitsPerPixel) {
    case 1: {
        const auto bit = static_cast<uint8_t>(0x80u >> (at % 8));
        row[at / 8] =
            static_cast<uint8_t>((value & 1u) != 0 ? row[at / 8] | bit : row[at / 8] & ~bit);
        break;
    }
    case 4: {
        const unsigned shift = at % 2 == 0 ? 4 : 0;
        // Only the target half is cleared, so the neighbour survives: writing 0xC at x = 2 over
        // 0x5A leaves 0xCA.
        const unsigned kept = row[at / 2] & ~(0x0Fu << shift);
        row[at / 2] = static_cast<uint8_t>(kept | ((value & 0x0Fu) << shift));
        break;
    }
    default:
        row[at] = static_cast<uint8_t>(value);
    }
}

Image::Image(int32_t width_, int32_t height_, int32_t bitsPerPixel_) {
    width = width_;
    height = height_;
    bitsPerPixel = bitsPerPixel_;
    // The fields are set first because rowBytes() reads them below. The depth is tested with a
    // width of 1, so an image of width 0 is still accepted.
    if (width < 0 || height < 0 || packedRowBytes(1, bitsPerPixel) == 0)
        throw Error("an image needs a size of at least 0 and 1, 4 or 8 bits per pixel");
    pixels.assign(rowBytes() * static_cast<size_t>(height), 0);
}

size_t ImageHeader::rowBytes() const noexcept {
    return packedRowBytes(width, bitsPerPixel);
}

unsigned Image::pixel(int32_t x, int32_t y) const noexcept {
    return packedPixel(row(y), x, bitsPerPixel);
}

void Image::setPixel(int32_t x, int32_t y, unsigned value) noexcept {
    setPackedPixel(row(y), x, bitsPerPixel, value);
}

Color ImageHeader::colorOf(unsigned value) const noexcept {
    // With a palette, a value past its end gives a default Color and does not fall back to grey.
    if (!palette.empty()) return value < palette.size() ? palette[value] : Color{};
    // Without one, values spread evenly from black to white: at 4 bits top is 15, so 5 becomes 5 *
    // 255 / 15 = 85.
    const unsigned top = (1u << bitsPerPixel) - 1;
    const auto level = static_cast<uint8_t>(value > top ? 255 : value * 255 / top);
    return {level, level, level};
}

} // namespace wpghost
