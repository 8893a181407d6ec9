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
//      a form that pshufb reads as "nothing". A code the loop does not take
//      (fills, repeat-row codes, repeats of 17 or more, literals of 17 or
//      more or reaching past the next window) stops the path where it
//      begins, g(i) = 0xC0 | i, and produces nothing.
//   2. g composed with itself by pshufb gives g^2, g^4, g^8 (a window holds at
//      most 8 codes, each 2 input bytes or more), and the output bytes of the
//      codes from i to the window's end are summed along the same powers.
//      g^8 is then the window's exit map: the next window's entry for every
//      entry of this one, or the place where its codes stop.
// From one window to the next, only the entry goes on: one pshufb of the exit
// map. Everything else of a window can be worked out while the windows before
// it are still being stored.
//   3. From the entry, the starts of its codes (g^k(entry) for k = 0..7) and
//      where each one's output begins (the window's output less what the
//      codes from there on produce). For every output byte, a binary search
//      over those finds its code, and so the input byte it comes from: a
//      literal's bytes in order, a repeat's value again and again.
//   4. The output is gathered from the window's 32 input bytes by pshufb, as
//      two registers, the one from its first byte and the one ending at its
//      last (both ending there when it is shorter than 16): nothing is stored
//      past the last code's end. Bytes before the window's output come from
//      the last 16 bytes produced, so every store rewrites only what the row
//      already holds there.
// A window that produces more than the two registers hold stores its codes
// one register each instead (storeCodes), each ending at its code's last byte.
// The AVX2 path takes two windows at once, one in each half of its 32-byte
// registers (takeWindowPair).
//
// Top down: the sizes and the state a run keeps, the policy the word loop
// calls (WindowWord) and its run, the window steps, then the tables they read
// and steps 1 to 4.
#pragma once

#include "row_decoder_lanes.hpp"
#include "row_decoder_loop.hpp"
#include "row_decoder_sse2_word.hpp"

