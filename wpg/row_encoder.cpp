#include "row_encoder.hpp"

#include "word_access.hpp"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace wpg {
namespace {

// The row is read in windows of 64 positions. Bit k of a window's mask says
// whether byte k equals byte k + 1, so a run of equal bytes r..z is a stretch
// of set bits r..z-1 ended by a clear bit at z, and every repeat starts where
// the mask rises and ends where it falls. Walking those edges one set bit at a
// time visits every code with no search and no call per code. The bit of the
// row's last byte is always clear: it has no neighbour to equal.
constexpr uint32_t kWindow = 64;

// A literal of up to this many bytes is copied as one block of this size; the
// bytes past the literal land in the stage and are overwritten by the next
// code.
constexpr uint32_t kShortLiteral = 16;

// A window takes the fast path while its mask (bytes base .. base + 64) and
// every short literal starting inside it (16 bytes from below base + 64) can
// be read inside the row.
constexpr uint32_t kFastReach = kWindow + kShortLiteral;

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
constexpr size_t kStageSize = 4096;
constexpr size_t kRepeatCode = 2;
constexpr size_t kLiteralThenRepeat = 1 + kMaxLiteral + kRepeatCode;
constexpr size_t kShortLiteralStep = 1 + kShortLiteral + kRepeatCode;
static_assert(kShortLiteralStep <= kLiteralThenRepeat);
constexpr size_t kLeastRoom = 4 * kLiteralThenRepeat;
static_assert(kLeastRoom <= kStageSize);

#if defined(__SSE2__)
// Sixteen bytes at a time where the target has SSE2 (every x86-64): one
// comparison and movemask give a bit per byte, the lowest bit the first in
// memory.
__m128i load16(const uint8_t *p) noexcept {
    __m128i v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
#endif

// Bit k set where p[k] == p[k + 1], for k below 64; reads p[0 .. 64].
uint64_t equalNeighbours64(const uint8_t *p) noexcept {
#if defined(__SSE2__)
    const __m128i a = _mm_cmpeq_epi8(load16(p), load16(p + 1));
    const __m128i b = _mm_cmpeq_epi8(load16(p + 16), load16(p + 17));
    const __m128i c = _mm_cmpeq_epi8(load16(p + 32), load16(p + 33));
    const __m128i d = _mm_cmpeq_epi8(load16(p + 48), load16(p + 49));
    // Noise has no equal neighbours at all: one test passes over it.
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) == 0) return 0;
    const auto bits = [](__m128i v) {
        return uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(v))};
    };
    return bits(a) | bits(b) << 16 | bits(c) << 32 | bits(d) << 48;
#else
    uint64_t mask = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // A word at a time: the exact zero bytes of the difference of two
        // neighbouring words, their high bits gathered into eight mask bits
        // by one multiplication (the products never overlap or carry).
        constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
        for (uint32_t i = 0; i < kWindow; i += 8) {
            const uint64_t difference = load64(p + i) ^ load64(p + i + 1);
            const uint64_t zero = ~(((difference & kLow7) + kLow7) | difference | kLow7);
            mask |= ((zero >> 7) * 0x0102040810204080u) >> 56 << i;
        }
    } else {
        for (uint32_t k = 0; k < kWindow; ++k)
            mask |= uint64_t{p[k] == p[k + 1]} << k;
    }
    return mask;
#endif
}

// The mask of the window at `base` near the row's end: positions from
// length - 1 on have no neighbour and stay clear; nothing past the row is read.
uint64_t tailNeighbours(const uint8_t *row, uint32_t base, uint32_t length) noexcept {
    const uint32_t pairs = length - 1 - base;
    if (pairs >= kWindow) return equalNeighbours64(row + base);
    // The last bytes, copied where the whole window can be read.
    uint8_t last[kWindow + 1] = {};
    std::memcpy(last, row + base, pairs + 1);
    return equalNeighbours64(last) & ((uint64_t{1} << pairs) - 1);
}

// The positions where the mask `equal` differs from the bit before, the
// first compared with `last`, the previous window's last bit (0 for none).
uint64_t edgesOf(uint64_t equal, uint64_t &last) noexcept {
    const uint64_t edges = equal ^ (equal << 1 | last);
    last = equal >> 63;
    return edges;
}

