// The bytes a save of an image must produce, built the plainest way: the
// header area, the colormap, the bitmap record with every row coded by a
// literal reading of the row coding rules, and the end record. The benchmarks
// decode these files and compare what the saver writes against them.
#pragma once

#include "images.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace bench {

using Bytes = std::vector<uint8_t>;

inline constexpr uint16_t kResolution = 300;

// The colour table a host hands the saver: 8 leading bytes, then 256 entries
// of blue, green, red, 0. Depth 1 has black first, so rows are not
// complemented and come back from a load as they went in.
std::array<uint8_t, 8 + 1024> colorTableFor(uint32_t depth);
int32_t colorCountFor(uint32_t depth);

// Appends the codes of one row: repeats of up to 126 equal bytes, literals of
// up to 125 bytes between them.
void codeRowPlainly(const uint8_t *row, uint32_t length, Bytes &out);

struct ReferenceFile {
    Bytes bytes;
    size_t codedOffset = 0; // the first coded row byte
    size_t codedSize = 0;
};

ReferenceFile referenceFile(const Image &image);

// Whether the file gives its colours: without a colormap a depth-4 or
// depth-8 file reads as greyscale.
enum class Colormap { Written, None };

// The same file around coded rows made elsewhere, which decode to `image`.
ReferenceFile fileWithCodes(const Image &image, const Bytes &codedRows,
                            Colormap colormap = Colormap::Written);

// The codes in coded rows.
size_t countCodes(const uint8_t *codes, size_t size);

} // namespace bench