namespace wpg::detail {
namespace {

// A window is 16 input bytes: one SSE register of possible opcodes.
constexpr size_t kWindow = 16;
// The codes a window step takes: repeats and literals of 1 to kLongestCode
// bytes, the literals only where they end before the window after the next
// one begins. Every code taken then ends in the next window, so a step reads
// the window and the next one, and every exit is an entry.
constexpr size_t kLongestCode = 16;
// The longest repeat the loop of codes one at a time stores as it does a
// short code (runSingleCodes): two registers cover it.
constexpr size_t kLongestSingleRepeat = 2 * kLongestCode;
// A window holds at most kWindow / 2 codes (each takes 2 input bytes or
// more), each producing at most kLongestCode bytes: the most one window
// produces, 128, which a byte holds.
constexpr size_t kWindowOutput = kWindow / 2 * kLongestCode;
static_assert(kWindowOutput <= 0xFF);
// What a step reads from the window's start: the window and the next one.
constexpr size_t kWindowReach = 2 * kWindow;
// The output one gather builds: two registers.
constexpr size_t kGatherOutput = 2 * kWindow;
// A window's stores start kWindow bytes before its output ends, rewriting
// the bytes produced there, so a step needs that many produced before it.
constexpr size_t kWindowHistory = kWindow;

// The constants a window step names, each held in every lane of a register
// by the table further down (WindowConstants).
enum WindowConstant : uint8_t {
    kOne,
    kTwo,
    kFour,
    kLastPlace,     // kWindow - 1
    kWidth,         // kWindow
    kLongestLess1,  // kLongestCode - 1
    kCountMask,     // kRunCountMask
    kToNextWindow,  // 0x80 - kWindow: a place past the window as an exit
    kSaturateToTop, // 0x70: 16 and more get the top bit
    kTopBit,        // 0x80
    kAllOnes,       // 0xFF
    kWindowConstants
};

// Where a run of windows stands: the next window's entry in every lane, and
// the row's bytes.
struct WindowRun {
    __m128i entry;
    __m128i last16; // the last 16 bytes produced
    uint8_t *out;
    size_t left; // bytes still to produce in the row
};

// Where a run of codes one at a time (runSingleCodes) ends.
struct SingleCodeRunEnd {
    const uint8_t *in;
    uint8_t *out;
    __m128i last16; // the last 16 bytes produced
};

// What a window's bytes say for every entry (step 1 and 2 above).
template <typename L>
struct WindowMaps {
    using V = typename L::V;
    V w0, w1;     // the window and the one after it
    V g1, g2, g4; // the next-code map and its powers
    V reach;      // for every entry: 0x80 | the next window's entry, or 0xC0 | where it stops
    V exit;       // the next window's entry, for every entry that does not stop
    V output;     // bytes produced from each place to the window's end
    V literal;    // 0xFF where the code would be a literal
    V opcodes;    // the window's opcodes where taken, 0 where not
};

// Per code k = 0..7 of a window from one entry (step 3): where its output
// begins, and how an output byte finds its input byte.
template <typename L>
struct WindowCodes {
    using V = typename L::V;
    V starts;      // g^k(entry), or 0x80 | x past the window's codes
    V outputStart; // where code k's output begins in the window's
    V from;        // output byte j comes from input byte from[k] + (j & literal[k])
    V literal;
};

// The steps of a window run, defined below in the order the run takes them,
// after the policy that starts it.
template <typename L>
typename L::V every(WindowConstant value) noexcept;
template <typename L>
[[gnu::always_inline]] inline WindowMaps<L> readWindow(const uint8_t *window) noexcept;
#if defined(__AVX2__)
[[gnu::always_inline]] inline size_t takeWindowPair(const uint8_t *in, WindowRun &run) noexcept;
#endif
[[gnu::always_inline]] inline bool takeWindow(const WindowMaps<Lanes16> &maps, const uint8_t *in,
                                              WindowRun &run) noexcept;
inline unsigned lowWord(__m128i v) noexcept;
inline unsigned outputAndReach(__m128i total, __m128i reach) noexcept;
template <typename L>
[[gnu::always_inline]] inline WindowCodes<L>
codesFrom(const WindowMaps<L> &maps, typename L::V entry, typename L::V total) noexcept;
template <typename L>
[[gnu::always_inline]] inline typename L::V
gather(const WindowMaps<L> &maps, const WindowCodes<L> &codes, typename L::V j) noexcept;
template <typename L>
typename L::V firstBegins(typename L::V total) noexcept;
template <typename L>
typename L::V lastBegins(typename L::V total) noexcept;
[[gnu::always_inline]] inline uint8_t *storeWindow(__m128i first, __m128i last, __m128i lastJ,
                                                   unsigned count, uint8_t *out,
                                                   __m128i &last16) noexcept;
inline uint8_t *storeCodes(const WindowMaps<Lanes16> &maps, const WindowCodes<Lanes16> &codes,
                           const uint8_t *in, uint8_t *out, __m128i &last16) noexcept;
[[gnu::noinline]] SingleCodeRunEnd runSingleCodes(const uint8_t *in, const uint8_t *end,
                                                  uint8_t *out, size_t left) noexcept;

// The policy of the SSSE3 and AVX2 paths (see row_decoder_loop.hpp): the SSE2
// word loop, and the window run that it hands stretches of short codes to.
struct WindowWord : Sse2Word {
    static constexpr bool kWindows = true;
    static constexpr size_t kShortCodeLongest = kLongestCode; // a window step's

    // Whether a window step may be tried where the loop stands: its reads
    // (kWindowReach) end before the input window's last byte, the row has
    // more than a window's worth of bytes left (each window's output is
    // checked against it), and kWindowHistory bytes are produced.
    // takeWindows checks the reads before each further window. Entered only
    // at a short opcode followed by another (whose place, at most 17 bytes
    // on, lies inside those reads).
    static bool windowsFit(const uint8_t *in, const uint8_t *end, const RowCursor &cursor,
                           const uint8_t *row) noexcept {
        return static_cast<size_t>(end - in) > kWindowReach && cursor.left > kWindow &&
               static_cast<size_t>(cursor.out - row) >= kWindowHistory && isShort(in[0]) &&
               isShort(in[inputLength(in[0] >> kRepeatShift, in[0] & kRunCountMask)]);
    }

    // A repeat or literal of 1 to kLongestCode bytes. Both the code at the
    // loop's place and the one after it must be: where a short code stands
    // alone between long ones (the edges of flat areas), a run of windows
    // would take one code and cost more than the word loop.
    static bool isShort(uint8_t opcode) noexcept {
        return (opcode & kRunCountMask) - 1u < kLongestCode;
    }

