// The row decoder's body, written once over a word type and instantiated once
// per dispatch path, each in its own source file compiled for that path's
// processor features (see row_decoder_paths.hpp).
//
// Everything here has internal linkage, and only builtins, intrinsics and
// this file's own functions are called: a standard-library template or an
// inline function of another header instantiated here would be compiled with
// this path's instructions and could be the copy the linker keeps for code
// that runs on any processor.
//
// A `Word` policy supplies the 8-byte word of the short-code loop:
//   T                      the word (the low byte first in memory)
//   load(p), store(p, w)   8 bytes at any address
//   broadcast(v)           v in every byte
//   shiftIn(recent, bytes, count)  see shiftIn below
//   runOrLiteral(bytes, repeat)    bytes, or their low byte in every byte
//   storeRunBlocks(out, value, pattern, count)  a run of 16 bytes or more
//   Opcodes, opcodes(p), opcodeAt(o, k)  8 input bytes and the k-th of them
//   kWindows                       whether there is a window-at-once loop; if so:
//   windowsFit(in, end, cursor, row)  whether it may start at `in` (its reads,
//                                  the row's bytes left and those produced)
//   takeWindows(in, end, cursor, recent)  runs it; gives the next code's place
//   windowsPaid(input, output), kWindowRest  whether a run paid; if not, the
//                                  stretches to take one code at a time first
//   singleCodesFit(in, cursor, row), takeSingleCodes(in, end, cursor, recent)
//                                  the loop of short codes one at a time
//                                  (else the word loop's own takeShortCodes)
//   kShortCodeLongest              the longest code either short-code loop takes
#pragma once

