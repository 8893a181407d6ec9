// The row encoder's loop, written once for every dispatch path. A path
// supplies its lanes: the mask type whose bits are the window's positions
// (a machine word, so that a 32-bit build walks 32-bit masks instead of
// emulating 64-bit ones in pairs of registers), the comparison that fills it,
// and the 16-byte copy of literal bytes. Each path's source file includes this
// header once, built with that path's processor features.
//
//   struct Lanes {
//       using Mask = uint32_t or uint64_t;        // a bit per window position
//       // Bit k set where p[k] == p[k + 1], for k below the mask's width;
//       // reads p[0 .. width].
//       static Mask equalNeighbours(const uint8_t *p);
//       // Copies in[0 .. 16) to out[0 .. 16), each byte inverted if kInvert.
//       template <bool kInvert> static void copy16(uint8_t *out, const uint8_t *in);
//   };
//
// The complement is a template parameter too, and the coder's place in the
// row a pointer, so that the walk keeps few values live: a 32-bit build has
// only seven registers for all of them.
//
// Everything here has internal linkage, and only builtins, intrinsics and
// this file's own functions are called: an inline function of external
// linkage (a helper in a named namespace, a standard-library template such as
// std::countr_zero) is compiled into each path's object with that path's
// features, and the linker keeps one copy for all of them, which may be the
// AVX2 and BMI one.
#pragma once

#include "codec/row_codes.hpp"
#include "codec/row_encoder.hpp"

#include <cstring>
#include <limits>

namespace wpg::detail {
namespace {

// Codes are stored in an area, the sink's room or a stage on the stack. A
// code may start at or below the area's limit, which is tested before every
// literal and before every repeat that does not follow a literal at once:
//
// - A repeat is 2 bytes (opcode and value).
// - A literal is at most 1 + 125 bytes, and the repeat that ends it follows
//   with no test of its own: 128 bytes.
// - A short literal is stored as its opcode and a whole block of 16 bytes,
//   the bytes past the literal scratch that the next code overwrites, then
//   its repeat: 1 + 16 + 2 bytes, within the same 128.
//
// So the limit stands kLiteralThenRepeat bytes before the area's end. The
// sink's room is taken when it holds a few such steps.
inline constexpr uint32_t kShortLiteral = 16;
inline constexpr size_t kStageSize = 4096;
inline constexpr size_t kRepeatCode = 2;
inline constexpr size_t kLiteralThenRepeat = 1 + kMaxLiteral + kRepeatCode;
inline constexpr size_t kShortLiteralStep = 1 + kShortLiteral + kRepeatCode;
static_assert(kShortLiteralStep <= kLiteralThenRepeat);
inline constexpr size_t kLeastRoom = 4 * kLiteralThenRepeat;
static_assert(kLiteralThenRepeat <= kLeastRoom && kLeastRoom <= kStageSize);

// A window whose codes are all short (every literal of at most 16 bytes, the
// run under way at most one repeat) is coded with no test of the limit when
// the area holds what the whole window can store. Its runs start at least two
// positions apart, so it has at most width / 2 of them; their literals hold
// at most width + 15 bytes (from 16 before the window to its last position);
// each costs an opcode and its repeat 2 bytes, the run under way 2 more, and
// the last literal's block stores 16 bytes past its opcode.
template <uint32_t kWidth>
inline constexpr size_t kShortWindowReach = kRepeatCode + (kWidth + kShortLiteral - 1) +
                                            (kWidth / 2) * (1 + kRepeatCode) + kShortLiteral + 1;

// The row is read in windows of as many positions as the mask has bits. Bit
// k of a window's mask says whether byte k equals byte k + 1, so a run of
// equal bytes r..z is a stretch of set bits r..z-1 ended by a clear bit at z,
// and every repeat starts where the mask rises and ends where it falls.
// Walking those edges one set bit at a time visits every code with no search
// and no call per code. The bit of the row's last byte is always clear: it
// has no neighbour to equal.
template <typename Lanes>
inline constexpr uint32_t kWindow = std::numeric_limits<typename Lanes::Mask>::digits;
// A run that begins and ends inside one window fits a single repeat.
static_assert(std::numeric_limits<uint64_t>::digits <= kMaxRepeat);

// A window takes the fast path while its mask (bytes base .. base + window)
// and every short literal starting inside it (16 bytes from below base +
// window) can be read inside the row: length - base >= kFastReach.
template <typename Lanes>
inline constexpr uint32_t kFastReach = kWindow<Lanes> + kShortLiteral;

// The mask of the window at `base` near the row's end: positions from
// length - 1 on have no neighbour and stay clear; nothing past the row is read.
template <typename Lanes>
typename Lanes::Mask tailNeighbours(const uint8_t *row, uint32_t base, uint32_t length) noexcept {
    using Mask = typename Lanes::Mask;
    constexpr uint32_t kWidth = kWindow<Lanes>;
    const uint32_t pairs = length - 1 - base;
    if (pairs >= kWidth) return Lanes::equalNeighbours(row + base);
    // The last bytes, copied where the whole window can be read.
    uint8_t last[kWidth + 1] = {};
    std::memcpy(last, row + base, pairs + 1);
    return Lanes::equalNeighbours(last) & ((Mask{1} << pairs) - 1);
}

// The edges of a window's runs, from its mask `equal` and `carry`, the
// previous window's last bit (0 for none), which it sets to this window's.
// Bit k of `rises` marks a run's first byte, bit k of `lasts` its last one:
// where bit k - 1 of the mask (the carry below bit 0) differs from bit k.
template <typename Mask>
struct Edges {
    Mask rises;
    Mask lasts;
};

// The number of clear bits below the lowest set one, the mask's width for
// none, as std::countr_zero counts them (see above for why not it). With BMI
// this is one tzcnt, which gives the width for 0 itself.
template <typename Mask>
int countTrailingZeros(Mask bits) noexcept {
    static_assert(sizeof(Mask) == sizeof(unsigned long long) || sizeof(Mask) == sizeof(unsigned));
    if (bits == 0) return std::numeric_limits<Mask>::digits;
    if constexpr (sizeof(Mask) == sizeof(unsigned)) {
        return __builtin_ctz(static_cast<unsigned>(bits));
    } else {
        return __builtin_ctzll(static_cast<unsigned long long>(bits));
    }
}

template <typename Mask>
Edges<Mask> edgesOf(Mask equal, Mask &carry) noexcept {
    const Mask before = equal << 1 | carry;
    carry = equal >> (std::numeric_limits<Mask>::digits - 1);
    return {equal & ~before, before & ~equal};
}

// Copies `count` bytes (1 to 125), each inverted if kInvert; reads and
// stores nothing outside them.
template <typename Lanes, bool kInvert>
void copyData(uint8_t *out, const uint8_t *in, uint32_t count) noexcept {
    if (count >= 16) {
        // Whole blocks, the last one ending exactly at the end.
        for (uint32_t i = 0; i + 16 < count; i += 16)
            Lanes::template copy16<kInvert>(out + i, in + i);
        Lanes::template copy16<kInvert>(out + count - 16, in + count - 16);
        return;
    }
    for (uint32_t i = 0; i < count; ++i)
        out[i] = static_cast<uint8_t>(kInvert ? ~in[i] : in[i]);
}

template <typename Lanes, bool kInvert>
class RowCoder {
public:
    using Mask = typename Lanes::Mask;
    // Every area the coder takes holds a window of short codes.
    static_assert(kShortWindowReach<kWindow<Lanes>> <= kLeastRoom);

