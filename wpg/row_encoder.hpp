// The scan-line encoder: codes one row of bytes with the two codes the writer
// uses, literals of 1 to 125 bytes (opcode 0x01..0x7D, then the bytes) and
// repeats of 2 to 126 bytes (opcode 0x82..0xFE, then the value).
//
// Two equal neighbouring bytes always start a repeat; the bytes in between
// runs are gathered into literals of at most 125. A repeat is capped at 126
// bytes, so a run of 127 becomes a repeat of 126 and a literal of one. When
// `complement` is set, every data byte that is emitted (literal bytes and
// repeat values) is inverted; the runs are still found on the row's own bytes
// and the opcodes are never inverted.
//
// The encoder works on plain buffers and knows nothing of files: codes go to a
// sink, so the saver, fuzzers and benchmarks all drive the same code.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>

namespace wpg {

inline constexpr uint32_t kMaxLiteral = 125;
inline constexpr uint32_t kMaxRepeat = 126;
inline constexpr uint8_t kRepeatFlag = 0x80;

// The most bytes a row of `length` bytes can code to. A repeat never codes to
// more bytes than it covers, and a literal costs one opcode more than its
// bytes; literals are split by repeats (two bytes at least) or by the cap of
// 125. The worst row alternates one literal byte with a repeat of two, where
// 3 bytes become 4.
constexpr uint64_t maxCodedRowLength(uint32_t length) {
    return uint64_t{length} + (uint64_t{length} + 2) / 3 + length / kMaxLiteral;
}

// Receives the codes of a row, in order, as runs of bytes (one whole code
// per call); the sink may cut and store them as it likes.
template <typename Sink>
concept CodeSink = requires(Sink &sink, const uint8_t *bytes, size_t count) {
    sink.append(bytes, count);
};

namespace detail {

// Index of the first r in [from, length - 1) with row[r] == row[r + 1]:
// where the next repeat starts. `length` when there is none.
uint32_t findEqualPair(const uint8_t *row, uint32_t from, uint32_t length) noexcept;

// Index of the first i >= from with row[i] != value, or `length`: where a
// run of `value` ends.
uint32_t findRunEnd(const uint8_t *row, uint32_t from, uint32_t length, uint8_t value) noexcept;

// Copies `count` bytes, each inverted when `complement` is set.
void copyData(uint8_t *out, const uint8_t *in, uint32_t count, bool complement) noexcept;

} // namespace detail

// Codes row[0 .. length) and appends the codes to `sink`. A row of 0 bytes
// gives no codes.
template <CodeSink Sink>
void encodeRow(const uint8_t *row, uint32_t length, bool complement, Sink &sink) noexcept {
    const uint8_t flip = complement ? 0xFF : 0x00;
    uint32_t p = 0;
    while (p < length) {
        // Bytes up to the next equal pair go out as literals of at most 125.
        const uint32_t pair = detail::findEqualPair(row, p, length);
        while (p < pair) {
            const uint32_t count = pair - p < kMaxLiteral ? pair - p : kMaxLiteral;
            uint8_t code[1 + kMaxLiteral];
            code[0] = static_cast<uint8_t>(count);
            detail::copyData(code + 1, row + p, count, complement);
            sink.append(code, size_t{count} + 1);
            p += count;
        }
        if (p == length) break;

        // A run of two or more equal bytes: repeats of at most 126. A single
        // byte left over by the cap has no equal neighbour to pair with and
        // begins the next literal.
        const uint8_t value = row[p];
        const uint32_t end = detail::findRunEnd(row, p + 2, length, value);
        const uint8_t repeatValue = static_cast<uint8_t>(value ^ flip);
        while (end - p >= 2) {
            const uint32_t count = end - p < kMaxRepeat ? end - p : kMaxRepeat;
            const uint8_t code[2] = {static_cast<uint8_t>(kRepeatFlag | count), repeatValue};
            sink.append(code, 2);
            p += count;
        }
    }
}

// A sink over a caller's buffer, which must hold maxCodedRowLength bytes for
// every row coded into it.
struct BufferSink {
    uint8_t *out;
    size_t size = 0; // bytes appended so far

    void append(const uint8_t *bytes, size_t count) noexcept;
};

// Codes one row into `out`, which holds at least maxCodedRowLength(length)
// bytes, and returns the number of bytes written.
size_t encodeRow(const uint8_t *row, uint32_t length, bool complement, uint8_t *out) noexcept;

} // namespace wpg
