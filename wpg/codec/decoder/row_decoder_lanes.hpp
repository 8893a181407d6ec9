// Byte-lane operations of the window step over 16 lanes (one window, SSSE3)
// or 32 (two windows side by side, AVX2), for row_decoder_window.hpp. Every
// operation works within 16-byte halves, so the two halves of a 32-lane
// register are two windows that never mix (internal linkage, see
// row_decoder_loop.hpp).
#pragma once

#include <tmmintrin.h>
#if defined(__AVX2__)
#include <immintrin.h>
#endif

#include <cstdint>

namespace wpg::detail {
namespace {

struct Lanes16 {
    using V = __m128i;
    static V load(const uint8_t *p) noexcept {
        return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    }
    // A row of a constant table, 16-byte aligned.
    static V constant(const uint8_t *row) noexcept {
        return _mm_load_si128(reinterpret_cast<const __m128i *>(row));
    }
    static V zero() noexcept { return _mm_setzero_si128(); }
    static V shuffle(V table, V index) noexcept { return _mm_shuffle_epi8(table, index); }
    static V add(V a, V b) noexcept { return _mm_add_epi8(a, b); }
    static V addSaturated(V a, V b) noexcept { return _mm_adds_epu8(a, b); }
    static V sub(V a, V b) noexcept { return _mm_sub_epi8(a, b); }
    static V min(V a, V b) noexcept { return _mm_min_epu8(a, b); }
    static V max(V a, V b) noexcept { return _mm_max_epu8(a, b); }
    static V bitAnd(V a, V b) noexcept { return _mm_and_si128(a, b); }
    static V andNot(V a, V b) noexcept { return _mm_andnot_si128(a, b); } // ~a & b
    static V bitOr(V a, V b) noexcept { return _mm_or_si128(a, b); }
    static V bitXor(V a, V b) noexcept { return _mm_xor_si128(a, b); }
    static V greater(V a, V b) noexcept { return _mm_cmpgt_epi8(a, b); } // signed
    static V equal(V a, V b) noexcept { return _mm_cmpeq_epi8(a, b); }
    // b where the top bit of `mask` is set, a elsewhere.
    static V select(V a, V b, V mask) noexcept {
#if defined(__SSE4_1__)
        return _mm_blendv_epi8(a, b, mask);
#else
        const V where = _mm_cmpgt_epi8(_mm_setzero_si128(), mask);
        return _mm_or_si128(_mm_andnot_si128(where, a), _mm_and_si128(where, b));
#endif
    }
};

#if defined(__AVX2__)
struct Lanes32 {
    using V = __m256i;
    static V load(const uint8_t *p) noexcept {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
    }
    // A row of a constant table, 16-byte aligned, in both halves.
    static V constant(const uint8_t *row) noexcept {
        return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(row)));
    }
    static V zero() noexcept { return _mm256_setzero_si256(); }
    static V shuffle(V table, V index) noexcept { return _mm256_shuffle_epi8(table, index); }
    static V add(V a, V b) noexcept { return _mm256_add_epi8(a, b); }
    static V addSaturated(V a, V b) noexcept { return _mm256_adds_epu8(a, b); }
    static V sub(V a, V b) noexcept { return _mm256_sub_epi8(a, b); }
    static V min(V a, V b) noexcept { return _mm256_min_epu8(a, b); }
    static V max(V a, V b) noexcept { return _mm256_max_epu8(a, b); }
    static V bitAnd(V a, V b) noexcept { return _mm256_and_si256(a, b); }
    static V andNot(V a, V b) noexcept { return _mm256_andnot_si256(a, b); }
    static V bitOr(V a, V b) noexcept { return _mm256_or_si256(a, b); }
    static V bitXor(V a, V b) noexcept { return _mm256_xor_si256(a, b); }
    static V greater(V a, V b) noexcept { return _mm256_cmpgt_epi8(a, b); }
    static V equal(V a, V b) noexcept { return _mm256_cmpeq_epi8(a, b); }
    static V select(V a, V b, V mask) noexcept { return _mm256_blendv_epi8(a, b, mask); }
    static __m128i low(V v) noexcept { return _mm256_castsi256_si128(v); }
    static __m128i high(V v) noexcept { return _mm256_extracti128_si256(v, 1); }
    static V join(__m128i low, __m128i high) noexcept { return _mm256_set_m128i(high, low); }
};
#endif

} // namespace
} // namespace wpg::detail