// Copies 16 bytes, each XORed with `flip` (0 or 0xFF in every byte).
void copy16(uint8_t *out, const uint8_t *in, uint64_t flip) noexcept {
#if defined(__SSE2__)
    const __m128i bytes = _mm_xor_si128(load16(in), _mm_set1_epi64x(static_cast<long long>(flip)));
    std::memcpy(out, &bytes, sizeof bytes);
#else
    store64(out, load64(in) ^ flip);
    store64(out + 8, load64(in + 8) ^ flip);
#endif
}

// Copies `count` bytes (1 to 125), each XORed with `flip`; reads and stores
// nothing outside them.
void copyData(uint8_t *out, const uint8_t *in, uint32_t count, uint64_t flip) noexcept {
    if (count >= 16) {
        // Whole blocks, the last one ending exactly at the end.
        for (uint32_t i = 0; i + 16 < count; i += 16)
            copy16(out + i, in + i, flip);
        copy16(out + count - 16, in + count - 16, flip);
        return;
    }
    const auto flipByte = static_cast<uint8_t>(flip);
    for (uint32_t i = 0; i < count; ++i)
        out[i] = static_cast<uint8_t>(in[i] ^ flipByte);
}

class RowCoder {
public:
    RowCoder(const uint8_t *row, uint32_t length, bool complement,
             const detail::SinkCalls &sink) noexcept
        : row_(row), length_(length), flip_(complement ? ~uint64_t{0} : 0), sink_(sink) {
        out_ = takeArea();
    }

    // Codes the runs that begin or end in the window of positions from
    // `base`, whose mask changes where `edges` has its bits. A literal is coded when the run after
    // it starts (or at the end of the row), so it may span windows; so may a run.
    template <bool kTail>
    void window(uint32_t base, uint64_t edges) noexcept {
        if (edges == 0) return;
        // The state in locals, which byte stores through `out` cannot alias.
        const uint8_t *const row = row_;
        const uint64_t flip = flip_;
        const uint8_t *limit = limit_;
        uint8_t *out = out_;
        uint32_t literalStart = literalStart_;
        uint32_t runStart = runStart_;
        const auto nextEdge = [&edges, base] {
            const uint32_t at = base + static_cast<uint32_t>(std::countr_zero(edges));
            edges &= edges - 1;
            return at;
        };
        // Edges alternate, a rise (a run's first byte) then a fall (its last
        // byte), so they are taken in pairs: a literal, possibly of no bytes,
        // and the run after it. A run begun in an earlier window ends first.
        if (inRun_) {
            if (out > limit) limit = nextArea(out);
            out = run(out, limit, row, flip, runStart, nextEdge() + 1, literalStart);
        }
        bool runOpen = false;
        while (edges != 0) {
            const uint32_t rise = nextEdge();
            // One test for the literal and the repeat after it.
            if (out > limit) limit = nextArea(out);
            const uint32_t count = rise - literalStart;
            if (count <= kShortLiteral && (!kTail || length_ - literalStart >= kShortLiteral)) {
                out[0] = static_cast<uint8_t>(count);
                copy16(out + 1, row + literalStart, flip);
                out += count + (count != 0);
            } else {
                // Tests before each of its literals, and may move to another area.
                out = literals(out, literalStart, rise);
                limit = limit_;
            }
            runStart = rise;
            if (edges == 0) {
                runOpen = true; // the run goes on into the next window
                break;
            }
            out = run(out, limit, row, flip, rise, nextEdge() + 1, literalStart);
        }
        inRun_ = runOpen;
        out_ = out;
        literalStart_ = literalStart;
        runStart_ = runStart;
    }

