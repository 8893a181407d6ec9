// The pictures of a WPG record stream: the walk of its records and colours
// on a handle from krnOpen, and the byte ranges of a picture's view.
#pragma once

#include "wpg_host.hpp"

namespace wpghost {

// Reads from the handle's start to the end record, or to where the records
// stop making sense; never throws for anything in the bytes.
FileContents walkPictures(int32_t file);

std::string unsupportedDepthReason(int32_t bitsPerPixel);

} // namespace wpghost
