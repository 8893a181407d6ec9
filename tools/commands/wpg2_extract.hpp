// wpgtool extract of a WPG2 bitmap: it has no WPG1 records to copy, so its
// pixels are loaded and written by the filter's saver as a WPG1 file of the
// same pixels and colours. WPG1 holds at most 8 bits a pixel: a 24-bit
// bitmap is refused unless it may be quantized to a palette of 256 colours.
#pragma once

#include "wpg_host.hpp"

#include <string>

namespace wpgtool {

struct Wpg2ExtractResult {
    int32_t bitsPerPixel = 0; // of the file written
    bool quantized = false;
};

// Why `picture` cannot be extracted, before any output is made; empty when
// it can.
std::string wpg2ExtractRefusal(const wpghost::Picture &picture, bool quantize);

// Loads picture `picture` of the listed WPG2 file `source` (one that
// wpg2ExtractRefusal lets through) and saves it as a WPG1 file at `path`.
Wpg2ExtractResult extractWpg2Picture(const wpghost::Filter &filter, const std::string &source,
                                     const wpghost::FileContents &contents, int picture,
                                     const std::string &path);

} // namespace wpgtool
