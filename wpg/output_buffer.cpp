/*
 * appendAcrossBlocks and commit both finish through writeIfFull, so a block they fill is written
 * before they return.
 */
#include "output_buffer.hpp"

#include "wpg_kernel.h"

namespace wpg {

void OutputBuffer::appendAcrossBlocks(const uint8_t *bytes, size_t count) noexcept {
    // With fill_ at 32760, 20 bytes go as 8, a write, then 12; a block already full copies 0 and
    // is written first.
    while (count != 0 && !failed_) {
        const uint32_t room = kSize - fill_;
        const uint32_t part = count < room ? static_cast<uint32_t>(count) : room;
        std::memcpy(block_ + fill_, bytes, part);
        fill_ += part;
        bytes += part;
        count -= part;
        writeIfFull();
    }
}

void OutputBuffer::setFill(uint32_t fill) noexcept {
    if (fill > kSize) {
        stop();
        return;
    }
    fill_ = fill;
}

void OutputBuffer::commit(size_t count) noexcept {
    // Compared with the room left, since adding a huge count to fill_ could wrap.
    if (count > kSize - fill_) {
        stop();
        return;
    }
    fill_ += static_cast<uint32_t>(count);
    writeIfFull();
}

void OutputBuffer::stop() noexcept {
    failed_ = true;
    fill_ = kSize;
}

void OutputBuffer::writeIfFull() noexcept {
    if (fill_ != kSize || failed_) return;
    failed_ = krnWrite(file_, block_, kSize) != static_cast<int32_t>(kSize);
    if (!failed_) fill_ = 0;
}

bool OutputBuffer::writeRest() noexcept {
    // fill_ is at most 32768, so the cast keeps its value and a negative result never matches.
    const bool complete = krnWrite(file_, block_, fill_) == static_cast<int32_t>(fill_);
    fill_ = 0;
    return complete;
}

} // namespace wpg