    // Takes windows of short codes while they fit (windowsFit: the reads end
    // before the input window's last byte, so no refill falls inside, and
    // the stores before the row's end with at least one byte left, so the
    // row does not end inside), up to the first window whose codes reach an
    // untaken one. Returns the place of the next code; `recent` is the word
    // loop's, updated.
    static const uint8_t *takeWindows(const uint8_t *in, const uint8_t *end, RowCursor &cursor,
                                      T &recent) noexcept {
        const WindowRunEnd run = runWindows(in, end, cursor.out, cursor.left);
        const auto produced = static_cast<size_t>(run.out - cursor.out);
        cursor.room -= produced;
        cursor.left -= produced;
        cursor.out = run.out;
        recent = run.recent;
        return run.in;
    }

    // Whether a run of windows that took `input` bytes and produced
    // `output` paid: two windows or more, and at most kGatherOutput a window
    // on average. A run that stops in its first window pays for maps it
    // hardly uses, and a window that produces more stores its codes one by
    // one anyway (storeCodes): a dithered picture's long literals between
    // short repeats, or its 16-colour rows of repeats of 4 to 16 bytes, ran
    // faster one code at a time, and photographs' short codes in windows.
    // After a run that did not pay, the next kWindowRest stretches of short
    // codes go one code at a time (runSingleCodes) before windows are tried
    // again; measured, 8 left the dithered rows slower than 32.
    static constexpr size_t kWindowRest = 32;
    static bool windowsPaid(size_t input, size_t output) noexcept {
        return input >= 2 * kWindow && output <= 2 * input;
    }

    // Where the windows do not pay, codes of 1 to kLongestCode bytes one
    // at a time, each stored as one register ending at its last byte
    // (runSingleCodes): the same test as a window step's, the same
    // kWindowHistory bytes produced, and more of the row left than the
    // loop's longest code (the last few codes of a row went there one call
    // each, to a loop that took none of them).
    static bool singleCodesFit(const uint8_t *in, const RowCursor &cursor,
                               const uint8_t *row) noexcept {
        return isShort(in[0]) && cursor.left > kLongestSingleRepeat &&
               static_cast<size_t>(cursor.out - row) >= kWindowHistory;
    }
    static const uint8_t *takeSingleCodes(const uint8_t *in, const uint8_t *end, RowCursor &cursor,
                                          T &recent) noexcept {
        const SingleCodeRunEnd run = runSingleCodes(in, end, cursor.out, cursor.left);
        const auto produced = static_cast<size_t>(run.out - cursor.out);
        cursor.room -= produced;
        cursor.left -= produced;
        cursor.out = run.out;
        recent = _mm_srli_si128(run.last16, 8);
        return run.in;
    }

    struct WindowRunEnd {
        const uint8_t *in;
        uint8_t *out;
        T recent;
    };

