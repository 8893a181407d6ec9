// The window-at-once loop of the SSSE3 and AVX2 paths (internal linkage, see
// row_decoder_loop.hpp): the code boundaries of 16 input bytes found
// together with byte shuffles, then each code stored with one shuffle.
//
// The word loop follows one chain through the opcodes, each opcode's place
// known only once the one before has been read, some 8 cycles a code. Here
// the chain goes once per 16 input bytes instead:
//   1. Every byte of the window is read as if a code began there, giving its
//      input length L (2 for a repeat, the count + 1 for a literal) and the
//      place of the next code, h(i) = i + L(i), or i itself when that place
//      is past the window.
//   2. h composed with itself by pshufb gives h^2, h^4, h^8. A window holds
//      at most 8 codes (each takes 2 bytes or more), so h^8(0) is the start
//      of the window's last code, and adding its length gives the next
//      window: three shuffles on the chain instead of eight loads.
//   3. The starts S[k] = h^k(0) of the codes k = 0..7 come from the same
//      powers; each code's 16-byte store is made from the last 16 bytes
//      produced and the code's own bytes by two shuffles, ending at its last
//      byte.
#pragma once

#include "row_decoder_loop.hpp"
#include "row_decoder_sse2_word.hpp"

#include <tmmintrin.h>

namespace wpg {
namespace {

// A window is 16 input bytes: one SSE register of possible opcodes.
constexpr size_t kWindow = 16;
// The codes a window step takes: repeats and literals of 1 to 16 bytes
// (kShortest..kLongest), each stored as one 16-byte register.
constexpr size_t kLongest = 16;
// A window holds at most kWindow / 2 codes, each producing at most kLongest
// bytes: the most one step stores.
constexpr size_t kWindowOutput = kWindow / 2 * kLongest;
// The input bytes a step may read from the window's start: the window, and
// after an opcode at its last place a literal of kLongest bytes
// (15 + 1 + 16 = 32). The next window starts at most there too.
constexpr size_t kWindowReach = kWindow + kLongest;
// A code's store starts kWindow bytes before its end and rewrites the bytes
// produced there, so a step needs that many produced before it.
constexpr size_t kWindowHistory = kWindow;

// For every opcode of a short code, the two shuffles that make the last 16
// bytes produced once the code is stored: `kept` moves the 16 - count newest
// bytes of the previous register to the front, `added` puts the code's bytes
// behind them: the literal's bytes in order, or the repeat's value (its
// operand's first byte) in every place. 0x80 makes pshufb give 0. Opcode 0
// produces nothing and keeps the register; other opcodes outside the short
// codes are never used. 8 KiB, built at compile time.
struct CodeShuffle {
    alignas(16) uint8_t kept[kWindow];
    alignas(16) uint8_t added[kWindow];
};

struct CodeShuffles {
    CodeShuffle byOpcode[256];
};

constexpr CodeShuffles makeCodeShuffles() {
    CodeShuffles table{};
    for (size_t opcode = 0; opcode < 256; ++opcode) {
        const size_t count = opcode & kRunCountMask;
        const bool repeat = opcode >= 0x80;
        for (size_t i = 0; i < kWindow; ++i) {
            const size_t fresh = kWindow - count; // where the code's bytes begin
            table.byOpcode[opcode].kept[i] =
                i + count < kWindow ? static_cast<uint8_t>(i + count) : 0x80;
            table.byOpcode[opcode].added[i] = count == 0 || count > kLongest || i < fresh
                                                  ? 0x80
                                                  : static_cast<uint8_t>(repeat ? 0 : i - fresh);
        }
    }
    return table;
}

constexpr CodeShuffles kCodeShuffles = makeCodeShuffles();
static_assert(sizeof kCodeShuffles == 8192);

struct WindowWord : Sse2Word {
    static constexpr bool kWindows = true;

    // Whether a window step fits where the loop stands; checked before every
    // step. Entered only at a short opcode, as the step would take nothing
    // at a long one.
    static bool windowsFit(const uint8_t *in, const uint8_t *end, const RowCursor &cursor,
                           const uint8_t *row) noexcept {
        return static_cast<size_t>(end - in) > kWindowReach && cursor.left > kWindowOutput &&
               static_cast<size_t>(cursor.out - row) >= kWindowHistory &&
               (in[0] & kRunCountMask) - 1u < kLongest;
    }

    static __m128i blend(__m128i a, __m128i b, __m128i mask) noexcept {
        return _mm_xor_si128(a, _mm_and_si128(_mm_xor_si128(a, b), mask));
    }

