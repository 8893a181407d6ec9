// The AVX2 path: thirty-two bytes compared at a time, so a 32-bit build fills
// its 32-position mask with one comparison and a 64-bit build its 64 with
// two; literal bytes are copied as in the SSE2 path, in VEX form. Built with
// -mavx2.
#include "row_encoder_loop.hpp"
#include "row_encoder_paths.hpp"
#include "row_encoder_sse2_lanes.hpp"

#include <immintrin.h>

namespace wpg::detail {
namespace {

// The bits of p[k] == p[k + 1] for k below 32.
uint32_t equal32(const uint8_t *p) noexcept {
    __m256i a;
    __m256i b;
    std::memcpy(&a, p, sizeof a);
    std::memcpy(&b, p + 1, sizeof b);
    return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, b)));
}

struct Avx2Lanes : encoder_loop::Sse2Lanes {
    static Mask equalNeighbours(const uint8_t *p) noexcept {
        if constexpr (sizeof(Mask) == 4) {
            return equal32(p);
        } else {
            return uint64_t{equal32(p)} | uint64_t{equal32(p + 32)} << 32;
        }
    }
};

} // namespace

void encodeRowAvx2(const uint8_t *row, uint32_t length, bool complement,
                   const SinkCalls &sink) noexcept {
    encoder_loop::encodeRowWith<Avx2Lanes>(row, length, complement, sink);
}

} // namespace wpg::detail