    // The run itself, a call of its own that takes and returns values: the
    // word loop's cursor and words, whose addresses it would otherwise
    // take, then stay in registers through the long codes of that loop.
    [[gnu::noinline]] static WindowRunEnd runWindows(const uint8_t *in, const uint8_t *end,
                                                     uint8_t *out, size_t left) noexcept {
        WindowRun run{_mm_setzero_si128(), Lanes16::load(out - kWindowHistory), out, left};
#if defined(__AVX2__)
        while (static_cast<size_t>(end - in) > kWindowReach + kWindow &&
               run.left > 2 * kGatherOutput) {
            const size_t taken = takeWindowPair(in, run);
            if (taken == 0) break;
            in += taken;
        }
#endif
        while (static_cast<size_t>(end - in) > kWindowReach &&
               takeWindow(readWindow<Lanes16>(in), in, run))
            in += kWindow;
        return {in + (lowWord(run.entry) & 0xFFu), run.out, _mm_srli_si128(run.last16, 8)};
    }
};

// What a window gives from the run's entry: its output and, in the byte
// above, its reach (kStopped set when its codes stop inside it).
constexpr unsigned kStopped = 0x40u << 8;

#if defined(__AVX2__)
// Two windows at once, while both produce at most kGatherOutput and neither
// stops: their maps, codes and gathers side by side in the halves of 32-lane
// registers, the second window's entry found from the first's exit map.

inline WindowMaps<Lanes16> firstOfPair(const WindowMaps<Lanes32> &pair) noexcept {
    using L = Lanes32;
    WindowMaps<Lanes16> maps;
    maps.w0 = L::low(pair.w0);
    maps.w1 = L::low(pair.w1);
    maps.g1 = L::low(pair.g1);
    maps.g2 = L::low(pair.g2);
    maps.g4 = L::low(pair.g4);
    maps.reach = L::low(pair.reach);
    maps.exit = L::low(pair.exit);
    maps.output = L::low(pair.output);
    maps.literal = L::low(pair.literal);
    maps.opcodes = L::low(pair.opcodes);
    return maps;
}

// Takes the two windows at `in` (reading 3 * kWindow bytes, producing at
// most 2 * kGatherOutput) when both fit the gather and go on; else the first
// alone as takeWindow does. Returns the input bytes after which the run goes
// on: 2 or 1 windows, or 0 when it ends.
[[gnu::always_inline]] inline size_t takeWindowPair(const uint8_t *in, WindowRun &run) noexcept {
    using L = Lanes32;
    const WindowMaps<L> maps = readWindow<L>(in);
    const __m128i secondEntry = _mm_shuffle_epi8(L::low(maps.exit), run.entry);
    const __m256i entries = L::join(run.entry, secondEntry);
    const __m256i totals = L::shuffle(maps.output, entries);
    const __m256i found = _mm256_unpacklo_epi8(totals, L::shuffle(maps.reach, entries));
    const unsigned firstFound = lowWord(L::low(found));
    const unsigned secondFound = lowWord(L::high(found));
    const unsigned firstCount = firstFound & 0xFFu;
    const unsigned secondCount = secondFound & 0xFFu;
    if (((firstFound | secondFound) & kStopped) != 0 || firstCount > kGatherOutput ||
        secondCount > kGatherOutput)
        return takeWindow(firstOfPair(maps), in, run) ? kWindow : 0;
    const WindowCodes<L> codes = codesFrom(maps, entries, totals);
    const __m256i first = gather(maps, codes, firstBegins<L>(totals));
    const __m256i lastJ = lastBegins<L>(totals);
    const __m256i last = gather(maps, codes, lastJ);
    run.out =
        storeWindow(L::low(first), L::low(last), L::low(lastJ), firstCount, run.out, run.last16);
    run.out = storeWindow(L::high(first), L::high(last), L::high(lastJ), secondCount, run.out,
                          run.last16);
    run.left -= firstCount + secondCount;
    run.entry = _mm_shuffle_epi8(L::high(maps.exit), secondEntry);
    return 2 * kWindow;
}
#endif

// Takes the window at `in`, whose maps are `maps`. Returns true when the
// next window continues the run; false when the window's codes stop at an
// untaken one (taken up to it: the run's entry is then that code's place in
// this window), or when its output is more than the row has left but a byte
// (nothing taken).
[[gnu::always_inline]] inline bool takeWindow(const WindowMaps<Lanes16> &maps, const uint8_t *in,
                                              WindowRun &run) noexcept {
    using L = Lanes16;
    const __m128i total = L::shuffle(maps.output, run.entry);
    const __m128i reach = L::shuffle(maps.reach, run.entry);
    const unsigned found = outputAndReach(total, reach);
    const unsigned count = found & 0xFFu;
    if (count >= run.left) return false;
    if (count <= kGatherOutput) {
        const WindowCodes<L> codes = codesFrom(maps, run.entry, total);
        const __m128i lastJ = lastBegins<L>(total);
        run.out = storeWindow(gather(maps, codes, firstBegins<L>(total)),
                              gather(maps, codes, lastJ), lastJ, count, run.out, run.last16);
    } else {
        run.out = storeCodes(maps, codesFrom(maps, run.entry, total), in, run.out, run.last16);
    }
    run.left -= count;
    if ((found & kStopped) != 0) {
        run.entry = L::bitAnd(reach, every<L>(kLastPlace));
        return false;
    }
    run.entry = L::shuffle(maps.exit, run.entry);
    return true;
}

// The low 16 bits of a register.
inline unsigned lowWord(__m128i v) noexcept {
    return static_cast<unsigned>(_mm_cvtsi128_si32(v)) & 0xFFFFu;
}

inline unsigned outputAndReach(__m128i total, __m128i reach) noexcept {
    return lowWord(_mm_unpacklo_epi8(total, reach));
}

// For every opcode of a short code, the two shuffles that make the last 16
// bytes produced once the code is stored: `kept` moves the 16 - count newest
// bytes of the previous register to the front, `added` puts the code's bytes
// behind them: the literal's bytes in order, or the repeat's value (its
// operand's first byte) in every place, which is all a repeat of 17 to
// kLongestSingleRepeat bytes leaves there (runSingleCodes takes those too).
// 0x80 makes pshufb give 0. Opcode 0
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
        const bool repeat = opcode >= kRepeatFlag;
        for (size_t i = 0; i < kWindow; ++i) {
            const size_t fresh = kWindow - count; // where the code's bytes begin
            table.byOpcode[opcode].kept[i] =
                i + count < kWindow ? static_cast<uint8_t>(i + count) : 0x80;
            if (repeat && count > kWindow) // the value in every place
                table.byOpcode[opcode].added[i] = count <= kLongestSingleRepeat ? 0 : 0x80;
            else
                table.byOpcode[opcode].added[i] =
                    count == 0 || count > kWindow || i < fresh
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
    Lanes stopHere;                     // 0xC0 | i: the path stops at place i
    Lanes longestLiteralLess1;          // kLongestCode - 1, less where it would reach past
    Lanes skipBit0, skipBit1, skipBit2; // lane k is 0x80 where bit b of k is clear
    Lanes every[kWindowConstants];      // the values of WindowConstant, each in every lane
};

constexpr WindowConstants makeWindowConstants() {
    constexpr uint8_t values[kWindowConstants] = {
        1,    2,    4,   kWindow - 1, kWindow, kLongestCode - 1, kRunCountMask, 0x80 - kWindow,
        0x70, 0x80, 0xFF};
    WindowConstants table{};
    for (size_t i = 0; i < kWindow; ++i) {
        table.iota.byte[i] = static_cast<uint8_t>(i);
        table.stopHere.byte[i] = static_cast<uint8_t>(0xC0 | i);
        // A literal at i ends at i + count + 1, at most 2 * kWindow - 1.
        const size_t reach = 2 * kWindow - 2 - i;
        table.longestLiteralLess1.byte[i] =
            static_cast<uint8_t>((reach < kLongestCode ? reach : kLongestCode) - 1);
        table.skipBit0.byte[i] = (i & 1) != 0 ? 0 : 0x80;
        table.skipBit1.byte[i] = (i & 2) != 0 ? 0 : 0x80;
        table.skipBit2.byte[i] = (i & 4) != 0 ? 0 : 0x80;
        for (size_t v = 0; v < kWindowConstants; ++v)
            table.every[v].byte[i] = values[v];
    }
    return table;
}

constexpr WindowConstants kWindowConstantTable = makeWindowConstants();

// Constants come from memory, as the operands of the instructions that use
// them: the compiler, seeing their values, built them in registers instead,
// four instructions each in every window. The empty asm hides where the
// table is, and so what it holds.
inline const WindowConstants &windowConstants() noexcept {
    const WindowConstants *table = &kWindowConstantTable;
    __asm__("" : "+r"(table));
    return *table;
}

template <typename L>
typename L::V lanes(const WindowConstants::Lanes &row) noexcept {
    return L::constant(row.byte);
}
template <typename L>
typename L::V every(WindowConstant value) noexcept {
    return L::constant(windowConstants().every[value].byte);
}

// f after itself where f's value is a place in the window, f where it has
// left it: pshufb gives 0 at an index with its top bit set, and a place
// reached later is always further on than the one before.
template <typename L>
[[gnu::always_inline]] inline typename L::V compose(typename L::V f) noexcept {
    return L::max(f, L::shuffle(f, f));
}

// Steps 1 and 2: the maps of the window at `window` (of the two there, for
// 32 lanes), from its bytes alone.
template <typename L>
[[gnu::always_inline]] inline WindowMaps<L> readWindow(const uint8_t *window) noexcept {
    using V = typename L::V;
    const V one = every<L>(kOne);
    WindowMaps<L> maps;
    maps.w0 = L::load(window);
    maps.w1 = L::load(window + kWindow);
    const V opcode = maps.w0;
    maps.literal = L::greater(opcode, every<L>(kAllOnes));
    const V count = L::bitAnd(opcode, every<L>(kCountMask));
    // Taken: count - 1 up to 15, less for a literal that would reach past
    // the next window (0x80 and 0x00 wrap).
    const V countLess1 = L::sub(count, one);
    const V longestLess1 =
        L::min(every<L>(kLongestLess1), L::bitOr(lanes<L>(windowConstants().longestLiteralLess1),
                                                 L::andNot(maps.literal, every<L>(kAllOnes))));
    const V taken = L::equal(L::min(countLess1, longestLess1), countLess1);
    // Input length: 2 for a repeat, count + 1 for a literal.
    const V length = L::add(L::min(count, L::bitOr(maps.literal, one)), one);
    // The next place, 0..31 for the codes taken; past the window it becomes
    // 0x80 + its place in the next window. An untaken code stops the path
    // at its place.
    const V next = L::add(lanes<L>(windowConstants().iota), length);
    const V past = L::greater(next, every<L>(kLastPlace));
    maps.g1 = L::select(lanes<L>(windowConstants().stopHere),
                        L::add(next, L::bitAnd(past, every<L>(kToNextWindow))), taken);
    const V output1 = L::bitAnd(count, taken);
    maps.opcodes = L::bitAnd(opcode, taken);
    maps.g2 = compose<L>(maps.g1);
    maps.g4 = compose<L>(maps.g2);
    maps.reach = compose<L>(maps.g4);
    maps.exit = L::bitAnd(maps.reach, every<L>(kLastPlace));
    const V output2 = L::add(output1, L::shuffle(output1, maps.g1));
    const V output4 = L::add(output2, L::shuffle(output2, maps.g2));
    maps.output = L::add(output4, L::shuffle(output4, maps.g4));
    return maps;
}

template <typename L>
[[gnu::always_inline]] inline WindowCodes<L>
codesFrom(const WindowMaps<L> &maps, typename L::V entry, typename L::V total) noexcept {
    using V = typename L::V;
    const WindowConstants &k = windowConstants();
    // Lane k takes g, g^2 and g^4 by the bits of k; the lanes that skip one
    // index with their top bit set, which keeps them where they are.
    V starts = L::max(entry, L::shuffle(maps.g1, L::bitOr(entry, lanes<L>(k.skipBit0))));
    starts = L::max(starts, L::shuffle(maps.g2, L::bitOr(starts, lanes<L>(k.skipBit1))));
    starts = L::max(starts, L::shuffle(maps.g4, L::bitOr(starts, lanes<L>(k.skipBit2))));
    WindowCodes<L> codes;
    codes.starts = starts;
    // Past the last code, pshufb gives 0, so its output begins at the
    // window's end, after every output byte.
    codes.outputStart = L::sub(total, L::shuffle(maps.output, starts));
    codes.literal = L::shuffle(maps.literal, starts);
    codes.from =
        L::sub(L::add(starts, every<L>(kOne)), L::bitAnd(codes.outputStart, codes.literal));
    return codes;
}

// Output bytes j (one lane each, 0 to the window's output - 1) gathered from
// the window's bytes; lanes of j below 0 get any value.
template <typename L>
[[gnu::always_inline]] inline typename L::V
gather(const WindowMaps<L> &maps, const WindowCodes<L> &codes, typename L::V j) noexcept {
    using V = typename L::V;
    // The last code whose output begins at j or before, bit by bit. Output
    // starts are 0..32, compared as signed bytes with j.
    const V four = every<L>(kFour);
    const V two = every<L>(kTwo);
    const V one = every<L>(kOne);
    V code = L::andNot(L::greater(L::shuffle(codes.outputStart, four), j), four);
    V candidate = L::bitOr(code, two);
    code =
        L::sub(candidate, L::bitAnd(L::greater(L::shuffle(codes.outputStart, candidate), j), two));
    candidate = L::bitOr(code, one);
    code =
        L::sub(candidate, L::bitAnd(L::greater(L::shuffle(codes.outputStart, candidate), j), one));
    const V from =
        L::add(L::shuffle(codes.from, code), L::bitAnd(j, L::shuffle(codes.literal, code)));
    // 0..15 from the window, 16..31 from the next one; 0x70 added with
    // saturation sets the top bit of 16 and more.
    return L::bitOr(L::shuffle(maps.w0, L::addSaturated(from, every<L>(kSaturateToTop))),
                    L::shuffle(maps.w1, L::sub(from, every<L>(kWidth))));
}

// The lanes of j below 0 (-16..-1) replaced by byte 16 + j of the last 16
// bytes produced.
[[gnu::always_inline]] inline __m128i withHistory(__m128i gathered, __m128i j,
                                                  __m128i last16) noexcept {
    return Lanes16::select(
        gathered, _mm_shuffle_epi8(last16, _mm_and_si128(j, every<Lanes16>(kLastPlace))), j);
}

// Where a window's two registers begin in its output of `total` bytes (1 to
// kGatherOutput), in every lane: the first at 0, or where the last one does
// when the output is shorter than 16; the last 16 bytes before its end.
template <typename L>
typename L::V firstBegins(typename L::V total) noexcept {
    const typename L::V width = every<L>(kWidth);
    return L::add(lanes<L>(windowConstants().iota), L::sub(L::min(total, width), width));
}
template <typename L>
typename L::V lastBegins(typename L::V total) noexcept {
    return L::add(lanes<L>(windowConstants().iota), L::sub(total, every<L>(kWidth)));
}

inline void store16(uint8_t *p, __m128i bytes) noexcept {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p), bytes);
}

