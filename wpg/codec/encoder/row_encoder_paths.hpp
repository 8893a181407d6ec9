// The row encoder's loops, each built for its processor features in its own
// source file; detail::encodeRow picks one by activeCodecPath(): the SSE2
// loop for SSE2 and SSSE3, the same loop built for AVX2 and BMI for AVX2. A
// loop the build leaves out is the portable one under that name.
#pragma once

#include "codec/row_encoder.hpp"

namespace wpg::detail {

void encodeRowPortable(const uint8_t *row, uint32_t length, bool complement,
                       const SinkCalls &sink) noexcept;
void encodeRowSse2(const uint8_t *row, uint32_t length, bool complement,
                   const SinkCalls &sink) noexcept;
void encodeRowAvx2(const uint8_t *row, uint32_t length, bool complement,
                   const SinkCalls &sink) noexcept;

} // namespace wpg::detail
