#include "row_decoder.hpp"

#include <algorithm>
#include <cstring>

namespace wpg {
namespace {

// The longest code: a literal opcode and its 127 bytes. While the window holds
// more than this, a whole code can be taken without reaching the window's end,
// so no refill can fall inside it.
constexpr size_t kLongestCode = 128;

constexpr uint8_t kFillOpcode = 0x80;
constexpr uint8_t kFillValue = 0xFF;
constexpr uint8_t kRunCountMask = 0x7F;

// Where the row stands. `left` counts the bytes still to produce and is above
// 0 whenever a code starts; `room` counts the bytes that may still be stored
// and is never below `left` then, because the buffer holds at least the row.
// Counting down instead of advancing a position means no sum can wrap.
struct RowCursor {
    uint8_t *out;
    size_t left;
    size_t room;

    // Accounts for a code of `count` bytes whose stores are done. Returns
    // true when it completes the row.
    bool advance(size_t count) {
        if (count < left) {
            out += count;
            left -= count;
            room -= count;
            return false;
        }
        return true;
    }
    RowStatus ending(size_t count) const {
        return count > left ? RowStatus::Overrun : RowStatus::Complete;
    }
};

// Takes one byte; refills the moment the window's last byte is gone.
bool takeByte(CodedInput &input, uint8_t &byte) noexcept {
    if (input.next == input.end) return false;
    byte = *input.next++;
    if (input.next == input.end && input.refill != nullptr) input.refill(input);
    return true;
}

// Takes a literal of `count` bytes in pieces bounded by the window, storing
// the first `storable` of them.
bool takeLiteral(CodedInput &input, uint8_t *out, size_t count, size_t storable) noexcept {
    while (count > 0) {
        if (input.next == input.end) return false;
        const size_t piece = std::min(count, input.available());
        const size_t stored = std::min(piece, storable);
        if (stored != 0) std::memcpy(out, input.next, stored);
        out += stored;
        storable -= stored;
        input.next += piece;
        count -= piece;
        if (input.next == input.end && input.refill != nullptr) input.refill(input);
    }
    return true;
}

enum class CodeResult { Continue, Done, OutOfData };

// One code taken byte by byte, for the tail of a window where a code may
// straddle a refill.
CodeResult decodeCodeCarefully(RowDecoder &decoder, CodedInput &input, RowCursor &cursor,
                               RowStatus &status) noexcept {
    uint8_t opcode;
    uint8_t operand;
    if (!takeByte(input, opcode)) return CodeResult::OutOfData;
    if (opcode >= kFillOpcode) {
        if (!takeByte(input, operand)) return CodeResult::OutOfData;
        const bool fill = opcode == kFillOpcode;
        const size_t count = fill ? operand : (opcode & kRunCountMask);
        std::memset(cursor.out, fill ? kFillValue : operand, std::min(count, cursor.room));
        if (!cursor.advance(count)) return CodeResult::Continue;
        status = cursor.ending(count);
        return CodeResult::Done;
    }
    if (opcode != 0) {
        const size_t count = opcode;
        if (!takeLiteral(input, cursor.out, count, std::min(count, cursor.room))) {
            return CodeResult::OutOfData;
        }
        if (!cursor.advance(count)) return CodeResult::Continue;
        status = cursor.ending(count);
        return CodeResult::Done;
    }
    if (!takeByte(input, operand)) return CodeResult::OutOfData;
    if (operand == 0) return CodeResult::Continue;
    decoder.repeatRows = operand - 1u;
    status = RowStatus::Complete;
    return CodeResult::Done;
}

} // namespace

RowStatus decodeRow(RowDecoder &decoder, CodedInput &input) noexcept {
    if (decoder.rowLength == 0) return RowStatus::Complete;
    if (decoder.repeatRows > 0) {
        --decoder.repeatRows;
        return RowStatus::Complete;
    }
    // A buffer that cannot hold the row would break the cursor's bound.
    if (decoder.capacity < decoder.rowLength) return RowStatus::Overrun;
    RowCursor cursor{decoder.row, decoder.rowLength, decoder.capacity};
    for (;;) {
        // The fast loop: whole codes straight from the window, with no refill
        // to watch for and, inside the row, no bound to check.
        const uint8_t *in = input.next;
        const uint8_t *const end = input.end;
        while (static_cast<size_t>(end - in) > kLongestCode) {
            const uint8_t opcode = *in++;
            if (opcode >= kFillOpcode) {
                const bool fill = opcode == kFillOpcode;
                const size_t count = fill ? in[0] : (opcode & kRunCountMask);
                const uint8_t value = fill ? kFillValue : in[0];
                ++in;
                if (count < cursor.left) {
                    std::memset(cursor.out, value, count);
                    cursor.advance(count);
                    continue;
                }
                std::memset(cursor.out, value, std::min(count, cursor.room));
                input.next = in;
                return cursor.ending(count);
            }
            if (opcode != 0) {
                const size_t count = opcode;
                if (count < cursor.left) {
                    std::memcpy(cursor.out, in, count);
                    in += count;
                    cursor.advance(count);
                    continue;
                }
                std::memcpy(cursor.out, in, std::min(count, cursor.room));
                input.next = in + count;
                return cursor.ending(count);
            }
            const uint8_t rows = *in++;
            if (rows == 0) continue;
            decoder.repeatRows = rows - 1u;
            input.next = in;
            return RowStatus::Complete;
        }
        input.next = in;

        RowStatus status = RowStatus::Complete;
        switch (decodeCodeCarefully(decoder, input, cursor, status)) {
        case CodeResult::Continue:
            break;
        case CodeResult::Done:
            return status;
        case CodeResult::OutOfData:
            return RowStatus::OutOfData;
        }
    }
}

} // namespace wpg
