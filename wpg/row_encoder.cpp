#include "row_encoder.hpp"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace wpg {
namespace {

// Runs are found a machine word at a time where the byte order lets the
// lowest set bit name the first byte in memory; elsewhere byte by byte.
using Word = uintptr_t;
constexpr uint32_t kWordBytes = sizeof(Word);
constexpr Word kLowBits = ~Word{0} / 0xFF; // 0x01 in every byte
constexpr Word kHighBits = kLowBits << 7;  // 0x80 in every byte
constexpr bool kWordScan = std::endian::native == std::endian::little;

Word loadWord(const uint8_t *p) noexcept {
    Word word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// Position of the first byte in memory that is nonzero; `word` is not zero.
uint32_t firstNonzeroByte(Word word) noexcept {
    return static_cast<uint32_t>(std::countr_zero(word)) / 8;
}

// Marks the zero bytes of `word` with their high bit. A borrow can mark a
// byte above a zero one too, never one below, so the lowest mark is exact.
Word zeroBytes(Word word) noexcept {
    return (word - kLowBits) & ~word & kHighBits;
}

#if defined(__SSE2__)
// Sixteen bytes at a time where the target has SSE2 (every x86-64): one
// comparison gives a bit per byte, the lowest set bit the first in memory.
__m128i load16(const uint8_t *p) noexcept {
    __m128i v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

uint32_t equalNeighbours16(const uint8_t *p) noexcept {
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(load16(p), load16(p + 1))));
}
#endif

} // namespace

namespace detail {

uint32_t findEqualPair(const uint8_t *row, uint32_t from, uint32_t length) noexcept {
    uint32_t r = from;
#if defined(__SSE2__)
    // Each step compares row[r + k] with row[r + k + 1] for k below 32, and so
    // reads up to row[r + 32].
    while (length - r > 32) {
        const uint32_t pairs = equalNeighbours16(row + r) | (equalNeighbours16(row + r + 16) << 16);
        if (pairs != 0) return r + static_cast<uint32_t>(std::countr_zero(pairs));
        r += 32;
    }
#endif
    if constexpr (kWordScan) {
        // Byte k of the difference is zero where row[r + k] == row[r + k + 1].
        while (length - r > kWordBytes) {
            const Word zeros = zeroBytes(loadWord(row + r) ^ loadWord(row + r + 1));
            if (zeros != 0) return r + firstNonzeroByte(zeros);
            r += kWordBytes;
        }
    }
    for (; length - r > 1; ++r) {
        if (row[r] == row[r + 1]) return r;
    }
    return length;
}

uint32_t findRunEnd(const uint8_t *row, uint32_t from, uint32_t length, uint8_t value) noexcept {
    uint32_t i = from;
#if defined(__SSE2__)
    const __m128i pattern16 = _mm_set1_epi8(static_cast<char>(value));
    while (length - i >= 16) {
        const auto same =
            static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(load16(row + i), pattern16)));
        if (same != 0xFFFF) return i + static_cast<uint32_t>(std::countr_zero(~same));
        i += 16;
    }
#endif
    if constexpr (kWordScan) {
        const Word pattern = kLowBits * value;
        while (length - i >= kWordBytes) {
            const Word differences = loadWord(row + i) ^ pattern;
            if (differences != 0) return i + firstNonzeroByte(differences);
            i += kWordBytes;
        }
    }
    for (; i < length; ++i) {
        if (row[i] != value) return i;
    }
    return length;
}

void copyData(uint8_t *out, const uint8_t *in, uint32_t count, bool complement) noexcept {
    if (!complement) {
#if defined(__SSE2__)
        // Literals are mostly long: whole blocks of sixteen, the last one
        // ending exactly at the end, so that nothing is read or stored past it.
        if (count >= 16) {
            for (uint32_t i = 0; i + 16 < count; i += 16)
                std::memcpy(out + i, in + i, 16);
            std::memcpy(out + count - 16, in + count - 16, 16);
            return;
        }
#endif
        std::memcpy(out, in, count);
        return;
    }
    for (uint32_t i = 0; i < count; ++i)
        out[i] = static_cast<uint8_t>(~in[i]);
}

} // namespace detail

void BufferSink::append(const uint8_t *bytes, size_t count) noexcept {
    std::memcpy(out + size, bytes, count);
    size += count;
}

size_t encodeRow(const uint8_t *row, uint32_t length, bool complement, uint8_t *out) noexcept {
    BufferSink sink{out};
    encodeRow(row, length, complement, sink);
    return sink.size;
}

} // namespace wpg
