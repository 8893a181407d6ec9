/*
 * Writes run-length codes from random draws and fills in the pixels they decode to in the same
 * pass, so codes and image agree without a codec being run. For each row, makeShapedRows picks a
 * kind by its share, draws a count from that kind's range and emits the code, until the row is
 * full. One generator, seeded from the depth alone, serves the whole image, so a row's content
 * depends on every draw before it.
 */
#include "shaped_codes.hpp"

#include "random.hpp"
#include "wpg_row_length.h"

#include <algorithm>

namespace bench {
namespace {

// One kind of code: its share of the codes (in thousandths) and the range
// of bytes it produces.
struct CodeKind {
    uint32_t share;
    bool repeat;
    // Both stay within 1 to 127: the count shares its byte with the repeat flag in bit 7, and a
    // count of 0 would be a different code.
    uint32_t shortest, longest;
};

struct CodeMix {
    std::vector<CodeKind> kinds; // shares summing to 1000
};

// The mixes measured on such files, by share of codes; the lengths inside a
// range are spread evenly, which gives each shape its bytes a code.
CodeMix mixFor(Shape shape) {
    switch (shape) {
    case Shape::DitheredPhoto8:
        return {{{240, false, 17, 125},
                 {420, true, 1, 3},
                 {190, true, 4, 16},
                 {120, false, 1, 16},
                 {30, true, 17, 64}}};
    case Shape::DitheredPhoto4:
        return {{{290, false, 1, 3},
                 {410, true, 4, 10},
                 {90, true, 17, 34},
                 {150, false, 4, 16},
                 {40, true, 1, 3},
                 {20, false, 17, 40}}};
    case Shape::DitheredPhoto1:
        return {{{870, false, 70, 125}, {80, true, 2, 16}, {50, true, 17, 126}}};
    }
    return {};
}

const CodeKind &pick(const CodeMix &mix, Random &random) {
    // The shares act as adjoining intervals. For DitheredPhoto8 a draw of 500 is past the first
    // 240, leaves 260, and falls within the next 420: a repeat of 1 to 3 bytes.
    uint32_t draw = random.between(0, 999);
    for (const CodeKind &kind : mix.kinds) {
        if (draw < kind.share) return kind;
        draw -= kind.share;
    }
    return mix.kinds.back();
}

} // namespace

ShapedRows makeShapedRows(Shape shape, uint32_t width, uint32_t height) {
    const uint32_t depth = shape == Shape::DitheredPhoto8   ? 8u
                           : shape == Shape::DitheredPhoto4 ? 4u
                                                            : 1u;
    ShapedRows rows;
    Image &image = rows.image;
    image.width = width;
    image.height = height;
    image.depth = depth;
    image.rowBytes = wpgRowLength(width, depth);
    image.bytes.assign(size_t{image.rowBytes} * height, 0);
    const CodeMix mix = mixFor(shape);
    Random random(0xD17E0000u + depth);
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t *row = image.bytes.data() + size_t{y} * image.rowBytes;
        uint32_t x = 0;
        while (x < image.rowBytes) {
            const CodeKind &kind = pick(mix, random);
            // Clipping to the rest of the row keeps a code from crossing into the next one; x is
            // below rowBytes here, so the count stays at least 1.
            const uint32_t count =
                std::min(random.between(kind.shortest, kind.longest), image.rowBytes - x);
            if (kind.repeat) {
                const auto value = static_cast<uint8_t>(random.next());
                rows.codes.push_back(static_cast<uint8_t>(0x80 | count));
                rows.codes.push_back(value);
                std::fill(row + x, row + x + count, value);
            } else {
                rows.codes.push_back(static_cast<uint8_t>(count));
                for (uint32_t i = 0; i < count; ++i) {
                    const auto value = static_cast<uint8_t>(random.next());
                    rows.codes.push_back(value);
                    row[x + i] = value;
                }
            }
            x += count;
            ++rows.codeCount;
        }
    }
    return rows;
}

} // namespace bench
