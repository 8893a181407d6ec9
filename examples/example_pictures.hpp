// The pictures of the example files: pixel values and colours as functions of
// position and index. The generator draws the files from them; tests check
// what a loaded example holds against them.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace examples {

using Rgb = std::array<uint8_t, 3>; // red, green, blue

struct Picture {
    const char *file;
    int32_t width, height, bitsPerPixel;
    uint32_t resolution; // pixels per inch, both ways
    int32_t colourCount;
    unsigned (*pixel)(int32_t x, int32_t y);
    Rgb (*colour)(unsigned index);
};

// Black and white rings around the centre, at 1 bit per pixel.
inline unsigned ringsPixel(int32_t x, int32_t y) {
    const double radius = std::hypot(x - 31.5, y - 31.5);
    return static_cast<int>(radius / 4) % 2 == 0 ? 1 : 0;
}
inline Rgb ringsColour(unsigned index) {
    return index == 0 ? Rgb{0, 0, 0} : Rgb{255, 255, 255};
}

// The sixteen colours of the classic PC palette as bars, with a black
// diagonal, at 4 bits per pixel.
inline unsigned colourBarsPixel(int32_t x, int32_t y) {
    return x / 2 == y ? 0 : static_cast<unsigned>(x / 6);
}
inline Rgb colourBarsColour(unsigned index) {
    constexpr Rgb kClassic[16] = {{0, 0, 0},     {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
                                  {170, 0, 0},   {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
                                  {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
                                  {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255}};
    return kClassic[index % 16];
}

// A smooth sweep through 256 colours, at 8 bits per pixel.
inline unsigned colourSweepPixel(int32_t x, int32_t y) {
    return static_cast<unsigned>((x / 4 + 2 * y) % 256);
}
inline Rgb colourSweepColour(unsigned index) {
    const double angle = index * 2 * std::numbers::pi / 256;
    const auto channel = [angle](double phase) {
        return static_cast<uint8_t>(std::lround(127.5 + 127.5 * std::cos(angle + phase)));
    };
    return {channel(0), channel(2 * std::numbers::pi / 3), channel(4 * std::numbers::pi / 3)};
}

inline constexpr Picture kPictures[] = {
    {"rings-1bpp.wpg", 64, 64, 1, 72, 2, ringsPixel, ringsColour},
    {"colour-bars-4bpp.wpg", 96, 48, 4, 96, 16, colourBarsPixel, colourBarsColour},
    {"colour-sweep-8bpp.wpg", 128, 64, 8, 150, 256, colourSweepPixel, colourSweepColour},
};

} // namespace examples