    // Takes whole windows of short codes while they fit (windowsFit: the
    // reads end before the input window does, so no refill falls inside, and
    // the stores before the row's end with at least one byte left, so the row
    // does not end inside), and the short codes of the first window that has
    // another code, up to that code. `recent` is the word loop's, updated.
    static const uint8_t *takeWindows(const uint8_t *in, const uint8_t *end, RowCursor &cursor,
                                      T &recent) noexcept {
        const __m128i iota = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        const __m128i roomAfter = _mm_sub_epi8(_mm_set1_epi8(15), iota); // bytes after place i
        const __m128i zero = _mm_setzero_si128();
        const __m128i two = _mm_set1_epi8(2);
        const __m128i one = _mm_set1_epi8(1);
        const __m128i countMask = _mm_set1_epi8(static_cast<char>(kRunCountMask));
        const __m128i longestButOne = _mm_set1_epi8(static_cast<char>(kLongest - 1));
        const __m128i odd = _mm_setr_epi8(0, -1, 0, -1, 0, -1, 0, -1, 0, -1, 0, -1, 0, -1, 0, -1);
        const __m128i twos = _mm_setr_epi8(0, 0, -1, -1, 0, 0, -1, -1, 0, 0, -1, -1, 0, 0, -1, -1);
        const __m128i fours = _mm_setr_epi8(0, 0, 0, 0, -1, -1, -1, -1, 0, 0, 0, 0, -1, -1, -1, -1);

        uint8_t *out = cursor.out;
        size_t left = cursor.left;
        __m128i last16 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(out - kWindowHistory));
        bool whole = true;
        while (whole && static_cast<size_t>(end - in) > kWindowReach && left > kWindowOutput) {
            const __m128i window = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
            // 1. Input lengths, and the next code's place while in the window.
            const __m128i repeat = _mm_cmpgt_epi8(zero, window);
            const __m128i length = _mm_or_si128(_mm_andnot_si128(repeat, _mm_add_epi8(window, one)),
                                                _mm_and_si128(repeat, two));
            const __m128i inside = _mm_cmpeq_epi8(_mm_min_epu8(length, roomAfter), length);
            const __m128i h1 = _mm_add_epi8(iota, _mm_and_si128(length, inside));
            // 2. Its powers, and the window's last code.
            const __m128i h2 = _mm_shuffle_epi8(h1, h1);
            const __m128i h4 = _mm_shuffle_epi8(h2, h2);
            const __m128i h8 = _mm_shuffle_epi8(h4, h4);
            const __m128i after = _mm_add_epi8(h8, _mm_shuffle_epi8(length, h8));
            // 3. Starts S[k] = h^k(0) for k = 0..7, by the bits of k.
            __m128i starts = _mm_and_si128(_mm_shuffle_epi8(h1, zero), odd);
            starts = blend(starts, _mm_shuffle_epi8(h2, starts), twos);
            starts = blend(starts, _mm_shuffle_epi8(h4, starts), fours);
            const __m128i opcodes = _mm_shuffle_epi8(window, starts);

            // Codes 0..n-1 begin in the window: those before its last code
            // begin before h^8(0), and the last one is there.
            const auto beforeLast = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_cmpgt_epi8(_mm_shuffle_epi8(h8, zero), starts)));
            const unsigned codes =
                static_cast<unsigned>(__builtin_popcount(beforeLast & 0xFFu)) + 1;
            // Of those, the ones this step takes: counts of 1..kLongest.
            const __m128i countLess1 = _mm_sub_epi8(_mm_and_si128(opcodes, countMask), one);
            const auto shortCodes = static_cast<unsigned>(_mm_movemask_epi8(
                _mm_cmpeq_epi8(_mm_min_epu8(countLess1, longestButOne), countLess1)));
            const unsigned all = (1u << codes) - 1;
            unsigned taken = codes;
            if ((shortCodes & all) != all) {
                taken = static_cast<unsigned>(__builtin_ctz(~shortCodes));
                whole = false;
            }

            // Always eight codes, so that the loop's end is no branch to
            // mispredict: those past `taken` get opcode 0, whose shuffles
            // keep the register as it is and produce nothing.
            const __m128i takenLanes =
                _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(taken)), iota);
            alignas(16) uint8_t startAt[kWindow];
            alignas(16) uint8_t opcodeAt[kWindow];
            _mm_store_si128(reinterpret_cast<__m128i *>(startAt), starts);
            _mm_store_si128(reinterpret_cast<__m128i *>(opcodeAt),
                            _mm_and_si128(opcodes, takenLanes));
            for (unsigned k = 0; k < kWindow / 2; ++k) {
                const uint8_t opcode = opcodeAt[k];
                const size_t count = opcode & kRunCountMask;
                const CodeShuffle &shuffle = kCodeShuffles.byOpcode[opcode];
                const __m128i bytes =
                    _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + startAt[k] + 1));
                last16 = _mm_or_si128(
                    _mm_shuffle_epi8(
                        last16, _mm_load_si128(reinterpret_cast<const __m128i *>(shuffle.kept))),
                    _mm_shuffle_epi8(
                        bytes, _mm_load_si128(reinterpret_cast<const __m128i *>(shuffle.added))));
                out += count;
                left -= count;
                _mm_storeu_si128(reinterpret_cast<__m128i *>(out - kWindow), last16);
            }
            in += whole ? static_cast<size_t>(_mm_cvtsi128_si32(after) & 0xFF) : startAt[taken];
        }
        cursor.room -= static_cast<size_t>(out - cursor.out);
        cursor.out = out;
        cursor.left = left;
        recent = _mm_srli_si128(last16, 8);
        return in;
    }
};

} // namespace
} // namespace wpg
