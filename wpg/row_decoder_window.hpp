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
// The codes a window step takes: repeats and literals of 1 to kLongest
// bytes, each stored as one 16-byte register.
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
    static constexpr size_t kShortCodeLongest = kLongest; // a window step's

    // Whether a window step fits where the loop stands: its reads (the
    // window and the literal bytes after it, kWindowReach) end before the
    // input window does, its stores (kWindowOutput at most) end before the
    // row does with a byte to spare, and kWindowHistory bytes are produced.
    // takeWindows checks the same before each further step. Entered only at
    // a short opcode, as a step would take nothing at a long one.
    static bool windowsFit(const uint8_t *in, const uint8_t *end, const RowCursor &cursor,
                           const uint8_t *row) noexcept {
        return static_cast<size_t>(end - in) > kWindowReach && cursor.left > kWindowOutput &&
               static_cast<size_t>(cursor.out - row) >= kWindowHistory &&
               (in[0] & kRunCountMask) - 1u < kLongest;
    }

    static __m128i blend(__m128i a, __m128i b, __m128i mask) noexcept {
        return _mm_xor_si128(a, _mm_and_si128(_mm_xor_si128(a, b), mask));
    }

    // What a step found in one window: the codes it takes, each as its
    // start in the window and its opcode side by side in a 16-bit word
    // (opcode 0 past the last), and where the next code begins.
    struct Codes {
        __m128i startsAndOpcodes;
        unsigned advance; // from the window's start: 2 to kWindowReach
        bool whole;       // every code that begins in the window is taken
    };

    // Finds the codes of the window at `in`, reading kWindowReach bytes
    // at most.
    static Codes findCodes(const uint8_t *in) noexcept {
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
        // begin before h^8(0), lanes 0..n-2, and the last one is there.
        const auto beforeLast = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpgt_epi8(_mm_shuffle_epi8(h8, zero), starts)));
        const unsigned all = ((beforeLast << 1) | 1) & 0xFFu;
        // Of those, the ones a step takes: counts of 1..kLongest.
        const __m128i countLess1 = _mm_sub_epi8(_mm_and_si128(opcodes, countMask), one);
        const auto shortCodes = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(countLess1, longestButOne), countLess1)));
        Codes codes;
        unsigned taken = static_cast<unsigned>(__builtin_ctz(~all));
        codes.whole = (shortCodes & all) == all;
        if (codes.whole) {
            codes.advance = static_cast<unsigned>(_mm_cvtsi128_si32(after)) & 0xFFu;
        } else {
            taken = static_cast<unsigned>(__builtin_ctz(~shortCodes));
            alignas(16) uint8_t startAt[kWindow];
            _mm_store_si128(reinterpret_cast<__m128i *>(startAt), starts);
            codes.advance = startAt[taken];
        }
        const __m128i takenLanes = _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(taken)), iota);
        codes.startsAndOpcodes = _mm_unpacklo_epi8(starts, _mm_and_si128(opcodes, takenLanes));
        return codes;
    }

    // Stores the codes found in the window at `in`, every store ending at
    // its code's last byte (kWindowHistory bytes produced before `out`, the
    // last of them in `last16`). Returns the new end of the row's bytes.
    static uint8_t *storeCodes(const Codes &codes, const uint8_t *in, uint8_t *out,
                               __m128i &last16) noexcept {
        // Always eight codes, so that the loop's end is no branch to
        // mispredict: those past the last taken have opcode 0, whose
        // shuffles keep the register as it is and produce nothing. Starts
        // and opcodes come back from memory, a 16-bit load a code: the
        // vector unit, which the shuffles keep busy, would otherwise take
        // them out a byte at a time (the empty asm keeps the compiler from
        // doing just that).
        alignas(16) uint16_t code[kWindow / 2];
        _mm_store_si128(reinterpret_cast<__m128i *>(code), codes.startsAndOpcodes);
        __asm__("" : "+m"(code));
        __m128i produced = last16;
        for (unsigned k = 0; k < kWindow / 2; ++k) {
            const unsigned start = code[k] & 0xFFu;
            const unsigned opcode = code[k] >> 8;
            const CodeShuffle &shuffle = kCodeShuffles.byOpcode[opcode];
            const __m128i bytes =
                _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + start + 1));
            produced = _mm_or_si128(
                _mm_shuffle_epi8(produced,
                                 _mm_load_si128(reinterpret_cast<const __m128i *>(shuffle.kept))),
                _mm_shuffle_epi8(bytes,
                                 _mm_load_si128(reinterpret_cast<const __m128i *>(shuffle.added))));
            out += opcode & kRunCountMask;
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out - kWindow), produced);
        }
        last16 = produced;
        return out;
    }

    // Takes whole windows of short codes while they fit (windowsFit: the
    // reads end before the input window does, so no refill falls inside, and
    // the stores before the row's end with at least one byte left, so the row
    // does not end inside), and the short codes of the first window that has
    // another code, up to that code. `recent` is the word loop's, updated.
    //
    // The next window's codes are found before this one's are stored: the
    // chain from one window to the next is then under way while the stores
    // take their time, instead of waiting behind them.
    static const uint8_t *takeWindows(const uint8_t *in, const uint8_t *end, RowCursor &cursor,
                                      T &recent) noexcept {
        uint8_t *out = cursor.out;
        __m128i last16 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(out - kWindowHistory));
        Codes codes = findCodes(in);
        for (;;) {
            const uint8_t *next = in + codes.advance;
            // Room for this window's stores and the next one's.
            const bool more =
                codes.whole && static_cast<size_t>(end - next) > kWindowReach &&
                cursor.left - static_cast<size_t>(out - cursor.out) > 2 * kWindowOutput;
            Codes nextCodes = codes;
            if (more) nextCodes = findCodes(next);
            out = storeCodes(codes, in, out, last16);
            in = next;
            if (!more) break;
            codes = nextCodes;
        }
        const auto produced = static_cast<size_t>(out - cursor.out);
        cursor.room -= produced;
        cursor.left -= produced;
        cursor.out = out;
        recent = _mm_srli_si128(last16, 8);
        return in;
    }
};

} // namespace
} // namespace wpg
