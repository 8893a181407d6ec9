// The run-length row decoder of WPG bitmap records, on plain buffers.
//
// A coded row is a sequence of codes (row_codes.hpp): literals, repeats, fills
// and repeat-row codes.
//
// The decoder knows no row boundary in the data other than the row length, and
// it never stores past the buffer it was given: a code running past the row
// keeps advancing the position by its full count while storing only what fits.
// It knows nothing of files; the loader feeds it blocks through a refill hook.
//
// decodeRow runs the dispatch path that activeCodecPath() names
// (codec_path.hpp); every path gives the same rows, statuses and refills.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wpg {

// The coded bytes available now: [next, end). Taking the byte just before
// `end` calls `refill` at once (whether or not another byte is needed), which
// sets the next window, or leaves it empty when the data has ended. An empty
// window therefore always means that the data has ended. A null `refill`
// makes the window the whole of the data.
struct CodedInput {
    const uint8_t *next = nullptr;
    const uint8_t *end = nullptr;
    void (*refill)(CodedInput &input) noexcept = nullptr;
    void *context = nullptr; // the refill hook's own state

    size_t available() const { return static_cast<size_t>(end - next); }
};

// A window over a whole coded stream held in memory, with no refill.
inline CodedInput plainInput(const uint8_t *data, size_t size) {
    CodedInput input;
    input.next = data;
    input.end = data + size;
    return input;
}

// The row being decoded, and what is carried from row to row.
struct RowDecoder {
    // Holds the previous row on entry (repeated rows and the positions a
    // repeat-row code leaves unproduced take their bytes from it) and the
    // decoded row on return, in its first `rowLength` bytes.
    uint8_t *row = nullptr;
    uint32_t rowLength = 0;
    // Bytes of `row` that may be stored. Stores of a code running past the
    // row stop here. Below rowLength, every row is an Overrun that takes no
    // byte and stores nothing.
    uint32_t capacity = 0;
    // Rows still owed by a repeat-row code: each is the row buffer unchanged.
    uint32_t repeatRows = 0;
};

enum class RowStatus {
    Complete, // the row is exactly rowLength bytes, or a repeat-row code completed it
    Overrun,  // the row's last code produced bytes past rowLength (malformed
              // unless it is the image's last row); the row holds what fit
    OutOfData // a byte was needed after the end of the data; the row is partial
};

// Decodes one row from `input` into `decoder.row`. A row of length 0 is
// complete at once and takes no byte.
RowStatus decodeRow(RowDecoder &decoder, CodedInput &input) noexcept;

} // namespace wpg
