#include "row_encoder.hpp"

#include <bit>
#include <cstring>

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

} // namespace

namespace detail {

uint32_t findEqualPair(const uint8_t *row, uint32_t from, uint32_t length) noexcept {
    uint32_t r = from;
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