// Stores a window's `count` bytes (1 to kGatherOutput) at `out` (step 4):
// the register of its first 16 bytes, then the one ending at its last byte;
// when it is shorter than 16, both in one place, the second with the bytes
// before it from `last16`.
[[gnu::always_inline]] inline uint8_t *storeWindow(__m128i first, __m128i last, __m128i lastJ,
                                                   unsigned count, uint8_t *out,
                                                   __m128i &last16) noexcept {
    const unsigned firstCount = count < kWindow ? count : kWindow;
    store16(out + firstCount - kWindow, first);
    last16 = withHistory(last, lastJ, last16);
    store16(out + count - kWindow, last16);
    return out + count;
}

// Stores the window's codes one register each, every store ending at its
// code's last byte (kWindowHistory bytes produced before `out`, the last of
// them in `last16`), for a window whose output the gather cannot hold.
// Returns the new end of the row's bytes.
inline uint8_t *storeCodes(const WindowMaps<Lanes16> &maps, const WindowCodes<Lanes16> &codes,
                           const uint8_t *in, uint8_t *out, __m128i &last16) noexcept {
    // Always eight codes, so that the loop's end is no branch to mispredict:
    // those past the last have opcode 0 (pshufb at their start's top bit,
    // and the untaken code where the codes stop), whose shuffles keep the
    // register as it is and produce nothing, and their start is clamped into
    // the window. Starts and opcodes come back
    // from memory, a 16-bit load a code: the vector unit, which the shuffles
    // keep busy, would otherwise take them out a byte at a time (the empty
    // asm keeps the compiler from doing just that).
    const __m128i opcodes = _mm_shuffle_epi8(maps.opcodes, codes.starts);
    const __m128i starts = _mm_min_epu8(codes.starts, every<Lanes16>(kLastPlace));
    alignas(16) uint16_t code[kWindow / 2];
    _mm_store_si128(reinterpret_cast<__m128i *>(code), _mm_unpacklo_epi8(starts, opcodes));
    __asm__("" : "+m"(code));
    __m128i produced = last16;
    for (unsigned k = 0; k < kWindow / 2; ++k) {
        const unsigned start = code[k] & 0xFFu;
        const unsigned opcode = code[k] >> 8;
        const CodeShuffle &shuffle = kCodeShuffles.byOpcode[opcode];
        const __m128i operands = Lanes16::load(in + start + 1);
        produced = _mm_or_si128(_mm_shuffle_epi8(produced, Lanes16::constant(shuffle.kept)),
                                _mm_shuffle_epi8(operands, Lanes16::constant(shuffle.added)));
        out += opcode & kRunCountMask;
        store16(out - kWindow, produced);
    }
    last16 = produced;
    return out;
}

