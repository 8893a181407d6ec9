// PNG files for the tool's tests, written and read with libpng directly.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using Rgb = std::array<uint8_t, 3>;

struct PngContent {
    int width = 0, height = 0;
    int colorType = 0; // PNG_COLOR_TYPE_*
    int bitDepth = 8;
    std::vector<std::vector<uint8_t>> rows; // packed as libpng takes them
    std::vector<Rgb> palette;
    std::vector<uint8_t> paletteAlpha; // tRNS for a palette PNG
    std::optional<uint32_t> pixelsPerMetre;
    bool interlaced = false; // Adam7
};

void writePngFile(const std::string &path, const PngContent &content);

// A large 8-bit PNG written row by row, never held whole: `fill` gives row y
// (width x channels bytes).
void writeGeneratedPng(const std::string &path, int width, int height, int colorType,
                       const std::function<void(int y, std::vector<uint8_t> &row)> &fill);

// The bytes of a PNG whose header says width x height but whose image data
// is a few bytes of nothing: a reader that checks the header refuses it
// before decoding anything.
std::vector<uint8_t> pngHeaderOnly(uint32_t width, uint32_t height, bool interlaced);

// The header of a PNG, as the tests compare it.
struct PngFacts {
    int width = 0, height = 0;
    int colorType = -1;
    int bitDepth = 0;
    size_t paletteSize = 0;
    std::optional<uint32_t> xPixelsPerMetre, yPixelsPerMetre;
};
PngFacts readPngFacts(const std::string &path);

// Every pixel as RGB, whatever the PNG holds (libpng's simplified reader).
std::vector<Rgb> readPngPixels(const std::string &path);

// An RGB PNG of these pixels (row by row).
void writeRgbPng(const std::string &path, int width, int height, const std::vector<Rgb> &pixels,
                 std::optional<uint32_t> pixelsPerMetre = std::nullopt);