    RowCoder(const uint8_t *row, uint32_t length, const detail::SinkCalls &sink) noexcept
        : rowEnd_(row + length), literalStart_(row), runStart_(row), sink_(sink) {
        out_ = takeArea();
    }

    // Codes the runs that begin or end in the window of positions from
    // `window`, whose edges are `edges`; `runUnderWay` says whether a run
    // begun in an earlier window goes on into this one. A literal is coded
    // when the run after it starts (or at the end of the row), so it may span
    // windows; so may a run.
    //
    // Most windows hold short codes only and fit the area: they are coded
    // here with no call and no test of the limit. The first long code, or an
    // area near its end, hands the rest of the window to walkWindow.
    template <bool kTail>
    void window(const uint8_t *window, Edges<Mask> edges, bool runUnderWay) noexcept {
        Mask rises = edges.rises;
        Mask lasts = edges.lasts;
        if ((rises | lasts) == 0) return;
        uint8_t *out = out_;
        // A bit of `lasts` at k stands for the end of a run at window + k + 1.
        const uint8_t *const ends = window + 1;
        // A run that went on through the whole window would have left no
        // edge in it, so the one under way ends here, at the first last byte.
        if (out > shortWindowLimit_ ||
            (runUnderWay &&
             static_cast<size_t>(ends + countTrailingZeros(lasts) - runStart_) > kMaxRepeat)) {
            walkWindow<kTail>(window, rises, lasts, runUnderWay);
            return;
        }
        const uint8_t *literalStart = literalStart_;
        if (runUnderWay) {
            const uint8_t *const end = ends + take(lasts);
            out = repeat(out, runStart_, end);
            literalStart = end;
        }
        while (rises != 0) {
            const uint8_t *const rise = window + countTrailingZeros(rises);
            const auto count = static_cast<uint32_t>(rise - literalStart);
            if (!shortLiteralFits<kTail>(count, literalStart)) {
                out_ = out;
                literalStart_ = literalStart;
                walkWindow<kTail>(window, rises, lasts, false);
                return;
            }
            rises &= rises - 1;
            out = shortLiteral(out, literalStart, count);
            if (!endRun(out, rise, ends, lasts, literalStart)) break;
        }
        out_ = out;
        literalStart_ = literalStart;
    }

