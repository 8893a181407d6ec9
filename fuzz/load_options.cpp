/*
 * Turns the tail of a fuzz input into LoadOptions and back. Both directions go through the same
 * fields in the same order and widths, 16 bytes in all, so a field added, moved or resized in one
 * must change in the other and in kBytes.
 */
#include "load_options.hpp"

#include "fuzz_support.hpp"

namespace fuzz {

LoadOptions readLoadOptions(const uint8_t *data, size_t size, size_t *fileSize) {
    TailReader tail(data, size);
    LoadOptions o;
    o.readBufferSize = tail.u16();
    o.flags = tail.u8();
    o.width = static_cast<int32_t>(tail.u32());
    o.height = static_cast<int32_t>(tail.u32());
    o.depthChoice = tail.u8();
    // The cast keeps the sign: the byte 0xFF gives -1.
    o.orderMode = static_cast<int8_t>(tail.u8());
    o.failRow = tail.u8();
    o.failValue = static_cast<int8_t>(tail.u8());
    o.failAlloc = tail.u8();
    *fileSize = tail.remaining();
    return o;
}

namespace {

// Pushes bytes so that TailReader, reading from the end, meets them in the
// order written here: the last byte appended is the first one read.
class TailWriter {
public:
    void u8(uint8_t v) { bytes_.insert(bytes_.begin(), v); }
    // Each byte goes in front of the earlier ones, so the low byte, written first, ends up last:
    // 0x1234 is stored as 12 34.
    void u16(uint16_t v) {
        u8(static_cast<uint8_t>(v));
        u8(static_cast<uint8_t>(v >> 8));
    }
    void u32(uint32_t v) {
        u16(static_cast<uint16_t>(v));
        u16(static_cast<uint16_t>(v >> 16));
    }
    const std::vector<uint8_t> &bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

} // namespace

void appendLoadOptions(std::vector<uint8_t> &input, const LoadOptions &o) {
    TailWriter tail;
    tail.u16(o.readBufferSize);
    tail.u8(o.flags);
    tail.u32(static_cast<uint32_t>(o.width));
    tail.u32(static_cast<uint32_t>(o.height));
    tail.u8(o.depthChoice);
    tail.u8(static_cast<uint8_t>(o.orderMode));
    tail.u8(o.failRow);
    tail.u8(static_cast<uint8_t>(o.failValue));
    tail.u8(o.failAlloc);
    input.insert(input.end(), tail.bytes().begin(), tail.bytes().end());
}

} // namespace fuzz
