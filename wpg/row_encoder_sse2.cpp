// The SSE2 path: sixteen bytes compared at a time, one movemask giving a bit
// per byte, the lowest bit the first in memory. The mask is a machine word:
// 64 positions on x86-64, 32 on a 32-bit build, where 64-bit masks would
// cost a pair of registers and several instructions for every shift and bit
// search. Built with -msse2.
#include "row_encoder_loop.hpp"
#include "row_encoder_paths.hpp"
#include "row_encoder_sse2_lanes.hpp"

namespace wpg::detail {

void encodeRowSse2(const uint8_t *row, uint32_t length, bool complement,
                   const SinkCalls &sink) noexcept {
    encoder_loop::encodeRowWith<encoder_loop::Sse2Lanes>(row, length, complement, sink);
}

} // namespace wpg::detail
