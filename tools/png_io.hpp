// Reading and writing PNG files with libpng.
#pragma once

#include "wpg_host.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace wpgtool {

// A PNG as encoding sees it: 8-bit RGB pixels, and for a palette PNG its
// indices and palette too, so that they can be kept.
struct PngPicture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgb; // 3 bytes per pixel, rows top first
    bool indexed = false;
    std::vector<uint8_t> indices; // one per pixel, for a palette PNG
    std::vector<wpghost::Color> palette;
    uint32_t xResolution = 96; // dots per inch; 96 when the PNG gives none
    uint32_t yResolution = 96;
    bool alphaReduced = false;      // composited onto white
    bool sixteenBitReduced = false; // channels scaled to 8 bits
};

PngPicture readPng(const std::string &path);

// An indexed PNG at the image's depth, its palette padded with black to every
// index that depth allows; a greyscale PNG when the image has no palette.
void writePng(const wpghost::Image &image, const std::string &path);

// WPG resolutions are dots per inch; PNG's physical pixel size is pixels per
// metre. Rounded to nearest, each way, so that a value survives a round trip.
uint32_t pixelsPerMetre(uint32_t dotsPerInch);
uint32_t dotsPerInch(uint32_t pixelsPerMetre);

} // namespace wpgtool
