#include "row_encoder.hpp"

#include "codec/encoder/row_encoder_paths.hpp"
#include "codec_path.hpp"

#include <cstring>

namespace wpg {
namespace detail {

void encodeRow(const uint8_t *row, uint32_t length, bool complement,
               const SinkCalls &sink) noexcept {
    switch (activeCodecPath()) {
    case CodecPath::Portable:
        break;
    case CodecPath::Sse2:
    // The walk over a window's edges, not the comparisons, takes the time:
    // byte shuffles have nothing to do here, so SSSE3 runs SSE2's loop.
    case CodecPath::Ssse3:
        encodeRowSse2(row, length, complement, sink);
        return;
    case CodecPath::Avx2:
        encodeRowAvx2(row, length, complement, sink);
        return;
    }
    encodeRowPortable(row, length, complement, sink);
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