#include "codec/row_codes.hpp"
#include "codec/row_decoder.hpp"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace wpg::detail {
namespace {

// While the window holds more than this, any code but a long literal can be
// taken without reaching the window's end, so no refill can fall inside it,
// and a short literal's 8-byte load stays inside the window. A literal is
// taken there only when it ends before the window does.
constexpr size_t kFastMargin = 16;

// Stores for the fast loop, every one exact: nothing is stored past the
// code's last byte, so the positions a repeat-row code leaves unproduced keep
// the previous row's bytes.
//
// Most codes of a photograph produce a few bytes each, and a variable-length
// copy per code would cost more than the decoding. Such a code is stored as
// one 8-byte word ending at its last byte, whose first bytes rewrite, with the
// values they already hold, the bytes just produced; `recent` keeps those
// eight bytes (the oldest in the low byte), so nothing is read back from the
// row. Longer codes go in 16-byte blocks, the last block ending at the code's
// end. The word trick needs the low byte of a word to be its first in memory.
constexpr bool kWordStores = std::endian::native == std::endian::little;
constexpr size_t kWord = 8;
// The longest literal, opcode 0x7F, and the 16-byte blocks that copy it.
constexpr size_t kLongestLiteral = kRunCountMask;
constexpr size_t kLiteralBlocks = 8;

inline size_t smaller(size_t a, size_t b) {
    return a < b ? a : b;
}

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
inline bool takeByte(CodedInput &input, uint8_t &byte) noexcept {
    if (input.next == input.end) return false;
    byte = *input.next++;
    if (input.next == input.end && input.refill != nullptr) input.refill(input);
    return true;
}

// Takes a literal of `count` bytes in pieces bounded by the window, storing
// the first `storable` of them.
inline bool takeLiteral(CodedInput &input, uint8_t *out, size_t count, size_t storable) noexcept {
    while (count > 0) {
        if (input.next == input.end) return false;
        const size_t piece = smaller(count, static_cast<size_t>(input.end - input.next));
        const size_t stored = smaller(piece, storable);
        if (stored != 0) std::memcpy(out, input.next, stored);
        out += stored;
        storable -= stored;
        input.next += piece;
        count -= piece;
        if (input.next == input.end && input.refill != nullptr) input.refill(input);
    }
    return true;
}

// Stores `count` bytes of `value` at `out`, `produced` bytes into the row.
template <typename Word>
void storeRun(uint8_t *out, size_t produced, uint8_t value, size_t count,
              typename Word::T &recent) noexcept {
    if (count == 0) return; // 0x80 0x00 produces nothing
    const typename Word::T pattern = Word::broadcast(value);
    if (count <= kWord) {
        recent = Word::shiftIn(recent, pattern, count);
        if (produced + count >= kWord)
            Word::store(out + count - kWord, recent);
        else
            std::memset(out, value, count);
        return;
    }
    recent = pattern;
    if (count < 2 * kWord) {
        Word::store(out, pattern);
        Word::store(out + count - kWord, pattern);
        return;
    }
    Word::storeRunBlocks(out, value, pattern, count);
}

// Stores `count` bytes (16 or more) of `value` as 16-byte blocks, the last
// one ending at the run's end: the portable form. The block comes from
// memset, which compilers keep in one 16-byte register where there is one
// (built from two words, it became two 8-byte stores a block).
inline void storeRunBlocksFromMemset(uint8_t *out, uint8_t value, size_t count) noexcept {
    uint8_t block[2 * kWord];
    std::memset(block, value, sizeof block);
    for (size_t i = 0; i + sizeof block < count; i += sizeof block)
        std::memcpy(out + i, block, sizeof block);
    std::memcpy(out + count - sizeof block, block, sizeof block);
}

// Stores the `count` literal bytes at `in`; at least 8 bytes may be read there.
template <typename Word>
void storeLiteral(uint8_t *out, size_t produced, const uint8_t *in, size_t count,
                  typename Word::T &recent) noexcept {
    if (count <= kWord) {
        recent = Word::shiftIn(recent, Word::load(in), count);
        if (produced + count >= kWord)
            Word::store(out + count - kWord, recent);
        else
            std::memcpy(out, in, count);
        return;
    }
    recent = Word::load(in + count - kWord);
    if (count < 2 * kWord) {
        Word::store(out, Word::load(in));
        Word::store(out + count - kWord, recent);
        return;
    }
    // 16 to 127 bytes as eight blocks of 16, the k-th at the lesser of 16k
    // and count - 16: every block inside the literal, and no loop whose end
    // mispredicts with every length (long literals between short repeats, as
    // dithered pictures have them, lost a branch a literal there).
    static_assert(kLongestLiteral <= kLiteralBlocks * 2 * kWord);
    const size_t lastBlock = count - 2 * kWord;
    for (size_t k = 0; k < kLiteralBlocks; ++k) {
        const size_t at = smaller(k * 2 * kWord, lastBlock);
        std::memcpy(out + at, in + at, 2 * kWord);
    }
}

// The last eight bytes before `out` in the row, as storeRun keeps them, for
// the fast loop to start from; bytes before the row's start count as zero.
template <typename Word>
typename Word::T recentBytes(const uint8_t *row, const uint8_t *out) noexcept {
    const auto produced = static_cast<size_t>(out - row);
    if (produced >= kWord) return Word::load(out - kWord);
    uint8_t bytes[kWord] = {};
    std::memcpy(bytes + kWord - produced, row, produced);
    return Word::load(bytes);
}

// The input bytes of a code with `count` bytes to produce, the opcode
// included: 2 for a repeat (`repeat` 1), count + 1 for a literal (`repeat` 0).
// Arithmetic, not a select, which the compiler would turn into a branch on the
// code's kind, the branch that mispredicts most in a photograph.
inline size_t inputLength(size_t repeat, size_t count) noexcept {
    return ((count - 1) & (repeat - 1)) + 2;
}

// Stores a short code's `count` bytes (1 to 8): `bytes` are the 8 input
// bytes after its opcode, a literal's own bytes or, when `repeat` is 1, a
// repeat's value in the low byte. Both kinds are stored as one word ending at
// the code's last byte (see storeRun).
template <typename Word>
uint8_t *storeShortCode(uint8_t *out, size_t repeat, size_t count, typename Word::T bytes,
                        typename Word::T &recent) noexcept {
    recent = Word::shiftIn(recent, Word::runOrLiteral(bytes, repeat), count);
    Word::store(out + count - kWord, recent);
    return out + count;
}

// Takes the codes that the rest of the loop would find hardest to predict:
// repeats and literals of 1 to 8 bytes, most of a photograph's codes, while
// the window holds more than kFastMargin + 8 bytes and the row more than 16
// (so that neither two codes nor their loads reach either end).
//
// Decoding is one chain through the opcodes, each opcode's place depending on
// the one before. Two codes are taken per step, the second opcode shifted out
// of the word loaded for the first, so that the chain goes through memory once
// per two codes; the first code must then take at most 7 input bytes (a
// literal of at most 6). Needs 8 bytes produced before `cursor.out`, and stops
// at the first other code, which the caller takes.
template <typename Word>
const uint8_t *takeShortCodes(const uint8_t *in, const uint8_t *end, RowCursor &cursor,
                              typename Word::T &recent) noexcept {
    uint8_t *out = cursor.out;
    size_t left = cursor.left;
    typename Word::T last = recent;
    while (static_cast<size_t>(end - in) > kFastMargin + kWord && left > 2 * kWord) {
        // The low seven bits count a repeat's or a literal's bytes, and are 0
        // for the fill and repeat-row codes, which leave the loop.
        const typename Word::Opcodes word = Word::opcodes(in);
        const size_t first = Word::opcodeAt(word, 0);
        const size_t firstRepeat = first >> kRepeatShift;
        const size_t firstCount = first & kRunCountMask;
        if (firstCount - 1 >= kWord - 2 + 2 * firstRepeat) break;
        const size_t firstLength = inputLength(firstRepeat, firstCount);
        const size_t second = Word::opcodeAt(word, firstLength);
        out = storeShortCode<Word>(out, firstRepeat, firstCount, Word::load(in + 1), last);
        in += firstLength;
        left -= firstCount;

        const size_t secondRepeat = second >> kRepeatShift;
        const size_t secondCount = second & kRunCountMask;
        if (secondCount - 1 >= kWord) break;
        out = storeShortCode<Word>(out, secondRepeat, secondCount, Word::load(in + 1), last);
        in += inputLength(secondRepeat, secondCount);
        left -= secondCount;
    }
    cursor.room -= static_cast<size_t>(out - cursor.out);
    cursor.out = out;
    cursor.left = left;
    recent = last;
    return in;
}

enum class CodeResult { Continue, Done, OutOfData };

// One code taken byte by byte, for the tail of a window where a code may
// straddle a refill.
inline CodeResult decodeCodeCarefully(RowDecoder &decoder, CodedInput &input, RowCursor &cursor,
                                      RowStatus &status) noexcept {
    uint8_t opcode;
    uint8_t operand;
    if (!takeByte(input, opcode)) return CodeResult::OutOfData;
    if (opcode >= kFillOpcode) {
        if (!takeByte(input, operand)) return CodeResult::OutOfData;
        const bool fill = opcode == kFillOpcode;
        const size_t count = fill ? operand : (opcode & kRunCountMask);
        std::memset(cursor.out, fill ? kFillValue : operand, smaller(count, cursor.room));
        if (!cursor.advance(count)) return CodeResult::Continue;
        status = cursor.ending(count);
        return CodeResult::Done;
    }
    if (opcode != kRepeatRowOpcode) {
        const size_t count = opcode;
        if (!takeLiteral(input, cursor.out, count, smaller(count, cursor.room))) {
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

template <typename Word>
RowStatus decodeRowWith(RowDecoder &decoder, CodedInput &input) noexcept {
    using T = typename Word::T;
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
        T recent = recentBytes<Word>(decoder.row, cursor.out); // see storeRun
        size_t lastCount = 0; // bytes of the code taken just before, 0 for none
        // Stretches of short codes still to take one at a time before
        // windows are tried again (see WindowWord::windowsPaid).
        size_t windowRest = 0;
        while (static_cast<size_t>(end - in) > kFastMargin) {
            // A long code (noise, flat areas) passes both short-code loops
            // at this one test of its opcode, a branch that stays predicted
            // through such a stretch; their other conditions cost a long
            // code several branches more and made such rows slower.
            if constexpr (kWordStores) {
                if ((*in & kRunCountMask) - 1u < Word::kShortCodeLongest) {
                    // Both loops only where a short code follows another:
                    // short ones alone between long ones (the ends of flat
                    // areas, text) come in stretches that a loop would leave
                    // at once, and a window step costs its eight stores and
                    // the search for its codes however few codes it takes.
                    if constexpr (Word::kWindows) {
                        if (lastCount - 1 < Word::kShortCodeLongest && windowRest == 0 &&
                            Word::windowsFit(in, end, cursor, decoder.row)) {
                            const uint8_t *const from = in;
                            const uint8_t *const produced = cursor.out;
                            in = Word::takeWindows(in, end, cursor, recent);
                            if (!Word::windowsPaid(static_cast<size_t>(in - from),
                                                   static_cast<size_t>(cursor.out - produced)))
                                windowRest = Word::kWindowRest;
                            lastCount = 0;
                            if (static_cast<size_t>(end - in) <= kFastMargin) break;
                        }
                        if (lastCount - 1 < Word::kShortCodeLongest &&
                            Word::singleCodesFit(in, cursor, decoder.row)) {
                            windowRest -= windowRest != 0;
                            in = Word::takeSingleCodes(in, end, cursor, recent);
                            lastCount = 0;
                            if (static_cast<size_t>(end - in) <= kFastMargin) break;
                        }
                    } else if (lastCount - 1 < kWord && (*in & kRunCountMask) - 1u < kWord &&
                               static_cast<size_t>(cursor.out - decoder.row) >= kWord) {
                        in = takeShortCodes<Word>(in, end, cursor, recent);
                        lastCount = 0;
                        if (static_cast<size_t>(end - in) <= kFastMargin) break;
                    }
                }
            }
            const uint8_t opcode = *in++;
            if (opcode >= kFillOpcode) {
                const bool fill = opcode == kFillOpcode;
                const size_t count = fill ? in[0] : (opcode & kRunCountMask);
                const uint8_t value = fill ? kFillValue : in[0];
                ++in;
                if (count < cursor.left) {
                    if constexpr (kWordStores) {
                        storeRun<Word>(cursor.out, static_cast<size_t>(cursor.out - decoder.row),
                                       value, count, recent);
                    } else {
                        std::memset(cursor.out, value, count);
                    }
                    cursor.advance(count);
                    lastCount = count;
                    continue;
                }
                std::memset(cursor.out, value, smaller(count, cursor.room));
                input.next = in;
                return cursor.ending(count);
            }
            if (opcode != kRepeatRowOpcode) {
                const size_t count = opcode;
                if (count >= static_cast<size_t>(end - in)) {
                    --in; // reaches the window's end: the careful path takes it
                    break;
                }
                if (count < cursor.left) {
                    if constexpr (kWordStores) {
                        storeLiteral<Word>(cursor.out,
                                           static_cast<size_t>(cursor.out - decoder.row), in, count,
                                           recent);
                    } else {
                        std::memcpy(cursor.out, in, count);
                    }
                    in += count;
                    cursor.advance(count);
                    lastCount = count;
                    continue;
                }
                std::memcpy(cursor.out, in, smaller(count, cursor.room));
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

} // namespace
} // namespace wpg::detail
