// The SSE2 lanes of the row encoder's loop: sixteen bytes compared at a
// time, one movemask giving a bit per byte, the lowest bit the first in
// memory. The mask is a machine word: 64 positions on x86-64, 32 on a 32-bit
// build, where 64-bit masks would cost a pair of registers and several
// instructions for every shift and bit search.
//
// Included by each path's source file that runs them, built with that path's
// features; internal linkage, so that every build of the loop stays its own.
#pragma once

#include "codec/word_access.hpp"

#include <emmintrin.h>

#include <cstdint>
#include <type_traits>

namespace wpg::detail {
namespace {

__m128i load16(const uint8_t *p) noexcept {
    return loadWord<__m128i>(p);
}

struct Sse2Lanes {
    using Mask = std::conditional_t<sizeof(void *) >= 8, uint64_t, uint32_t>;

    // The bits of p[k] == p[k + 1] for k below 16.
    static uint32_t equal16(const uint8_t *p) noexcept {
        return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(load16(p), load16(p + 1))));
    }

    static Mask equalNeighbours(const uint8_t *p) noexcept {
        if constexpr (sizeof(Mask) == 4) {
            return equal16(p) | equal16(p + 16) << 16;
        } else {
            const __m128i a = _mm_cmpeq_epi8(load16(p), load16(p + 1));
            const __m128i b = _mm_cmpeq_epi8(load16(p + 16), load16(p + 17));
            const __m128i c = _mm_cmpeq_epi8(load16(p + 32), load16(p + 33));
            const __m128i d = _mm_cmpeq_epi8(load16(p + 48), load16(p + 49));
            // Noise has no equal neighbours at all: one test passes over it.
            if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) == 0)
                return 0;
            const auto bits = [](__m128i v) {
                return uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(v))};
            };
            return bits(a) | bits(b) << 16 | bits(c) << 32 | bits(d) << 48;
        }
    }

    template <bool kInvert>
    static void copy16(uint8_t *out, const uint8_t *in) noexcept {
        __m128i bytes = load16(in);
        if constexpr (kInvert) bytes = _mm_xor_si128(bytes, _mm_set1_epi32(-1));
        storeWord(out, bytes);
    }
};

} // namespace
} // namespace wpg::detail
