// Reading ahead for files opened for reading: small reads and seeks, as the
// filter's header scan makes them (a byte for a type, a word for a field, a
// seek to each record), are served from a buffer of the handle's own, so that
// their cost follows the bytes of the file rather than the number of calls.
//
// A handle with a read-ahead buffer is positioned by the buffer alone: every
// read asks its byte source for bytes at the handle's own position (pread(2)
// on a regular file, the ranges of a view), so a descriptor's offset never
// moves. Its bytes are those of a regular file or a view, so every position
// from 0 on is valid and a seek needs no call.
//
// A handle is used by one call on one thread at a time, as the services
// promise; only the table from handles to buffers is shared between threads.
#pragma once

#include "wpg_kernel.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>

namespace wpgkernel {

// Where a handle's bytes come from: up to `count` bytes from `offset`, in one
// request to the system at most (the read-ahead loops where it needs more).
// The result is the count read, 0 at the end, -1 on an error.
struct ByteSource {
    using ReadAt = int64_t (*)(const void *context, uint8_t *bytes, uint32_t count, int64_t offset);
    ReadAt readAt = nullptr;
    const void *context = nullptr;
    // Whatever `context` needs to stay valid for as long as the handle is open.
    std::shared_ptr<const void> keepAlive;
};

#if !defined(_WIN32)
// One pread(2) of a descriptor, retried when a signal interrupts it.
int64_t preadOnce(int descriptor, uint8_t *bytes, uint32_t count, int64_t offset) noexcept;
// A regular file's bytes: pread(2) on its descriptor.
ByteSource fileSource(int descriptor) noexcept;
#endif

class ReadAhead {
public:
    // One pread(2) fills the buffer; a read of at least this many bytes goes
    // to the caller's memory directly, after what the buffer still holds.
    static constexpr uint32_t kCapacity = 16 * 1024;

    explicit ReadAhead(ByteSource source) : source_(std::move(source)) {}
#if !defined(_WIN32)
    // A regular file, read with pread(2).
    explicit ReadAhead(int descriptor) : ReadAhead(fileSource(descriptor)) {}
#endif
    ReadAhead(const ReadAhead &) = delete;
    ReadAhead &operator=(const ReadAhead &) = delete;

    // krnRead's and krnSeek's results. The scan's calls (a byte or a word the
    // buffer holds, the position, a seek to a record the buffer holds) are
    // served inline in 32-bit sums, which is what keeps them cheap in the
    // 32-bit build: every other case goes out of line.
    int32_t read(void *buffer, uint32_t count) {
        if (count <= fill_ - at_) {
            copySmall(buffer, buffer_ + at_, count);
            at_ += count;
            return static_cast<int32_t>(count);
        }
        return readThrough(buffer, count);
    }
    // As lseek(2) and krnSeek's range check do for an unbuffered handle: a
    // position before the start is refused and the handle stays where it
    // was; one past what the result can carry is taken, and reported as -1.
    int32_t seek(int32_t offset, int32_t origin) {
        const bool relative = origin == KRN_SEEK_CUR;
        int32_t target = offset;
        if (window_ >= 0 &&
            !(relative &&
              __builtin_add_overflow(window_ + static_cast<int32_t>(at_), offset, &target)) &&
            target >= window_ && static_cast<uint32_t>(target - window_) <= fill_) {
            at_ = static_cast<uint32_t>(target - window_);
            return target;
        }
        return seekFar(offset, relative);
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
    int32_t seekFar(int32_t offset, bool relative);
    // Positions the handle at `target`: inside the buffer if it holds it,
    // otherwise with an empty buffer there.
    void moveTo(int64_t target);
    // The buffer now holds `fill` bytes of the file from `start`.
    void setBuffer(int64_t start, uint32_t fill);
    // Reads more of the file into the buffer after the bytes it still holds:
    // the count read, 0 at the end of the file, -1 on an error.
    int64_t refill();

    // The handle's position is start_ + at_, and 0 <= at_ <= fill_ <= kCapacity.
    uint32_t at_ = 0;   // index in buffer_ of the next byte krnRead delivers
    uint32_t fill_ = 0; // bytes of buffer_ that hold the file from start_
    // start_ when every position the buffer covers fits an int32_t (so that
    // the inline paths need no 64-bit sums), otherwise -1.
    int32_t window_ = 0;
    int64_t start_ = 0; // file offset of buffer_[0]
    ByteSource source_;
    uint8_t buffer_[kCapacity];
};

namespace detail {
// Handles are keys the system gives out lowest first (descriptors; on Win32 a
// handle's value divided by 4): a table of
// pages of slots covers the first 2^20 of them. The first page is static, so
// that the handles a process has (nearly all below 1024) are found with one
// load; every other page is made on first use and kept for the life of the
// process. Lookups take no lock.
inline constexpr int kSlotBits = 10;
inline constexpr int kSlotsPerPage = 1 << kSlotBits;
inline constexpr int kPages = 1024;
using Slot = std::atomic<ReadAhead *>;
extern Slot firstPage[kSlotsPerPage];
extern std::atomic<Slot *> pages[kPages]; // pages[0] stays null: firstPage is that page
} // namespace detail

// The buffer of a handle, or null for a handle without one (a file opened for
// writing, a pipe or descriptor the host opened itself).
inline ReadAhead *readAheadFor(int descriptor) noexcept {
    using namespace detail;
    if (static_cast<uint32_t>(descriptor) < kSlotsPerPage)
        return firstPage[descriptor].load(std::memory_order_acquire);
    if (descriptor < 0 || descriptor >= kPages * kSlotsPerPage) return nullptr;
    const Slot *slots = pages[descriptor >> kSlotBits].load(std::memory_order_acquire);
    if (slots == nullptr) return nullptr;
    return slots[descriptor & (kSlotsPerPage - 1)].load(std::memory_order_acquire);
}

// Gives a handle just opened for reading a buffer over `source`; false without
// memory or for a key beyond the table (a file is then served unbuffered; a
// view, which has no other way to be read, does not open).
bool attachReadAhead(int descriptor, ByteSource source) noexcept;

// Drops a handle's buffer; called before the descriptor is closed, so that a
// descriptor number the system gives out again starts without one.
void detachReadAhead(int descriptor) noexcept;

} // namespace wpgkernel
