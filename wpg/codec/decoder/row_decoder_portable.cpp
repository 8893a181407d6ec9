// The portable path: the word loop in plain 64-bit integers.
#include "codec/word_access.hpp"
#include "row_decoder_loop.hpp"
#include "row_decoder_paths.hpp"

namespace wpg::detail {
namespace {

struct IntegerWord {
    using T = uint64_t;
    using Opcodes = uint64_t;
    static constexpr bool kWindows = false;
    static constexpr size_t kShortCodeLongest = kWord; // takeShortCodes's
    static constexpr uint64_t kEveryByte = 0x0101010101010101u;

    static T load(const uint8_t *p) noexcept { return loadWord<T>(p); }
    static void store(uint8_t *p, T word) noexcept { storeWord(p, word); }
    static T broadcast(uint8_t value) noexcept { return kEveryByte * value; }
    // The last eight bytes after `count` (1 to 8, never 0) more, the first
    // `count` bytes of `bytes`, have been produced.
    static T shiftIn(T recent, T bytes, size_t count) noexcept {
        const unsigned bits = static_cast<unsigned>(8 * count);
        return (recent >> 1 >> (bits - 1)) | (bytes << (64 - bits));
    }
    // The kind picks the word by a mask, not by a branch (see inputLength).
    static T runOrLiteral(T bytes, size_t repeat) noexcept {
        const uint64_t runMask = uint64_t{0} - repeat;
        return (bytes & ~runMask) | (kEveryByte * (bytes & 0xFF) & runMask);
    }
    static void storeRunBlocks(uint8_t *out, uint8_t value, T, size_t count) noexcept {
        storeRunBlocksFromMemset(out, value, count);
    }
    static Opcodes opcodes(const uint8_t *p) noexcept { return load(p); }
    static size_t opcodeAt(Opcodes word, size_t k) noexcept {
        return static_cast<size_t>(word >> (8 * k)) & 0xFF;
    }
};

} // namespace

RowStatus decodeRowPortable(RowDecoder &decoder, CodedInput &input) noexcept {
    return decodeRowWith<IntegerWord>(decoder, input);
}

} // namespace wpg::detail
