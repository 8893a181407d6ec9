// How much memory one conversion takes that grows with its image, worked
// out from the image's header before anything of that size is allocated:
// the tool's own buffers and the working memory of libpng, zlib and the
// filter beneath them. A conversion takes this as its share of the memory
// budget (see memory_budget.hpp).
#pragma once

#include "png/png_io.hpp"
#include "wpg_host.hpp"

#include <cstdint>
#include <string>

namespace wpgtool {

// PNG to WPG: reading the PNG (an interlaced one held whole), the colour
// survey's and the indexed rows, dithering, and the filter's coding.
uint64_t encodingMemory(const PngReader &png);
// WPG to PNG: the filter's decoding and the PNG's writing, a row at a time,
// its compression on `threads` threads (a few segments each).
uint64_t decodingMemory(const wpghost::FileInfo &info, unsigned threads);

// The image as the budget's refusal names it.
std::string encodingWhat(const PngHeader &png);
std::string decodingWhat(const wpghost::FileInfo &info);

} // namespace wpgtool
