// Processors without the x86 paths: the SSE2 and AVX2 loops are the portable one
// (processorRuns never reports them, so only a direct call gets here).
#include "row_encoder_paths.hpp"

namespace wpg::detail {

void encodeRowSse2(const uint8_t *row, uint32_t length, bool complement,
                   const SinkCalls &sink) noexcept {
    encodeRowPortable(row, length, complement, sink);
}

void encodeRowAvx2(const uint8_t *row, uint32_t length, bool complement,
                   const SinkCalls &sink) noexcept {
    encodeRowPortable(row, length, complement, sink);
}

} // namespace wpg::detail
