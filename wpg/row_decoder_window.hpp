// The window-at-once loop of the SSSE3 and AVX2 paths (internal linkage, see
// row_decoder_loop.hpp): the codes of a photograph decoded 16 input bytes at
// a time with byte shuffles, each window's output built by a gather and
// stored as two 16-byte registers.
//
// The word loop follows one chain through the opcodes, each opcode's place
// known only once the one before has been read, some 8 cycles a code. Here
// the input is cut into windows at fixed 16-byte steps, and everything a
// window needs is found from its own bytes, for every place its first code
// could begin (its entry, 0 to 15):
//   1. Every byte is read as if a code began there, giving the place of the
//      next code, g(i) = i + the code's input length, kept as 0x80 | (g(i) -
//      16) once it lies past the window: its entry into the next window, in
//      a form that pshufb reads as "nothing" (see kExited). The bytes the
//      loop does not take (fills, repeat-row codes, literals of 16 bytes or
//      more, repeats of 17 or more) count 0xFF bytes of output, which no path
//      of codes that is taken can reach.
//   2. g composed with itself by pshufb gives g^2, g^4, g^8 (a window holds at
//      most 8 codes, each 2 input bytes or more), and the output bytes of the
//      codes from i to the window's end are summed along the same powers.
//      g^8 is then the window's exit map: the next window's entry for every
//      entry of this one.
// From one window to the next, only the entry goes on: one pshufb of the exit
// map. Everything else of a window can be worked out while the windows before
// it are still being stored.
//   3. From the entry, the starts of its codes (g^k(entry) for k = 0..7) and
//      where each one's output begins (the window's output less what the
//      codes from there on produce). For every output byte, a binary search
//      over those finds its code, and so the input byte it comes from: a
//      literal's bytes in order, a repeat's value again and again.
//   4. The output is gathered from the window's 32 input bytes by pshufb, as
//      two registers ending where the window's output does, the one from its
//      first byte and the one ending at its last: nothing is stored past the
//      last code's end. Bytes before the window's output (when it is shorter
//      than 16) come from the last 16 bytes produced, so every store rewrites
//      only what the row already holds there.
// A window that produces more than the two registers hold stores its codes
// one register each instead (storeCodes), each ending at its code's last byte.
#pragma once

#include "row_decoder_loop.hpp"
#include "row_decoder_sse2_word.hpp"

#include <tmmintrin.h>

namespace wpg {
namespace {

// A window is 16 input bytes: one SSE register of possible opcodes.
constexpr size_t kWindow = 16;
// The codes a window step takes: repeats of 1 to kLongestRepeat bytes and
// literals of 1 to kLongestLiteral. A code that begins in the window then
// ends in the next one at the latest (15 + 1 + 15 < 2 * kWindow), so a step
// reads the window and the next one, and every exit is an entry.
constexpr size_t kLongestRepeat = 16;
constexpr size_t kLongestLiteral = kWindow - 1;
// A window holds at most kWindow / 2 codes (each takes 2 input bytes or
// more), each producing at most kLongestRepeat bytes: the most one window
// produces, 128, which a byte holds.
constexpr size_t kWindowOutput = kWindow / 2 * kLongestRepeat;
static_assert(kWindowOutput < 0xFF, "a window's output and the untaken mark share a byte");
// What a step reads from the window's start: the window and the next one.
constexpr size_t kWindowReach = 2 * kWindow;
// The output one gather builds: two registers.
constexpr size_t kGatherOutput = 2 * kWindow;
// A window's stores start kWindow bytes before its output ends, rewriting
// the bytes produced there, so a step needs that many produced before it.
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
            table.byOpcode[opcode].added[i] = count == 0 || count > kWindow || i < fresh
                                                  ? 0x80
                                                  : static_cast<uint8_t>(repeat ? 0 : i - fresh);
        }
    }
    return table;
}

constexpr CodeShuffles kCodeShuffles = makeCodeShuffles();
static_assert(sizeof kCodeShuffles == 8192);

// The constants of a window step, 16 lanes each.
struct WindowConstants {
    struct Lanes {
        alignas(16) uint8_t byte[16];
    };
    Lanes iota;                         // lane i holds i
    Lanes skipBit0, skipBit1, skipBit2; // lane k is 0x80 where bit b of k is clear
    Lanes every[12];                    // the values of WindowConstant, each in every lane
};

enum WindowConstant : uint8_t {
    kOne,
    kTwo,
    kFour,
    kLastPlace,     // kWindow - 1
    kWidth,         // kWindow
    kLongestLess1,  // kLongestRepeat - 1
    kCountMask,     // kRunCountMask
    kToNextWindow,  // 0x80 - kWindow: a place past the window as an exit
    kSaturateToTop, // 0x70: 16 and more get the top bit
    kTopBit,        // 0x80
    kAllOnes,       // 0xFF
    kWindowConstants
};

