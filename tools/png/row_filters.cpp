/*
 * Applies PNG's five row filters and picks one for each row. filterRow writes the filter type and
 * then each byte less its prediction, modulo 256. filterRowByChoice turns a writer's choice into
 * one such call, after a test for a repeated row where the choice asks for it, or tries all five
 * and keeps the smallest signed sum. No state is kept between calls: the caller supplies the
 * previous raw row and output buffers that do not overlap the rows.
 */
#include "png/row_filters.hpp"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace wpgtool {

namespace {

// Ties go to left, then above, then above-left, the order PNG decoders use. For left 10, above 20
// and above-left 12 the estimate is 18, whose distances 8, 2 and 6 pick above.
uint8_t paethPredictor(int left, int above, int aboveLeft) {
    const int estimate = left + above - aboveLeft;
    const int toLeft = std::abs(estimate - left);
    const int toAbove = std::abs(estimate - above);
    const int toAboveLeft = std::abs(estimate - aboveLeft);
    if (toLeft <= toAbove && toLeft <= toAboveLeft) return static_cast<uint8_t>(left);
    if (toAbove <= toAboveLeft) return static_cast<uint8_t>(above);
    return static_cast<uint8_t>(aboveLeft);
}

// The filtered bytes read as signed, summed in magnitude: the smaller, the
// more of them are near zero.
uint64_t signedMagnitude(const uint8_t *bytes, size_t count) {
    uint64_t sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += bytes[i] < 128 ? bytes[i] : 256u - bytes[i];
    return sum;
}

// Whether at least 15 in 16 of the row's bytes equal the byte above.
bool repeatsAbove(const uint8_t *row, const uint8_t *previous, size_t bytes) {
    if (previous == nullptr) return false;
    size_t differ = 0;
    for (size_t i = 0; i < bytes; ++i)
        differ += row[i] != previous[i];
    // Integer division makes rows under 16 bytes match exactly; a row of 100 may differ in 6.
    return differ <= bytes / 16;
}

} // namespace

void filterRow(RowFilter filter, const uint8_t *row, const uint8_t *previous, size_t bytes,
               unsigned bytesPerPixel, uint8_t *out) {
    out[0] = static_cast<uint8_t>(filter);
    uint8_t *filtered = out + 1;
    // A row shorter than the pixel distance has no left neighbours at all, and the copy for Sub
    // must stop at its end.
    const size_t left = bytesPerPixel < bytes ? bytesPerPixel : bytes;
    switch (filter) {
    case RowFilter::None:
        std::memcpy(filtered, row, bytes);
        return;
    case RowFilter::Sub:
        std::memcpy(filtered, row, left);
        for (size_t i = left; i < bytes; ++i)
            filtered[i] = static_cast<uint8_t>(row[i] - row[i - left]);
        return;
    case RowFilter::Up:
        if (previous == nullptr) {
            std::memcpy(filtered, row, bytes);
            return;
        }
        for (size_t i = 0; i < bytes; ++i)
            filtered[i] = static_cast<uint8_t>(row[i] - previous[i]);
        return;
    case RowFilter::Average:
        for (size_t i = 0; i < bytes; ++i) {
            // Summed wider than a byte, so the carry survives: 200 and 100 average to 150, and a
            // byte of 140 goes out as -10, that is 246.
            const unsigned a = i >= left ? row[i - left] : 0;
            const unsigned b = previous != nullptr ? previous[i] : 0;
            filtered[i] = static_cast<uint8_t>(row[i] - (a + b) / 2);
        }
        return;
    case RowFilter::Paeth:
        for (size_t i = 0; i < bytes; ++i) {
            const int a = i >= left ? row[i - left] : 0;
            const int b = previous != nullptr ? previous[i] : 0;
            const int c = i >= left && previous != nullptr ? previous[i - left] : 0;
            filtered[i] = static_cast<uint8_t>(row[i] - paethPredictor(a, b, c));
        }
        return;
    }
}

void filterRowByChoice(FilterChoice choice, const uint8_t *row, const uint8_t *previous,
                       size_t bytes, unsigned bytesPerPixel, uint8_t *out, uint8_t *scratch) {
    switch (choice) {
    case FilterChoice::None:
        return filterRow(RowFilter::None, row, previous, bytes, bytesPerPixel, out);
    case FilterChoice::Sub:
        return filterRow(RowFilter::Sub, row, previous, bytes, bytesPerPixel, out);
    case FilterChoice::Up:
        return filterRow(RowFilter::Up, row, previous, bytes, bytesPerPixel, out);
    case FilterChoice::Paeth:
        return filterRow(RowFilter::Paeth, row, previous, bytes, bytesPerPixel, out);
    case FilterChoice::NoneOrUp:
        return filterRow(repeatsAbove(row, previous, bytes) ? RowFilter::Up : RowFilter::None, row,
                         previous, bytes, bytesPerPixel, out);
    case FilterChoice::SubOrUp:
        return filterRow(repeatsAbove(row, previous, bytes) ? RowFilter::Up : RowFilter::Sub, row,
                         previous, bytes, bytesPerPixel, out);
    case FilterChoice::Adaptive:
        // Only this choice goes on past the switch and touches scratch, which may be null for the
        // others.
        break;
    }
    // Every filter tried; the best so far stays in `out`, the trial in
    // `scratch`, swapped when the trial is better.
    filterRow(RowFilter::None, row, previous, bytes, bytesPerPixel, out);
    uint64_t best = signedMagnitude(out + 1, bytes);
    uint8_t *bestBytes = out;
    uint8_t *trial = scratch;
    for (const RowFilter filter :
         {RowFilter::Sub, RowFilter::Up, RowFilter::Average, RowFilter::Paeth}) {
        filterRow(filter, row, previous, bytes, bytesPerPixel, trial);
        const uint64_t sum = signedMagnitude(trial + 1, bytes);
        // Strictly smaller, so a tie keeps the earlier filter; on the first row Up gives the same
        // bytes as None and cannot win.
        if (sum < best) {
            best = sum;
            std::swap(bestBytes, trial);
        }
    }
    // After an odd number of swaps the winner lies in scratch and has to be copied back.
    if (bestBytes != out) std::memcpy(out, bestBytes, bytes + 1);
}

} // namespace wpgtool