    // Codes the last literal and hands the rest of the stage on.
    void finish() noexcept {
        out_ = literals(out_, literalStart_, rowEnd_);
        handOn(out_);
    }

private:
    static constexpr uint8_t kFlipByte = kInvert ? 0xFF : 0;

    // The lowest set bit's position, cleared.
    static size_t take(Mask &bits) noexcept {
        const auto k = static_cast<uint32_t>(countTrailingZeros(bits));
        bits &= bits - 1;
        return k;
    }

    // Whether the literal of `count` bytes from `from` is stored as a whole
    // 16-byte block: inside the row in a fast window (from < window + width
    // and rowEnd - window >= kFastReach), tested in the tail.
    template <bool kTail>
    bool shortLiteralFits(uint32_t count, const uint8_t *from) const noexcept {
        return count <= kShortLiteral &&
               (!kTail || static_cast<size_t>(rowEnd_ - from) >= kShortLiteral);
    }

    // A literal of at most 16 bytes (none for a count of 0), as its opcode
    // and a whole block, the bytes past the literal scratch for the next code.
    static uint8_t *shortLiteral(uint8_t *out, const uint8_t *from, uint32_t count) noexcept {
        out[0] = static_cast<uint8_t>(count);
        Lanes::template copy16<kInvert>(out + 1, from);
        return out + count + (count != 0);
    }

    // One repeat of the run [from, end), of at most 126 bytes.
    static uint8_t *repeat(uint8_t *out, const uint8_t *from, const uint8_t *end) noexcept {
        out[0] = static_cast<uint8_t>(kRepeatFlag | static_cast<uint32_t>(end - from));
        out[1] = static_cast<uint8_t>(*from ^ kFlipByte);
        return out + 2;
    }

    // The run that starts at `rise`, once the literal before it is coded:
    // coded when it ends in this window (whose run ends are `ends` + the bits
    // of `lasts`), as one repeat, since a window is no wider than the longest
    // repeat; otherwise kept as the run under way, and false.
    [[gnu::always_inline]] bool endRun(uint8_t *&out, const uint8_t *rise, const uint8_t *ends,
                                       Mask &lasts, const uint8_t *&literalStart) noexcept {
        if (lasts == 0) {
            runStart_ = rise; // the run goes on into the next window
            return false;
        }
        const uint8_t *const end = ends + take(lasts);
        out = repeat(out, rise, end);
        literalStart = end;
        return true;
    }

    // The window's codes from its edges `rises` and `lasts` on, with a test
    // of the limit before every code and long codes of any length.
    template <bool kTail>
    [[gnu::noinline]] void walkWindow(const uint8_t *window, Mask rises, Mask lasts,
                                      bool runUnderWay) noexcept {
        const uint8_t *limit = limit_;
        uint8_t *out = out_;
        const uint8_t *literalStart = literalStart_;
        const uint8_t *const ends = window + 1;
        if (runUnderWay) {
            if (out > limit) limit = nextArea(out);
            out = run(out, limit, runStart_, ends + take(lasts), literalStart);
        }
        while (rises != 0) {
            const uint8_t *const rise = window + take(rises);
            // One test for the literal and the repeat after it.
            if (out > limit) limit = nextArea(out);
            const auto count = static_cast<uint32_t>(rise - literalStart);
            if (shortLiteralFits<kTail>(count, literalStart)) {
                out = shortLiteral(out, literalStart, count);
            } else {
                // Tests before each of its literals, and may move to another area.
                out = literals(out, literalStart, rise);
                limit = limit_;
            }
            if (!endRun(out, rise, ends, lasts, literalStart)) break;
        }
        out_ = out;
        literalStart_ = literalStart;
    }

    // Hands on the codes stored in the current area, up to `out`.
    void handOn(const uint8_t *out) noexcept {
        const auto count = static_cast<size_t>(out - area_);
        if (area_ != stage_) {
            sink_.commit(sink_.sink, count);
        } else if (count != 0) {
            sink_.append(sink_.sink, stage_, count);
        }
    }

    // Starts a new area: the sink's room if it lends enough, else the stage.
    uint8_t *takeArea() noexcept {
        size_t size = 0;
        uint8_t *room = sink_.room != nullptr ? sink_.room(sink_.sink, size) : nullptr;
        if (room == nullptr) {
            room = stage_;
            size = kStageSize;
        } else if (size < kLeastRoom) {
            // The end of the sink's storage: only what overflows it goes
            // through the stage, handed on after at most kLeastRoom bytes so
            // that the codes after it are stored in the sink's next room
            // again instead of copied. kLeastRoom >= kLiteralThenRepeat
            // keeps the limit inside the stage.
            room = stage_;
            size = kLeastRoom;
        }
        area_ = room;
        limit_ = room + size - kLiteralThenRepeat;
        shortWindowLimit_ = room + size - kShortWindowReach<kWindow<Lanes>>;
        return room;
    }

