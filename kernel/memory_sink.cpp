/*
 * Keeps a growing block of memory that can be written, sought and read like a file through an
 * integer handle. A sink enters a process-wide table under the address of its name when
 * constructed; opening looks that address up and adds a handle, and closing removes only the
 * handle. One mutex guards the table, but not the contents of a sink, whose reads and writes run
 * without it.
 */
#include "memory_sink.hpp"

#include "wpg_kernel.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

namespace wpgkernel {

namespace {

// Descriptors are small numbers below the process's open-file limit (at most
// 2^20 on Linux): sink handles start far above, and there are 2^24 of them.
constexpr int32_t kFirstHandle = 0x60000000;
constexpr int32_t kHandleCount = 1 << 24;
// A file's positions are reported in 32 signed bits: nothing is written past.
constexpr size_t kLargestPosition = INT32_MAX;

// Both maps hold plain pointers and own nothing. The key of byName is hashed and compared as an
// address, not as text, which keeps sinks apart although their names read the same.
struct SinkTable {
    std::mutex lock;
    std::unordered_map<const char *, MemorySink *> byName;
    std::unordered_map<int32_t, MemorySink *> byHandle;
    int32_t next = 0;
};

SinkTable &table() {
    static SinkTable sinks;
    return sinks;
}

} // namespace

MemorySink::MemorySink() {
    SinkTable &sinks = table();
    const std::lock_guard<std::mutex> guard(sinks.lock);
    sinks.byName.emplace(name_, this);
}

MemorySink::~MemorySink() {
    SinkTable &sinks = table();
    const std::lock_guard<std::mutex> guard(sinks.lock);
    sinks.byName.erase(name_);
    // A sink left open by a writer that never closed it: its handle dies too.
    for (auto it = sinks.byHandle.begin(); it != sinks.byHandle.end();)
        it = it->second == this ? sinks.byHandle.erase(it) : std::next(it);
}

// Returns the number of bytes stored, which may be fewer than asked near the position limit, and 0
// at the limit or when memory runs out.
int32_t MemorySink::write(const void *buffer, uint32_t count) noexcept {
    if (position_ >= kLargestPosition) return 0;
    const size_t room = kLargestPosition - position_;
    const size_t length = std::min<size_t>({count, room, size_t{INT32_MAX}});
    const size_t end = position_ + length;
    try {
        if (end > bytes_.size()) {
            // Doubling keeps a file written in 32 KiB blocks at a copy or two.
            if (end > bytes_.capacity()) bytes_.reserve(std::max(end, 2 * bytes_.capacity()));
            // The zeros also fill a gap left by a seek: with 10 bytes held and the position at 15,
            // writing 5 grows the block to 20 and leaves bytes 10 to 14 zero.
            bytes_.resize(end, 0);
        }
    } catch (const std::bad_alloc &) {
        // The position has not moved yet, and what was written before stays in place.
        outOfMemory_ = true;
        return 0;
    }
    if (length != 0) std::memcpy(bytes_.data() + position_, buffer, length);
    position_ = end;
    return static_cast<int32_t>(length);
}

int32_t MemorySink::seek(int32_t offset, int32_t origin) noexcept {
    const int64_t base = origin == KRN_SEEK_CUR ? static_cast<int64_t>(position_) : 0;
    // The sum is taken in 64 bits so that it cannot overflow before the range checks. From
    // position 100, an offset of -30 gives 70, while -101 is refused and leaves 100.
    const int64_t target = base + offset;
    if (target < 0) return -1; // as lseek(2): refused, the position stays
    if (target > static_cast<int64_t>(kLargestPosition)) return -1;
    position_ = static_cast<size_t>(target);
    return static_cast<int32_t>(target);
}

int32_t MemorySink::read(void *buffer, uint32_t count) noexcept {
    if (position_ >= bytes_.size()) return 0;
    const size_t length = std::min<size_t>({count, bytes_.size() - position_, size_t{INT32_MAX}});
    std::memcpy(buffer, bytes_.data() + position_, length);
    position_ += length;
    return static_cast<int32_t>(length);
}

void MemorySink::truncate() noexcept {
    bytes_.clear();
    position_ = 0;
}

int32_t openMemorySink(const char *name, int32_t flags, bool &isSink) noexcept {
    SinkTable &sinks = table();
    const std::lock_guard<std::mutex> guard(sinks.lock);
    const auto found = sinks.byName.find(name);
    // Set before any refusal, so that a caller can tell a sink that would not open from a name
    // that is not a sink.
    isSink = found != sinks.byName.end();
    if (!isSink || (flags & KRN_OPEN_READ_WRITE) == 0) return -1;
    MemorySink *sink = found->second;
    // A sink has a single position, which two handles would move under each other.
    for (const auto &open : sinks.byHandle)
        if (open.second == sink) return -1;
    // With at least one handle free, the search below is sure to end.
    if (sinks.byHandle.size() >= static_cast<size_t>(kHandleCount)) return -1;
    int32_t handle;
    do {
        handle = kFirstHandle + sinks.next;
        // Numbers are handed out in turn and wrap after the last, so a handle just closed is not
        // given out again at once.
        sinks.next = (sinks.next + 1) % kHandleCount;
    } while (sinks.byHandle.count(handle) != 0);
    try {
        // The insertion may allocate and throw, which must not leave a noexcept function. The sink
        // is truncated only after it succeeds, so a failed open keeps the contents.
        sinks.byHandle.emplace(handle, sink);
    } catch (...) {
        return -1;
    }
    if (flags & KRN_OPEN_TRUNCATE) sink->truncate();
    sink->seek(0, KRN_SEEK_SET);
    return handle;
}

bool isMemorySinkHandle(int32_t handle) noexcept {
    // Tests the range only, 0x60000000 to 0x60FFFFFF, not whether the handle is open. The first
    // comparison keeps the subtraction from overflowing.
    return handle >= kFirstHandle && handle - kFirstHandle < kHandleCount;
}

// The lock is released on return, so whoever holds the sink must keep it alive while the pointer
// is in use.
MemorySink *memorySinkFor(int32_t handle) noexcept {
    SinkTable &sinks = table();
    const std::lock_guard<std::mutex> guard(sinks.lock);
    const auto found = sinks.byHandle.find(handle);
    return found == sinks.byHandle.end() ? nullptr : found->second;
}

// The bytes and the registered name remain, so the contents can be collected or the sink opened
// again; closing the same handle twice gives -1.
int32_t closeMemorySink(int32_t handle) noexcept {
    SinkTable &sinks = table();
    const std::lock_guard<std::mutex> guard(sinks.lock);
    return sinks.byHandle.erase(handle) != 0 ? 1 : -1;
}

} // namespace wpgkernel
