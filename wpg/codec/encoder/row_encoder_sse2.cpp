// The SSE2 path, built with -msse2: the SSE2 lanes and the loop.

// Built only with this path's features: without them the compiler would
// quietly build the same source for a lesser processor.
#if !defined(__SSE2__)
#error "this path is built with -msse2"
#endif

#include "row_encoder_loop.hpp"
#include "row_encoder_paths.hpp"
#include "row_encoder_sse2_lanes.hpp"

namespace wpg::detail {

void encodeRowSse2(const uint8_t *row, uint32_t length, bool complement,
                   const SinkCalls &sink) noexcept {
    encodeRowWith<Sse2Lanes>(row, length, complement, sink);
}

} // namespace wpg::detail
