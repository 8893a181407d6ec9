// PNG files for the tool's tests, written and read with libpng directly.
#pragma once

#include <array>
#include <cstdint>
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
};

void writePngFile(const std::string &path, const PngContent &content);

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