    // Hands on the full area and starts the next one at `out`; gives its limit.
    const uint8_t *nextArea(uint8_t *&out) noexcept {
        handOn(out);
        out = takeArea();
        return limit_;
    }

    // Codes [from, to) as literals of at most 125 bytes, the full ones first.
    // Each starts at or below the limit, so the last leaves room for the
    // repeat that may follow it.
    uint8_t *literals(uint8_t *out, const uint8_t *from, const uint8_t *to) noexcept {
        while (from < to) {
            if (out > limit_) nextArea(out);
            const auto left = static_cast<uint32_t>(to - from);
            const uint32_t count = left < kMaxLiteral ? left : kMaxLiteral;
            out[0] = static_cast<uint8_t>(count);
            copyData<Lanes, kInvert>(out + 1, from, count);
            out += count + 1;
            from += count;
        }
        return out;
    }

    // Codes the run [from, end), two bytes at least, and gives the start of
    // the literal after it. One repeat is stored where the caller has tested
    // the limit; a longer run tests before each of its repeats and may move
    // to another area, whose limit then goes to `limit`. Always inlined, so
    // that `limit` stays a local of the caller's loop.
    [[gnu::always_inline]] uint8_t *run(uint8_t *out, const uint8_t *&limit, const uint8_t *from,
                                        const uint8_t *end, const uint8_t *&literalStart) noexcept {
        const auto count = static_cast<uint32_t>(end - from);
        if (count > kMaxRepeat) {
            out = repeats(out, from, end, literalStart);
            limit = limit_;
            return out;
        }
        literalStart = end;
        return repeat(out, from, end);
    }

    // Codes the run [from, end) as repeats of at most 126 bytes. A single
    // byte left over by the cap has no equal neighbour to pair with and begins
    // the next literal, whose start goes to `literalStart`.
    uint8_t *repeats(uint8_t *out, const uint8_t *from, const uint8_t *end,
                     const uint8_t *&literalStart) noexcept {
        const auto value = static_cast<uint8_t>(*from ^ kFlipByte);
        auto left = static_cast<uint32_t>(end - from);
        while (left >= 2) {
            if (out > limit_) nextArea(out);
            const uint32_t count = left < kMaxRepeat ? left : kMaxRepeat;
            out[0] = static_cast<uint8_t>(kRepeatFlag | count);
            out[1] = value;
            out += 2;
            left -= count;
        }
        literalStart = end - left;
        return out;
    }

    const uint8_t *rowEnd_;
    const uint8_t *literalStart_; // the first byte not yet coded
    const uint8_t *runStart_;     // the first byte of the run under way
    detail::SinkCalls sink_;
    uint8_t *area_ = nullptr;        // where the codes not yet handed on start
    const uint8_t *limit_ = nullptr; // a code may start at or below this
    // A window of short codes may start at or below this.
    const uint8_t *shortWindowLimit_ = nullptr;
    uint8_t *out_ = nullptr; // where the next code goes
    uint8_t stage_[kStageSize];
};

template <typename Lanes, bool kInvert>
void encodeRowAs(const uint8_t *row, uint32_t length, const detail::SinkCalls &sink) noexcept {
    using Mask = typename Lanes::Mask;
    constexpr uint32_t kWidth = kWindow<Lanes>;
    RowCoder<Lanes, kInvert> coder(row, length, sink);
    // The mask bit of the previous window's last position: set while a run
    // goes on from one window into the next.
    Mask carry = 0;
    uint32_t base = 0;
    for (; length - base >= kFastReach<Lanes>; base += kWidth) {
        const bool runUnderWay = carry != 0;
        coder.template window<false>(row + base, edgesOf(Lanes::equalNeighbours(row + base), carry),
                                     runUnderWay);
    }
    for (;;) {
        const bool runUnderWay = carry != 0;
        coder.template window<true>(
            row + base, edgesOf(tailNeighbours<Lanes>(row, base, length), carry), runUnderWay);
        if (length - base <= kWidth) break;
        base += kWidth;
    }
    coder.finish();
}

// The encoder proper, on the lanes of one path.
template <typename Lanes>
void encodeRowWith(const uint8_t *row, uint32_t length, bool complement,
                   const detail::SinkCalls &sink) noexcept {
    if (length == 0) return;
    if (complement) {
        encodeRowAs<Lanes, true>(row, length, sink);
    } else {
        encodeRowAs<Lanes, false>(row, length, sink);
    }
}

} // namespace
} // namespace wpg::detail
