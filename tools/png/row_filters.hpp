// PNG's row filters: each row of the image data is a filter type byte and
// the row's bytes as that filter turns them, each byte less a prediction
// from the byte to its left (a whole pixel back), the byte above, or both.
// Smooth images compress better as these differences.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wpgtool {

enum class RowFilter : uint8_t { None = 0, Sub = 1, Up = 2, Average = 3, Paeth = 4 };

// How a writer picks each row's filter: one filter for every row; per row
// the one whose bytes, read as signed, sum smallest in magnitude (the usual
// heuristic for greyscale and colour images); or None or Sub, but Up for a
// row that (nearly) repeats the row above: it becomes zeros, which a
// run-length coder takes as well as a match a row back.
enum class FilterChoice { None, Sub, Up, Paeth, Adaptive, NoneOrUp, SubOrUp };

// Writes the filter type and `bytes` filtered bytes of `row` into `out`
// (1 + bytes long); `previous` is the row above, or null for the first row
// (which PNG filters against a row of zeros). `bytesPerPixel` is the left
// neighbour's distance: a pixel's bytes, at least 1.
void filterRow(RowFilter filter, const uint8_t *row, const uint8_t *previous, size_t bytes,
               unsigned bytesPerPixel, uint8_t *out);

// Filters `row` as `choice` says into `out` (1 + bytes long), using
// `scratch` (1 + bytes long) for the trials of the adaptive choice.
void filterRowByChoice(FilterChoice choice, const uint8_t *row, const uint8_t *previous,
                       size_t bytes, unsigned bytesPerPixel, uint8_t *out, uint8_t *scratch);

} // namespace wpgtool
