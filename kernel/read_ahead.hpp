// Reading ahead for files opened for reading: small reads and seeks, as the
// filter's header scan makes them (a byte for a type, a word for a field, a
// seek to each record), are served from a buffer of the handle's own, so that
// their cost follows the bytes of the file rather than the number of calls.
//
// A handle with a read-ahead buffer is positioned by the buffer alone: every
// read is a pread(2) at the handle's own position, so the descriptor's offset
// never moves. Its file is regular (krnOpen refuses anything else for
// reading), so every position from 0 on is valid and a seek needs no call.
//
// A handle is used by one call on one thread at a time, as the services
// promise; only the table from handles to buffers is shared between threads.
#pragma once

#include "wpg_kernel.h"

#include <atomic>
#include <cstdint>
#include <cstring>

namespace wpgkernel {

class ReadAhead {
public:
    // One pread(2) fills the buffer; a read of at least this many bytes more
    // than the buffer holds goes to the caller's memory directly.
    static constexpr uint32_t kCapacity = 16 * 1024;

    explicit ReadAhead(int descriptor) : descriptor_(descriptor) {}
    ReadAhead(const ReadAhead &) = delete;
    ReadAhead &operator=(const ReadAhead &) = delete;

    // krnRead's and krnSeek's results.
    int32_t read(void *buffer, uint32_t count) {
        // The scan's case first: a byte or a word that the buffer holds.
        const int64_t at = position_ - start_;
        if (at >= 0 && at <= fill_ && count <= fill_ - static_cast<uint32_t>(at)) {
            copySmall(buffer, buffer_ + at, count);
            position_ += count;
            return static_cast<int32_t>(count);
        }
        return readThrough(buffer, count);
    }
    // As lseek(2) and krnSeek's range check do for an unbuffered handle: a
    // position before the start is refused and the handle stays where it
    // was; one past what the result can carry is taken, and reported as -1.
    int32_t seek(int32_t offset, int32_t origin) {
        const int64_t base = origin == KRN_SEEK_CUR ? position_ : 0;
        const int64_t target = base + offset;
        if (target < 0) return -1;
        position_ = target;
        return target <= INT32_MAX ? static_cast<int32_t>(target) : -1;
    }

private:
    // Fixed sizes are copied inline; others through memcpy.
    static void copySmall(void *to, const uint8_t *from, uint32_t count) {
        switch (count) {
        case 1:
            std::memcpy(to, from, 1);
            break;
        case 2:
            std::memcpy(to, from, 2);
            break;
        default:
            std::memcpy(to, from, count);
        }
    }
    int32_t readThrough(void *buffer, uint32_t count);
    // Fills the buffer from the handle's position: false on an error; an
    // empty buffer afterwards is the end of the file.
    bool refill();

    int descriptor_;
    int64_t position_ = 0; // of the next byte krnRead delivers
    int64_t start_ = 0;    // file offset of buffer_[0]
    uint32_t fill_ = 0;    // bytes of buffer_ that hold the file from start_
    uint8_t buffer_[kCapacity];
};

namespace detail {
// Handles are descriptors, which the system gives out lowest first: a table of
// pages of slots covers the first 2^20 of them, each page made on first use
// and kept for the life of the process. Lookups take no lock.
inline constexpr int kSlotBits = 10;
inline constexpr int kSlotsPerPage = 1 << kSlotBits;
inline constexpr int kPages = 1024;
using Slot = std::atomic<ReadAhead *>;
extern std::atomic<Slot *> pages[kPages];
} // namespace detail

// The buffer of a handle, or null for a handle without one (a file opened for
// writing, a pipe or descriptor the host opened itself).
inline ReadAhead *readAheadFor(int descriptor) noexcept {
    using namespace detail;
    if (descriptor < 0 || descriptor >= kPages * kSlotsPerPage) return nullptr;
    const Slot *slots = pages[descriptor >> kSlotBits].load(std::memory_order_acquire);
    if (slots == nullptr) return nullptr;
    return slots[descriptor & (kSlotsPerPage - 1)].load(std::memory_order_acquire);
}

// Gives a descriptor just opened for reading a buffer; without memory, or for
// a descriptor beyond the table, the handle is served unbuffered.
void attachReadAhead(int descriptor) noexcept;

// Drops a handle's buffer; called before the descriptor is closed, so that a
// descriptor number the system gives out again starts without one.
void detachReadAhead(int descriptor) noexcept;

} // namespace wpgkernel