constexpr WindowConstants makeWindowConstants() {
    constexpr uint8_t values[kWindowConstants] = {
        1,    2,    4,   kWindow - 1, kWindow, kLongestRepeat - 1, kRunCountMask, 0x80 - kWindow,
        0x70, 0x80, 0xFF};
    WindowConstants table{};
    for (size_t i = 0; i < kWindow; ++i) {
        table.iota.byte[i] = static_cast<uint8_t>(i);
        table.skipBit0.byte[i] = (i & 1) != 0 ? 0 : 0x80;
        table.skipBit1.byte[i] = (i & 2) != 0 ? 0 : 0x80;
        table.skipBit2.byte[i] = (i & 4) != 0 ? 0 : 0x80;
        for (size_t v = 0; v < kWindowConstants; ++v)
            table.every[v].byte[i] = values[v];
    }
    return table;
}

constexpr WindowConstants kWindowConstantTable = makeWindowConstants();

// What a window's bytes say for every entry (step 1 and 2 above).
struct WindowMaps {
    __m128i w0, w1;     // the window and the one after it
    __m128i g1, g2, g4; // the next-code map and its powers
    __m128i exit;       // the next window's entry, for every entry
    __m128i output;     // bytes produced from each place to the window's end
    __m128i literal;    // 0xFF where the code would be a literal
};

struct WindowWord : Sse2Word {
    static constexpr bool kWindows = true;
    static constexpr size_t kShortCodeLongest = kLongestRepeat; // a window step's

    // Whether a window step fits where the loop stands: its reads
    // (kWindowReach) end before the input window's last byte, its output
    // (kGatherOutput at most, more only where checked) ends before the row
    // does, and kWindowHistory bytes are produced. takeWindows checks the
    // same before each further window. Entered only at a short opcode, as a
    // step would take nothing at a long one.
    static bool windowsFit(const uint8_t *in, const uint8_t *end, const RowCursor &cursor,
                           const uint8_t *row) noexcept {
        return static_cast<size_t>(end - in) > kWindowReach && cursor.left > kGatherOutput &&
               static_cast<size_t>(cursor.out - row) >= kWindowHistory &&
               (in[0] & kRunCountMask) - 1u < kLongestRepeat;
    }

