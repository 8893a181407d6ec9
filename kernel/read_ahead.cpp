#include "read_ahead.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <unistd.h>

namespace wpgkernel {

std::atomic<detail::Slot *> detail::pages[detail::kPages];

namespace {

using namespace detail;

// pread(2) until `count` bytes, the end of the file or an error: the count
// read, or -1 when an error came before any byte.
int64_t readAt(int descriptor, uint8_t *bytes, uint32_t count, int64_t offset) {
    uint32_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(descriptor, bytes + done, count - done, offset + done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return done > 0 ? int64_t{done} : -1;
        if (got == 0) break;
        done += static_cast<uint32_t>(got);
    }
    return done;
}

Slot *slotFor(int descriptor, bool make) {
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

int32_t ReadAhead::readThrough(void *buffer, uint32_t count) {
    if (count > INT32_MAX) count = INT32_MAX;
    auto *bytes = static_cast<uint8_t *>(buffer);
    uint32_t done = 0;
    while (done < count) {
        const uint32_t wanted = count - done;
        if (position_ >= start_ && position_ < start_ + fill_) {
            const auto at = static_cast<uint32_t>(position_ - start_);
            const uint32_t taken = std::min(wanted, fill_ - at);
            std::memcpy(bytes + done, buffer_ + at, taken);
            done += taken;
            position_ += taken;
            continue;
        }
        if (wanted >= kCapacity) {
            // A large read gains nothing from passing through the buffer.
            const int64_t got = readAt(descriptor_, bytes + done, wanted, position_);
            if (got < 0) return done > 0 ? static_cast<int32_t>(done) : -1;
            done += static_cast<uint32_t>(got);
            position_ += got;
            break;
        }
        if (!refill()) return done > 0 ? static_cast<int32_t>(done) : -1;
        if (fill_ == 0) break; // the end of the file
    }
    return static_cast<int32_t>(done);
}

bool ReadAhead::refill() {
    // One pread(2) for the whole buffer; a short count is kept as it is (the
    // next read past it asks again), so a buffer costs one system call.
    ssize_t got;
    do {
        got = ::pread(descriptor_, buffer_, kCapacity, position_);
    } while (got < 0 && errno == EINTR);
    start_ = position_;
    fill_ = got > 0 ? static_cast<uint32_t>(got) : 0;
    return got >= 0;
}

void attachReadAhead(int descriptor) noexcept {
    Slot *slot = slotFor(descriptor, true);
    if (slot == nullptr) return;
    auto *ahead = new (std::nothrow) ReadAhead(descriptor);
    if (ahead == nullptr) return;
    // A buffer still in the slot belonged to a descriptor that was closed
    // without krnClose; its number is this descriptor's now.
    delete slot->exchange(ahead, std::memory_order_acq_rel);
}

void detachReadAhead(int descriptor) noexcept {
    Slot *slot = slotFor(descriptor, false);
    if (slot != nullptr) delete slot->exchange(nullptr, std::memory_order_acq_rel);
}

} // namespace wpgkernel
