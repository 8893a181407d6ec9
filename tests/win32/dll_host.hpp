// A small host of the filter DLL on the kernel layer's DLL: it opens files
// for fltInfo, keeps the rows fltLoad hands over, serves fltSave's
// conversion functions from an image in memory, and releases the palettes.
#pragma once

#include "filter_dll.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace wpgtest {

using Bytes = std::vector<uint8_t>;
using Rgb = std::array<uint8_t, 3>; // red, green, blue

struct HostImage {
    int32_t width = 0, height = 0, bitsPerPixel = 0;
    uint32_t xResolution = 0, yResolution = 0;
    std::vector<Rgb> palette;
    std::vector<Bytes> rows; // packed, no fill bytes, top row first
};

struct Described {
    int32_t status;
    ImageInfo info; // filled with 0xEE before the call
};

struct Loaded {
    int32_t status;
    HostImage image;
};

struct HostOptions {
    uint32_t readBufferSize = 65536;
    int32_t stopAtRow = -1; // load: the row callback answers stopWith at this row
    int32_t stopWith = 1;
    int32_t beginWith = 1; // save: what ConvertBegin answers
};

Described describe(const FilterDll &filter, const std::string &path);
Loaded load(const FilterDll &filter, const std::string &path, const HostOptions &options = {});
// The same for a name passed to the filter as it is: a view's.
Loaded load(const FilterDll &filter, const char *fileName, const HostOptions &options = {});
// Saves the image at its own depth.
int32_t save(const FilterDll &filter, const HostImage &image, const std::string &path,
             const HostOptions &options = {});

} // namespace wpgtest
