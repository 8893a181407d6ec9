// The SSE2 path, built with -msse2: the SSE2 lanes and the loop.
#include "row_encoder_loop.hpp"
#include "row_encoder_paths.hpp"
#include "row_encoder_sse2_lanes.hpp"

namespace wpg::detail {

void encodeRowSse2(const uint8_t *row, uint32_t length, bool complement,
                   const SinkCalls &sink) noexcept {
    encoder_loop::encodeRowWith<Sse2Lanes>(row, length, complement, sink);
}

} // namespace wpg::detail