// How the loop of codes one at a time takes each opcode: most in one
// register (Short: literals of 1 to 16 bytes, repeats of 1 to
// kLongestSingleRepeat), longer repeats and literals as blocks, and the rest
// (fills and repeat-row codes) not at all. A table, so that one test of the
// opcode passes the short ones.
enum class SingleCodeKind : uint8_t { Short, LongRepeat, LongLiteral, Other };

struct SingleCodeKinds {
    SingleCodeKind byOpcode[256];
};

constexpr SingleCodeKinds makeSingleCodeKinds() {
    SingleCodeKinds table{};
    for (size_t opcode = 0; opcode < 256; ++opcode) {
        const size_t count = opcode & kRunCountMask;
        const bool repeat = opcode >= kRepeatFlag;
        table.byOpcode[opcode] = count == 0 ? SingleCodeKind::Other
                                 : count <= (repeat ? kLongestSingleRepeat : kLongestCode)
                                     ? SingleCodeKind::Short
                                 : repeat ? SingleCodeKind::LongRepeat
                                          : SingleCodeKind::LongLiteral;
    }
    return table;
}

constexpr SingleCodeKinds kSingleCodeKinds = makeSingleCodeKinds();

// Stores a repeat of `value` or a literal (from `in`) of 17 to 127 bytes at
// `out` as eight blocks of 16, the k-th at the lesser of 16k and count - 16,
// each inside the code (as storeLiteral does); returns the last 16 bytes
// produced. The literal's blocks, inlined in the 32-bit build, took the
// registers that the loop of short codes needs, which then kept its input
// place on the stack, a store and a load in the chain from one opcode to
// the next: there it is a call of its own. With sixteen registers it is
// inlined: the call cost the depth-8 dithered rows, whose codes are a
// quarter long literals, 5 to 7 %.
inline __m128i storeLongRepeat(uint8_t value, uint8_t *out, size_t count) noexcept {
    static_assert(kRunCountMask <= kLiteralBlocks * kWindow);
    const size_t lastBlock = count - kWindow;
    const __m128i pattern = _mm_set1_epi8(static_cast<char>(value));
    for (size_t k = 0; k < kLiteralBlocks; ++k)
        store16(out + smaller(k * kWindow, lastBlock), pattern);
    return pattern;
}
#if defined(__x86_64__)
[[gnu::always_inline]] inline __m128i storeLongLiteral(const uint8_t *in, uint8_t *out,
                                                       size_t count) noexcept;
