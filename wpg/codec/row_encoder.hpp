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

#include "codec/row_codes.hpp"

#include <concepts>
#include <cstddef>
#include <cstdint>

namespace wpg {

// The most bytes a row of `length` bytes can code to. A repeat never codes to
// more bytes than it covers, and a literal costs one opcode more than its
// bytes; literals are split by repeats (two bytes at least) or by the cap of
// 125. The worst row alternates one literal byte with a repeat of two, where
// 3 bytes become 4.
constexpr uint64_t maxCodedRowLength(uint32_t length) {
    return uint64_t{length} + (uint64_t{length} + 2) / 3 + length / kMaxLiteral;
}

// Receives the codes of a row, in order, as runs of whole codes (one or more
// codes per call, never part of one); the sink may cut and store them as it
// likes.
template <typename Sink>
concept CodeSink = requires(Sink &sink, const uint8_t *bytes, size_t count) {
    sink.append(bytes, count);
};

// A sink that can also lend the free room of its own storage, so that codes
// are stored there directly: room(size) gives the place and sets `size` to the
// bytes that may be written there (scratch beyond what is kept), and
// commit(count) keeps the first `count` of them as appended codes.
template <typename Sink>
concept RoomCodeSink = CodeSink<Sink> && requires(Sink &sink, size_t &size, size_t count) {
    { sink.room(size) } -> std::same_as<uint8_t *>;
    sink.commit(count);
};

namespace detail {

// The sink, behind plain calls.
struct SinkCalls {
    void *sink;
    void (*append)(void *sink, const uint8_t *codes, size_t count) noexcept;
    uint8_t *(*room)(void *sink, size_t &size) noexcept; // null when the sink lends none
    void (*commit)(void *sink, size_t count) noexcept;
};

// The encoder proper. Codes are stored in the sink's room where it lends
// enough, otherwise gathered in a small buffer of the encoder's own and handed
// on a few kilobytes at a time; either way most codes are stored with fixed
// widths and no call.
void encodeRow(const uint8_t *row, uint32_t length, bool complement,
               const SinkCalls &sink) noexcept;

} // namespace detail

// Codes row[0 .. length) and appends the codes to `sink`. A row of 0 bytes
// gives no codes.
template <CodeSink Sink>
void encodeRow(const uint8_t *row, uint32_t length, bool complement, Sink &sink) noexcept {
    detail::SinkCalls calls{&sink,
                            [](void *to, const uint8_t *codes, size_t count) noexcept {
                                static_cast<Sink *>(to)->append(codes, count);
                            },
                            nullptr, nullptr};
    if constexpr (RoomCodeSink<Sink>) {
        calls.room = [](void *to, size_t &size) noexcept {
            return static_cast<Sink *>(to)->room(size);
        };
        calls.commit = [](void *to, size_t count) noexcept {
            static_cast<Sink *>(to)->commit(count);
        };
    }
    detail::encodeRow(row, length, complement, calls);
}

// Codes one row into `out`, which holds at least maxCodedRowLength(length)
// bytes, and returns the number of bytes written.
size_t encodeRow(const uint8_t *row, uint32_t length, bool complement, uint8_t *out) noexcept;

} // namespace wpg
