// The portable path: plain C++ on machine words, no processor feature
// assumed. The mask is a machine word too, so that a 32-bit build walks
// 32 positions at a time in single registers.
#include "codec/word_access.hpp"
#include "row_encoder_loop.hpp"
#include "row_encoder_paths.hpp"

#include <bit>

namespace wpg::detail {
namespace {

struct PortableLanes {
    using Mask = std::conditional_t<sizeof(void *) >= 8, uint64_t, uint32_t>;
    static Mask equalNeighbours(const uint8_t *p) noexcept {
        constexpr uint32_t kWidth = sizeof(Mask) * 8;
        Mask mask = 0;
        if constexpr (std::endian::native == std::endian::little) {
            // A word at a time: the exact zero bytes of the difference of two
            // neighbouring words, their high bits gathered into one mask bit
            // per byte by one multiplication (the products never overlap or
            // carry): the byte at k lands at bit width - bytes + k.
            constexpr Mask kLow7 = static_cast<Mask>(0x7F7F7F7F7F7F7F7Fu);
            constexpr Mask kGather =
                static_cast<Mask>(sizeof(Mask) == 8 ? 0x0102040810204080u : 0x10204080u);
            constexpr uint32_t kBytes = sizeof(Mask);
            for (uint32_t i = 0; i < kWidth; i += kBytes) {
                const Mask difference = loadWord<Mask>(p + i) ^ loadWord<Mask>(p + i + 1);
                const Mask zero = ~(((difference & kLow7) + kLow7) | difference | kLow7);
                mask |= ((zero >> 7) * kGather) >> (kWidth - kBytes) << i;
            }
        } else {
            for (uint32_t k = 0; k < kWidth; ++k)
                mask |= Mask{p[k] == p[k + 1]} << k;
        }
        return mask;
    }

    template <bool kInvert>
    static void copy16(uint8_t *out, const uint8_t *in) noexcept {
        for (uint32_t i = 0; i < 16; i += sizeof(Mask)) {
            const Mask word = kInvert ? ~loadWord<Mask>(in + i) : loadWord<Mask>(in + i);
            storeWord(out + i, word);
        }
    }
};

} // namespace

void encodeRowPortable(const uint8_t *row, uint32_t length, bool complement,
                       const SinkCalls &sink) noexcept {
    encodeRowWith<PortableLanes>(row, length, complement, sink);
}

} // namespace wpg::detail