    static __m128i load16(const uint8_t *p) noexcept {
        return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    }
    static void store16(uint8_t *p, __m128i bytes) noexcept {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(p), bytes);
    }
    // Constants come from memory, as the operands of the instructions that
    // use them: the compiler, seeing their values, built them in registers
    // instead, four instructions each in every window. The empty asm hides
    // where the table is, and so what it holds.
    static const WindowConstants &constants() noexcept {
        const WindowConstants *table = &kWindowConstantTable;
        __asm__("" : "+r"(table));
        return *table;
    }
    static __m128i lanes(const WindowConstants::Lanes &lanes) noexcept {
        return _mm_load_si128(reinterpret_cast<const __m128i *>(lanes.byte));
    }
    static __m128i bytes(WindowConstant value) noexcept { return lanes(constants().every[value]); }

    // f after itself where f's value is a place in the window, f where it
    // has left it: pshufb gives 0 at an index with its top bit set, and a
    // place reached later is always further on than the one before.
    static __m128i compose(__m128i f, __m128i g) noexcept {
        return _mm_max_epu8(f, _mm_shuffle_epi8(g, f));
    }

    // Steps 1 and 2: the window's maps, from its bytes alone.
    static WindowMaps readWindow(const uint8_t *window) noexcept {
        const __m128i one = bytes(kOne);
        WindowMaps maps;
        maps.w0 = load16(window);
        maps.w1 = load16(window + kWindow);
        const __m128i opcode = maps.w0;
        maps.literal = _mm_cmpgt_epi8(opcode, bytes(kAllOnes));
        const __m128i count = _mm_and_si128(opcode, bytes(kCountMask));
        // Taken: count - 1 below 16 for a repeat, below 15 for a literal
        // (0x80, 0x00 and long codes wrap or reach past).
        const __m128i countLess1 = _mm_sub_epi8(count, one);
        const __m128i longestLess1 =
            _mm_sub_epi8(bytes(kLongestLess1), _mm_and_si128(maps.literal, one));
        const __m128i taken = _mm_cmpeq_epi8(_mm_min_epu8(countLess1, longestLess1), countLess1);
        const __m128i untaken = _mm_cmpeq_epi8(taken, _mm_setzero_si128());
        // Input length: 2 for a repeat, count + 1 for a literal.
        const __m128i length =
            _mm_add_epi8(_mm_min_epu8(count, _mm_or_si128(maps.literal, one)), one);
        // The next place, 0..31 for the codes taken; past the window it
        // becomes 0x80 + its place in the next window, and an untaken code
        // leaves at once (0xFF).
        const __m128i next = _mm_add_epi8(lanes(constants().iota), length);
        const __m128i past = _mm_cmpgt_epi8(next, bytes(kLastPlace));
        maps.g1 =
            _mm_or_si128(_mm_add_epi8(next, _mm_and_si128(past, bytes(kToNextWindow))), untaken);
        const __m128i output1 = _mm_or_si128(count, untaken);
        maps.g2 = compose(maps.g1, maps.g1);
        maps.g4 = compose(maps.g2, maps.g2);
        const __m128i g8 = compose(maps.g4, maps.g4);
        maps.exit = _mm_and_si128(g8, bytes(kLastPlace));
        // Summed with saturation, so that a path through an untaken code
        // stays 0xFF.
        const __m128i output2 = _mm_adds_epu8(output1, _mm_shuffle_epi8(output1, maps.g1));
        const __m128i output4 = _mm_adds_epu8(output2, _mm_shuffle_epi8(output2, maps.g2));
        maps.output = _mm_adds_epu8(output4, _mm_shuffle_epi8(output4, maps.g4));
        return maps;
    }

    // Per code k = 0..7 of the window from one entry (step 3): where its
    // output begins, and how an output byte finds its input byte.
    struct WindowCodes {
        __m128i starts;      // g^k(entry), or 0x80 | x past the window's codes
        __m128i outputStart; // where code k's output begins in the window's
        __m128i from;        // the input byte of output byte j: from[k] + (j & literal[k])
        __m128i literal;
    };

    static WindowCodes codesFrom(const WindowMaps &maps, __m128i entry, __m128i total) noexcept {
        // Lane k takes g, g^2 and g^4 by the bits of k; the lanes that skip
        // one index with their top bit set, which keeps them where they are.
        const __m128i skip0 = lanes(constants().skipBit0);
        const __m128i skip1 = lanes(constants().skipBit1);
        const __m128i skip2 = lanes(constants().skipBit2);
        __m128i starts = _mm_max_epu8(entry, _mm_shuffle_epi8(maps.g1, _mm_or_si128(entry, skip0)));
        starts = _mm_max_epu8(starts, _mm_shuffle_epi8(maps.g2, _mm_or_si128(starts, skip1)));
        starts = _mm_max_epu8(starts, _mm_shuffle_epi8(maps.g4, _mm_or_si128(starts, skip2)));
        WindowCodes codes;
        codes.starts = starts;
        // Past the last code, pshufb gives 0, so its output begins at the
        // window's end, after every output byte.
        codes.outputStart = _mm_sub_epi8(total, _mm_shuffle_epi8(maps.output, starts));
        codes.literal = _mm_shuffle_epi8(maps.literal, starts);
        codes.from = _mm_sub_epi8(_mm_add_epi8(starts, bytes(kOne)),
                                  _mm_and_si128(codes.outputStart, codes.literal));
        return codes;
    }

    // Output bytes j (one lane each, -16..31) of the window's output: those
    // below 0 from `last16`, the others gathered from the window's bytes.
    static __m128i gather(const WindowMaps &maps, const WindowCodes &codes, __m128i j,
                          __m128i last16) noexcept {
        // The last code whose output begins at j or before: bit by bit.
        // Output starts are 0..32, compared as signed bytes with j.
        const __m128i four = bytes(kFour);
        const __m128i two = bytes(kTwo);
        const __m128i one = bytes(kOne);
        __m128i code =
            _mm_andnot_si128(_mm_cmpgt_epi8(_mm_shuffle_epi8(codes.outputStart, four), j), four);
        __m128i candidate = _mm_or_si128(code, two);
        code = _mm_sub_epi8(
            candidate,
            _mm_and_si128(_mm_cmpgt_epi8(_mm_shuffle_epi8(codes.outputStart, candidate), j), two));
        candidate = _mm_or_si128(code, one);
        code = _mm_sub_epi8(
            candidate,
            _mm_and_si128(_mm_cmpgt_epi8(_mm_shuffle_epi8(codes.outputStart, candidate), j), one));
        __m128i from = _mm_add_epi8(_mm_shuffle_epi8(codes.from, code),
                                    _mm_and_si128(j, _mm_shuffle_epi8(codes.literal, code)));
        from = _mm_or_si128(from, _mm_cmpgt_epi8(_mm_setzero_si128(), j)); // none below 0
        // 0..15 from the window, 16..31 from the next one; 0x70 added with
        // saturation sets the top bit of 16 and more.
        const __m128i gathered =
            _mm_or_si128(_mm_shuffle_epi8(maps.w0, _mm_adds_epu8(from, bytes(kSaturateToTop))),
                         _mm_shuffle_epi8(maps.w1, _mm_sub_epi8(from, bytes(kWidth))));
        // Below 0: byte 16 + j of the last 16 produced, an index whose top
        // bit is clear exactly there.
        return _mm_or_si128(gathered, _mm_shuffle_epi8(last16, _mm_xor_si128(j, bytes(kTopBit))));
    }

    // Stores the window's `total` bytes (1 to kGatherOutput) at `out` (step
    // 4): the register of its first 16 bytes, then the one ending at its
    // last byte; both the same when it is shorter than 16.
    static uint8_t *storeGathered(const WindowMaps &maps, __m128i entry, __m128i total,
                                  unsigned count, uint8_t *out, __m128i &last16) noexcept {
        const WindowCodes codes = codesFrom(maps, entry, total);
        const __m128i width = bytes(kWidth);
        const __m128i lastBegins = _mm_sub_epi8(total, width);
        const __m128i firstBegins = _mm_sub_epi8(_mm_min_epu8(total, width), width);
        const __m128i first =
            gather(maps, codes, _mm_add_epi8(lanes(constants().iota), firstBegins), last16);
        const __m128i last =
            gather(maps, codes, _mm_add_epi8(lanes(constants().iota), lastBegins), last16);
        const unsigned firstCount = count < kWindow ? count : kWindow;
        store16(out + firstCount - kWindow, first);
        store16(out + count - kWindow, last);
        last16 = last;
        return out + count;
    }

    // Stores the window's codes one register each, every store ending at its
    // code's last byte (kWindowHistory bytes produced before `out`, the last
    // of them in `last16`), for a window whose output the gather cannot
    // hold. Returns the new end of the row's bytes.
    static uint8_t *storeCodes(const WindowMaps &maps, const WindowCodes &codes, const uint8_t *in,
                               uint8_t *out, __m128i &last16) noexcept {
        // Always eight codes, so that the loop's end is no branch to
        // mispredict: those past the last have opcode 0 (pshufb at their
        // start's top bit), whose shuffles keep the register as it is and
        // produce nothing, and their start is clamped into the window.
        // Starts and opcodes come back from memory, a 16-bit load a code:
        // the vector unit, which the shuffles keep busy, would otherwise take
        // them out a byte at a time (the empty asm keeps the compiler from
        // doing just that).
        const __m128i opcodes = _mm_shuffle_epi8(maps.w0, codes.starts);
        const __m128i starts = _mm_min_epu8(codes.starts, bytes(kLastPlace));
        alignas(16) uint16_t code[kWindow / 2];
        _mm_store_si128(reinterpret_cast<__m128i *>(code), _mm_unpacklo_epi8(starts, opcodes));
        __asm__("" : "+m"(code));
        __m128i produced = last16;
        for (unsigned k = 0; k < kWindow / 2; ++k) {
            const unsigned start = code[k] & 0xFFu;
            const unsigned opcode = code[k] >> 8;
            const CodeShuffle &shuffle = kCodeShuffles.byOpcode[opcode];
            const __m128i operands = load16(in + start + 1);
            produced = _mm_or_si128(
                _mm_shuffle_epi8(produced,
                                 _mm_load_si128(reinterpret_cast<const __m128i *>(shuffle.kept))),
                _mm_shuffle_epi8(operands,
                                 _mm_load_si128(reinterpret_cast<const __m128i *>(shuffle.added))));
            out += opcode & kRunCountMask;
            store16(out - kWindow, produced);
        }
        last16 = produced;
        return out;
    }

    // Takes windows of short codes while they fit (windowsFit: the reads end
    // before the input window's last byte, so no refill falls inside, and
    // the stores before the row's end with at least one byte left, so the
    // row does not end inside), up to the first window whose path reaches an
    // untaken code. Returns the place of the next code; `recent` is the word
    // loop's, updated.
    static const uint8_t *takeWindows(const uint8_t *in, const uint8_t *end, RowCursor &cursor,
                                      T &recent) noexcept {
        uint8_t *out = cursor.out;
        size_t left = cursor.left;
        __m128i last16 = load16(out - kWindowHistory);
        __m128i entry = _mm_setzero_si128(); // in every lane
        while (static_cast<size_t>(end - in) > kWindowReach && left > kGatherOutput) {
            const WindowMaps maps = readWindow(in);
            const __m128i total = _mm_shuffle_epi8(maps.output, entry);
            const unsigned count = static_cast<unsigned>(_mm_cvtsi128_si32(total)) & 0xFFu;
            if (count <= kGatherOutput) {
                out = storeGathered(maps, entry, total, count, out, last16);
            } else if (count <= kWindowOutput && count < left) {
                out = storeCodes(maps, codesFrom(maps, entry, total), in, out, last16);
            } else {
                break;
            }
            left -= count;
            entry = _mm_shuffle_epi8(maps.exit, entry);
            in += kWindow;
        }
        in += static_cast<unsigned>(_mm_cvtsi128_si32(entry)) & 0xFFu;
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