    // Codes the last literal and hands the rest of the stage on.
    void finish() noexcept {
        out_ = literals(out_, literalStart_, length_);
        handOn(out_);
    }

private:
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
        if (room == nullptr || size < kLeastRoom) {
            room = stage_;
            size = kStageSize;
        }
        area_ = room;
        limit_ = room + size - kLiteralThenRepeat;
        return room;
    }

    // Hands on the full area and starts the next one at `out`; gives its limit.
    const uint8_t *nextArea(uint8_t *&out) noexcept {
        handOn(out);
        out = takeArea();
        return limit_;
    }

    // Codes row[from .. to) as literals of at most 125 bytes, the full ones
    // first. Each starts at or below the limit, so the last leaves room for
    // the repeat that may follow it.
    uint8_t *literals(uint8_t *out, uint32_t from, uint32_t to) noexcept {
        while (from < to) {
            if (out > limit_) nextArea(out);
            const uint32_t count = to - from < kMaxLiteral ? to - from : kMaxLiteral;
            out[0] = static_cast<uint8_t>(count);
            copyData(out + 1, row_ + from, count, flip_);
            out += count + 1;
            from += count;
        }
        return out;
    }

    // Codes the run row[from .. end), two bytes at least, and gives the start
    // of the literal after it. One repeat is stored where the caller has
    // tested the limit; a longer run tests before each of its repeats and
    // may move to another area, whose limit then goes to `limit`. Always
    // inlined, so that `limit` stays a local of the caller's loop.
    [[gnu::always_inline]] uint8_t *run(uint8_t *out, const uint8_t *&limit, const uint8_t *row,
                                        uint64_t flip, uint32_t from, uint32_t end,
                                        uint32_t &literalStart) noexcept {
        const uint32_t count = end - from;
        if (count > kMaxRepeat) {
            out = repeats(out, from, end, literalStart);
            limit = limit_;
            return out;
        }
        out[0] = static_cast<uint8_t>(kRepeatFlag | count);
        out[1] = static_cast<uint8_t>(row[from] ^ flip);
        literalStart = end;
        return out + 2;
    }

    // Codes the run row[from .. end) as repeats of at most 126 bytes. A single
    // byte left over by the cap has no equal neighbour to pair with and begins
    // the next literal, whose start goes to `literalStart`.
    uint8_t *repeats(uint8_t *out, uint32_t from, uint32_t end, uint32_t &literalStart) noexcept {
        const auto value = static_cast<uint8_t>(row_[from] ^ flip_);
        uint32_t left = end - from;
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

    const uint8_t *row_;
    uint32_t length_;
    uint64_t flip_; // 0 or 0xFF in every byte
    detail::SinkCalls sink_;
    uint8_t *area_ = nullptr;        // where the codes not yet handed on start
    const uint8_t *limit_ = nullptr; // a code may start at or below this
    uint8_t *out_ = nullptr;         // where the next code goes
    uint32_t literalStart_ = 0;      // the first byte not yet coded
    uint32_t runStart_ = 0;          // the first byte of the run under way
    bool inRun_ = false;             // between a run's first byte and its end
    uint8_t stage_[kStageSize];
};

} // namespace

namespace detail {

void encodeRow(const uint8_t *row, uint32_t length, bool complement,
               const SinkCalls &sink) noexcept {
    if (length == 0) return;
    RowCoder coder(row, length, complement, sink);
    uint64_t last = 0; // the mask bit of the previous window's last position
    uint32_t base = 0;
    for (; length - base >= kFastReach; base += kWindow)
        coder.window<false>(base, edgesOf(equalNeighbours64(row + base), last));
    for (;;) {
        coder.window<true>(base, edgesOf(tailNeighbours(row, base, length), last));
        if (length - base <= kWindow) break;
        base += kWindow;
    }
    coder.finish();
}

} // namespace detail

size_t encodeRow(const uint8_t *row, uint32_t length, bool complement, uint8_t *out) noexcept {
    // The caller's buffer, sized for the row, is room enough for every code.
    struct Buffer {
        uint8_t *out;
        size_t capacity;
        size_t size = 0;
        void append(const uint8_t *codes, size_t count) noexcept {
            std::memcpy(out + size, codes, count);
            size += count;
        }
        uint8_t *room(size_t &free) noexcept {
            free = capacity - size;
            return out + size;
        }
        void commit(size_t count) noexcept { size += count; }
    } buffer{out, static_cast<size_t>(maxCodedRowLength(length))};
    encodeRow(row, length, complement, buffer);
    return buffer.size;
}

} // namespace wpg
