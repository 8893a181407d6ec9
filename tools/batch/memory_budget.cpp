/*
 * Counts the bytes taken from one process-wide limit, changing the count under a mutex. A
 * MemoryShare registers itself in a thread-local pointer and reserves a job's amount up front,
 * waiting for room if it must. Later draws on that thread are set against the reservation, and
 * only what exceeds it touches the common count, failing at once when there is no room. The
 * share's destructor returns what is left.
 */
#include "batch/memory_budget.hpp"

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <stdexcept>

namespace wpgtool {

namespace {

struct Budget {
    std::mutex mutex;
    std::condition_variable freed;
    uint64_t size = kDefaultMaxMemory;
    uint64_t taken = 0;
};

Budget &budget() {
    static Budget instance;
    return instance;
}

thread_local MemoryShare *currentShare = nullptr;

std::runtime_error overBudget(uint64_t bytes, const std::string &what) {
    return std::runtime_error(what + " needs " + memoryText(bytes) +
                              ", more than --max-memory allows (" + memoryText(budget().size) +
                              ")");
}

// Takes `bytes` now if they are free.
bool takeIfFree(uint64_t bytes) {
    Budget &b = budget();
    std::lock_guard lock(b.mutex);
    // Subtracting keeps the test from overflowing, as taken + bytes could for a huge request; it
    // relies on taken never exceeding size.
    if (bytes > b.size - b.taken) return false;
    b.taken += bytes;
    return true;
}

void giveBack(uint64_t bytes) {
    if (bytes == 0) return;
    Budget &b = budget();
    {
        std::lock_guard lock(b.mutex);
        b.taken -= bytes;
    }
    // Wakes every waiter, since each needs a different amount and a single wake-up could reach one
    // that still does not fit.
    b.freed.notify_all();
}

} // namespace

void setMemoryBudget(uint64_t bytes) {
    budget().size = bytes;
}

uint64_t memoryBudget() {
    return budget().size;
}

uint64_t memoryInUse() {
    Budget &b = budget();
    std::lock_guard lock(b.mutex);
    return b.taken;
}

std::optional<uint64_t> parseMemorySize(const std::string &text) {
    uint64_t number = 0;
    const char *at = text.data(), *end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(at, end, number);
    if (error != std::errc() || stop == at) return std::nullopt;
    unsigned shift = 0;
    if (stop != end) {
        if (stop + 1 != end) return std::nullopt;
        switch (*stop) {
        case 'K':
        case 'k':
            shift = 10;
            break;
        case 'M':
        case 'm':
            shift = 20;
            break;
        case 'G':
        case 'g':
            shift = 30;
            break;
        default:
            return std::nullopt;
        }
    }
    // Tested before shifting, so that no high bits are lost: with G the number may be at most 2^34
    // - 1.
    if (number > (UINT64_MAX >> shift)) return std::nullopt;
    number <<= shift;
    if (number < (uint64_t{1} << 20)) return std::nullopt;
    return number;
}

// Whole units are rounded up, so one byte over 1 MiB reads "2 MiB"; GiB are given to one decimal.
std::string memoryText(uint64_t bytes) {
    constexpr uint64_t kMiB = uint64_t{1} << 20, kGiB = uint64_t{1} << 30;
    char text[32];
    if (bytes >= kGiB)
        std::snprintf(text, sizeof text, "%.1f GiB", static_cast<double>(bytes) / kGiB);
    else if (bytes >= kMiB)
        std::snprintf(text, sizeof text, "%llu MiB",
                      static_cast<unsigned long long>((bytes + kMiB - 1) / kMiB));
    else
        std::snprintf(text, sizeof text, "%llu KiB",
                      static_cast<unsigned long long>((bytes + 1023) / 1024));
    return text;
}

MemoryShare::MemoryShare() {
    if (currentShare != nullptr) throw std::logic_error("a second memory share in one job");
    currentShare = this;
}

void MemoryShare::take(uint64_t bytes, const std::string &what) {
    if (bytes_ != 0 || drawn_ != 0) throw std::logic_error("a memory share taken twice");
    Budget &b = budget();
    // Refused before the wait, which could otherwise never end.
    if (bytes > b.size) throw overBudget(bytes, what);
    std::unique_lock lock(b.mutex);
    b.freed.wait(lock, [&] { return bytes <= b.size - b.taken; });
    b.taken += bytes;
    bytes_ = bytes;
}

MemoryShare::~MemoryShare() {
    currentShare = nullptr;
    // The larger of the two is what the budget counts for this job: the reservation, plus draws
    // that went beyond it.
    giveBack(std::max(bytes_, drawn_));
}

void drawOnMemoryShare(uint64_t bytes) {
    MemoryShare *share = currentShare;
    // With 10 MiB reserved and 8 drawn, room is 2 MiB; a draw of 5 takes 3 more from the budget
    // and leaves drawn_ at 13.
    const uint64_t room =
        share == nullptr ? 0 : share->bytes_ - std::min(share->drawn_, share->bytes_);
    const uint64_t beyond = bytes > room ? bytes - room : 0;
    if (beyond > 0 && !takeIfFree(beyond))
        throw overBudget(bytes, "a buffer of " + memoryText(bytes));
    if (share != nullptr) share->drawn_ += bytes;
}

void returnToMemoryShare(uint64_t bytes) {
    if (bytes == 0) return;
    MemoryShare *share = currentShare;
    if (share == nullptr) {
        giveBack(bytes);
        return;
    }
    // What was drawn beyond the share goes back to the budget at once.
    const uint64_t beyond = share->drawn_ > share->bytes_ ? share->drawn_ - share->bytes_ : 0;
    share->drawn_ -= bytes;
    const uint64_t stillBeyond = share->drawn_ > share->bytes_ ? share->drawn_ - share->bytes_ : 0;
    // Only the part of the excess that has gone is returned: going from 13 MiB drawn to 8 on a
    // share of 10 gives back 3, and the other 2 stay reserved.
    giveBack(beyond - stillBeyond);
}

} // namespace wpgtool
