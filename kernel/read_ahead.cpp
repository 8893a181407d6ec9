#include "read_ahead.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#if !defined(_WIN32)
#include <cerrno>
#include <unistd.h>
#endif

namespace wpgkernel {

detail::Slot detail::firstPage[detail::kSlotsPerPage];
std::atomic<detail::Slot *> detail::pages[detail::kPages];

namespace {

using namespace detail;

// Asks the source until `count` bytes, the end or an error: the count read,
// or -1 when an error came before any byte.
int64_t readAll(const ByteSource &source, uint8_t *bytes, uint32_t count, int64_t offset) {
    uint32_t done = 0;
    while (done < count) {
        const int64_t got =
            source.readAt(source.context, bytes + done, count - done, offset + done);
        if (got < 0) return done > 0 ? int64_t{done} : -1;
        if (got == 0) break;
        done += static_cast<uint32_t>(got);
    }
    return done;
}

Slot *slotFor(int descriptor, bool make) {
    if (descriptor >= 0 && descriptor < kSlotsPerPage) return &firstPage[descriptor];
    if (descriptor < 0 || descriptor >= kPages * kSlotsPerPage) return nullptr;
    std::atomic<Slot *> &page = pages[descriptor >> kSlotBits];
    Slot *slots = page.load(std::memory_order_acquire);
    if (slots == nullptr && make) {
        Slot *fresh = new (std::nothrow) Slot[kSlotsPerPage]{};
        if (fresh == nullptr) return nullptr;
        if (page.compare_exchange_strong(slots, fresh, std::memory_order_acq_rel)) {
            slots = fresh;
        } else {
            delete[] fresh; // another thread made the page first
        }
    }
    return slots == nullptr ? nullptr : &slots[descriptor & (kSlotsPerPage - 1)];
}

} // namespace

#if !defined(_WIN32)
int64_t preadOnce(int descriptor, uint8_t *bytes, uint32_t count, int64_t offset) noexcept {
    ssize_t got;
    do {
        got = ::pread(descriptor, bytes, count, offset);
    } while (got < 0 && errno == EINTR);
    return got;
}

namespace {
int64_t readFileAt(const void *context, uint8_t *bytes, uint32_t count, int64_t offset) {
    return preadOnce(static_cast<int>(reinterpret_cast<intptr_t>(context)), bytes, count, offset);
}
} // namespace

ByteSource fileSource(int descriptor) noexcept {
    return {readFileAt, reinterpret_cast<const void *>(static_cast<intptr_t>(descriptor)), {}};
}
#endif

int32_t ReadAhead::readThrough(void *buffer, uint32_t count) {
    if (count > INT32_MAX) count = INT32_MAX;
    auto *bytes = static_cast<uint8_t *>(buffer);
    if (count >= kCapacity) {
        // A large read gains nothing from passing through the buffer: what
        // the buffer holds, then the rest straight from the file.
        const uint32_t held = fill_ - at_;
        std::memcpy(bytes, buffer_ + at_, held);
        const int64_t position = start_ + fill_;
        const int64_t got = readAll(source_, bytes + held, count - held, position);
        if (got < 0) {
            at_ = fill_;
            return held > 0 ? static_cast<int32_t>(held) : -1;
        }
        moveTo(position + got);
        return static_cast<int32_t>(held + static_cast<uint32_t>(got));
    }
    while (count > fill_ - at_) {
        const int64_t got = refill();
        if (got <= 0) {
            // The end of the file, or an error: what the buffer still holds.
            const uint32_t held = fill_ - at_;
            std::memcpy(bytes, buffer_ + at_, held);
            at_ = fill_;
            return held > 0 || got == 0 ? static_cast<int32_t>(held) : -1;
        }
    }
    std::memcpy(bytes, buffer_ + at_, count);
    at_ += count;
    return static_cast<int32_t>(count);
}

int32_t ReadAhead::seekFar(int32_t offset, bool relative) {
    const int64_t target = (relative ? start_ + at_ : 0) + offset;
    if (target < 0) return -1;
    moveTo(target);
    return target <= INT32_MAX ? static_cast<int32_t>(target) : -1;
}

void ReadAhead::moveTo(int64_t target) {
    if (target >= start_ && target - start_ <= fill_) {
        at_ = static_cast<uint32_t>(target - start_);
    } else {
        setBuffer(target, 0);
    }
}

void ReadAhead::setBuffer(int64_t start, uint32_t fill) {
    start_ = start;
    at_ = 0;
    fill_ = fill;
    window_ = start + fill <= INT32_MAX ? static_cast<int32_t>(start) : -1;
}

int64_t ReadAhead::refill() {
    // The bytes not yet delivered move to the front and the file after them
    // fills the rest, so that a small read across the buffer's end comes from
    // the buffer in one piece, and a seek back to where it began (as the scan
    // makes after reading a colormap's entries past its record) finds them
    // there. One pread(2) a call; a short count is kept as it is (the next
    // read past it asks again).
    const uint32_t held = fill_ - at_;
    std::memmove(buffer_, buffer_ + at_, held);
    const int64_t end = start_ + fill_;
    const int64_t got = source_.readAt(source_.context, buffer_ + held, kCapacity - held, end);
    setBuffer(end - held, held + (got > 0 ? static_cast<uint32_t>(got) : 0));
    return got;
}

bool attachReadAhead(int descriptor, ByteSource source) noexcept {
    Slot *slot = slotFor(descriptor, true);
    if (slot == nullptr) return false;
    auto *ahead = new (std::nothrow) ReadAhead(std::move(source));
    if (ahead == nullptr) return false;
    // A buffer still in the slot belonged to a descriptor that was closed
    // without krnClose; its number is this descriptor's now.
    delete slot->exchange(ahead, std::memory_order_acq_rel);
    return true;
}

void detachReadAhead(int descriptor) noexcept {
    Slot *slot = slotFor(descriptor, false);
    if (slot != nullptr) delete slot->exchange(nullptr, std::memory_order_acq_rel);
}

} // namespace wpgkernel
