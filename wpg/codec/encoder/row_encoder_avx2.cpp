// The AVX2 path: the SSE2 lanes and loop again, built with -mavx2 -mbmi.
// Wider comparisons measured no faster (the walk over a window's edges takes
// the time, not the comparisons); what the later features give is fewer
// instructions in that walk: BMI's single-instruction clear of the lowest
// set bit for every edge taken, and VEX forms that need no register copies.

// Built only with this path's features: without them the compiler would
// quietly build the same source for a lesser processor.
#if !defined(__AVX2__) || !defined(__BMI__)
#error "this path is built with -mavx2 -mbmi"
#endif

#include "row_encoder_loop.hpp"
#include "row_encoder_paths.hpp"
#include "row_encoder_sse2_lanes.hpp"

namespace wpg::detail {

void encodeRowAvx2(const uint8_t *row, uint32_t length, bool complement,
                   const SinkCalls &sink) noexcept {
    encodeRowWith<Sse2Lanes>(row, length, complement, sink);
}

} // namespace wpg::detail
