// The saver's output buffer: the file is written front to back in whole
// blocks of 32768 bytes, each written the moment the buffer fills, and a
// shorter last block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace wpg {

class OutputBuffer {
public:
    static constexpr uint32_t kSize = 32768;

    // `block` holds kSize bytes and stays the caller's.
    OutputBuffer(int32_t file, uint8_t *block) noexcept : file_(file), block_(block) {}

    // The start of the buffer, for laying out the header area in place.
    uint8_t *data() noexcept { return block_; }
    uint32_t fill() const noexcept { return fill_; }
    // Takes the bytes laid out at the start as held; more than the buffer
    // holds is refused as commit() refuses it.
    void setFill(uint32_t fill) noexcept;

    // Stores bytes, writing the whole buffer each time it fills. After a write
    // that falls short nothing more is stored or written: the file keeps what
    // reached it, and failed() tells.
    void append(const uint8_t *bytes, size_t count) noexcept {
        // Most codes land inside the buffer without filling it. The fill never
        // passes kSize (commit and setFill refuse that), so this cannot wrap.
        if (count < kSize - fill_) {
            std::memcpy(block_ + fill_, bytes, count);
            fill_ += static_cast<uint32_t>(count);
            return;
        }
        appendAcrossBlocks(bytes, count);
    }
    bool failed() const noexcept { return failed_; }

    // The free room of the buffer, for codes stored in place: `size` bytes at
    // the result (none after a failed write), of which commit(count) keeps
    // the first `count`, at most `size`.
    uint8_t *room(size_t &size) noexcept {
        size = kSize - fill_;
        return block_ + fill_;
    }
    // Keeps `count` bytes stored in the room. A count past the room is a
    // caller that wrote outside the block: in every build it is refused and
    // the buffer fails as after a short write, so that nothing more is
    // stored or written and the save stops with its status.
    void commit(size_t count) noexcept;

    // Writes what the buffer holds, also when that is nothing. Returns whether
    // every byte was written.
    bool writeRest() noexcept;

private:
    void appendAcrossBlocks(const uint8_t *bytes, size_t count) noexcept;
    // Stops the buffer for good: nothing more is stored or written.
    void stop() noexcept;
    // Writes the buffer once it is full, and empties it if the write is whole.
    void writeIfFull() noexcept;

    int32_t file_;
    uint8_t *block_;
    uint32_t fill_ = 0; // kSize once a write has failed, so that nothing is stored
    bool failed_ = false;
};

} // namespace wpg