#else
[[gnu::noinline]] __m128i storeLongLiteral(const uint8_t *in, uint8_t *out, size_t count) noexcept;
#endif
__m128i storeLongLiteral(const uint8_t *in, uint8_t *out, size_t count) noexcept {
    const size_t lastBlock = count - kWindow;
    for (size_t k = 0; k < kLiteralBlocks; ++k) {
        const size_t at = smaller(k * kWindow, lastBlock);
        store16(out + at, Lanes16::load(in + at));
    }
    return Lanes16::load(in + lastBlock);
}

// Takes codes one after another while the input holds more than
// kFastMargin + kWindow bytes (a code's opcode and the 16 bytes loaded after
// it) and the row more than kLongestSingleRepeat (so no short code ends it),
// with kWindowHistory bytes produced before `out`. A literal of 1 to
// kLongestCode bytes or a repeat of 1 to kLongestSingleRepeat joins the last
// 16 produced by its opcode's two shuffles, and the register is stored
// ending at the code's last byte (and, for a repeat longer than 16, at its
// first): the same two stores whatever its kind or length, and no branch but
// the loop's own. Longer repeats and literals are stored as blocks
// (storeLongRepeat, storeLongLiteral); fills, repeat-row codes, a code that
// would end the row and a literal reaching past the input's margin end the
// loop.
SingleCodeRunEnd runSingleCodes(const uint8_t *in, const uint8_t *end, uint8_t *out,
                                size_t left) noexcept {
    __m128i last16 = Lanes16::load(out - kWindowHistory);
    constexpr size_t kInputMargin = kFastMargin + kWindow;
    if (static_cast<size_t>(end - in) <= kInputMargin || left <= kLongestSingleRepeat)
        return {in, out, last16};
    // Limits instead of counts, compared where they are kept: the 32-bit
    // build has registers for little more than the two places, and a count
    // kept on the stack put a store and a load into the chain of opcodes.
    const uint8_t *const inputLimit = end - kInputMargin;
    uint8_t *const rowLimit = out + (left - kLongestSingleRepeat);
    do {
        const unsigned opcode = in[0];
        const size_t count = opcode & kRunCountMask;
        const SingleCodeKind kind = kSingleCodeKinds.byOpcode[opcode];
        if (kind != SingleCodeKind::Short) {
            // A longer repeat or literal, taken as blocks so that the
            // stretch goes on after it.
            const auto rowLeft = static_cast<size_t>(rowLimit - out) + kLongestSingleRepeat;
            if (kind == SingleCodeKind::Other || count >= rowLeft) break;
            const bool repeat = kind == SingleCodeKind::LongRepeat;
            if (!repeat && count >= static_cast<size_t>(inputLimit - in)) break;
            last16 =
                repeat ? storeLongRepeat(in[1], out, count) : storeLongLiteral(in + 1, out, count);
        } else {
            // A repeat of 17 to 32 bytes leaves its value in every place of
            // the register, which is then stored at its start too; for any
            // other code both stores are the same one. Without a branch:
            // such repeats are a tenth of a 16-colour picture's codes, in no
            // order a predictor could learn.
            const CodeShuffle &shuffle = kCodeShuffles.byOpcode[opcode];
            const __m128i operands = Lanes16::load(in + 1);
            last16 = _mm_or_si128(_mm_shuffle_epi8(last16, Lanes16::constant(shuffle.kept)),
                                  _mm_shuffle_epi8(operands, Lanes16::constant(shuffle.added)));
            store16(out + smaller(count, kWindow) - kWindow, last16);
            store16(out + count - kWindow, last16);
        }
        out += count;
        in += inputLength(opcode >> kRepeatShift, count);
    } while (in < inputLimit && out < rowLimit);
    return {in, out, last16};
}

} // namespace
} // namespace wpg::detail
