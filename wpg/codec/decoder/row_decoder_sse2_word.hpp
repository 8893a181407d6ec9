// The word loop's 8-byte words in the low half of an SSE2 register, for the
// path files built with SSE2 or more (internal linkage, see
// row_decoder_loop.hpp).
#pragma once

#include "codec/word_access.hpp"
#include "row_decoder_loop.hpp"

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

namespace wpg::detail {
namespace {

struct Sse2Word {
    using T = __m128i;
    // The opcodes of two codes: shifted out of one 64-bit load where the
    // machine has 64-bit registers, loaded byte by byte where it has not.
#if defined(__x86_64__)
    using Opcodes = uint64_t;
    static Opcodes opcodes(const uint8_t *p) noexcept {
        return loadWord<Opcodes>(p);
    }
    static size_t opcodeAt(Opcodes word, size_t k) noexcept {
        return static_cast<size_t>(word >> (8 * k)) & 0xFF;
    }
#else
    using Opcodes = const uint8_t *;
    static Opcodes opcodes(const uint8_t *p) noexcept {
        return p;
    }
    static size_t opcodeAt(Opcodes p, size_t k) noexcept {
        return p[k];
    }
#endif
    static constexpr bool kWindows = false;
    static constexpr size_t kShortCodeLongest = kWord; // takeShortCodes's

    static T load(const uint8_t *p) noexcept {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p));
    }
    static void store(uint8_t *p, T word) noexcept {
        _mm_storel_epi64(reinterpret_cast<__m128i *>(p), word);
    }
    static T broadcast(uint8_t value) noexcept {
        return _mm_set1_epi8(static_cast<char>(value));
    }
    // The broadcast register holds the value in all 16 bytes: stored as it
    // is, with no block in memory to read back (the memset block was kept on
    // the stack and loaded again for every store). storeRun calls this for
    // 16 bytes or more only, so the last store starts inside the run.
    static void storeRunBlocks(uint8_t *out, uint8_t, T pattern, size_t count) noexcept {
        for (size_t i = 0; i + sizeof pattern < count; i += sizeof pattern)
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), pattern);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + count - sizeof pattern), pattern);
    }
    // As IntegerWord::shiftIn; a shift by 64 gives 0 here, so count 8 needs
    // no split shift.
    static T shiftIn(T recent, T bytes, size_t count) noexcept {
        const int bits = static_cast<int>(8 * count);
        return _mm_or_si128(_mm_srl_epi64(recent, _mm_cvtsi32_si128(bits)),
                            _mm_sll_epi64(bytes, _mm_cvtsi32_si128(64 - bits)));
    }
    static T runOrLiteral(T bytes, size_t repeat) noexcept {
        const __m128i run = _mm_shufflelo_epi16(_mm_unpacklo_epi8(bytes, bytes), 0);
        const __m128i runMask = _mm_set1_epi32(-static_cast<int>(repeat));
        return _mm_or_si128(_mm_andnot_si128(runMask, bytes), _mm_and_si128(runMask, run));
    }
};

} // namespace
} // namespace wpg::detail
