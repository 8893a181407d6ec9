// Coded rows made to a mix of codes, for the shapes real files have: a
// dithered photograph at depth 8 is long literals broken by repeats of one
// to three bytes, the same picture at 16 colours is mostly short repeats
// and short literals, at depth 1 it is long literals. Other writers code
// repeats of a single byte too, which an encoder of this project never
// writes, so these rows are made as codes first and the image is what they
// decode to; saving that image codes it this project's way.
#pragma once

#include "images.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bench {

enum class Shape {
    DitheredPhoto8, // 549 k codes at 4000 x 3000, 21.9 bytes a code
    DitheredPhoto4, // 761 k codes, 7.9 bytes a code
    DitheredPhoto1, // 18 k codes, 81 bytes a code
};

struct ShapedRows {
    Image image;                // what the codes decode to
    std::vector<uint8_t> codes; // every row's codes, one row after another
    size_t codeCount = 0;
};

// The same arguments give the same codes.
ShapedRows makeShapedRows(Shape shape, uint32_t width, uint32_t height);

} // namespace bench
