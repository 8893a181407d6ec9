// The registry of views and the reading of their ranges. A view is found by
// the address of its name (see wpg_views.h); each open gets a handle of its
// own with a read-ahead buffer whose byte source is the view, so that views
// read exactly as files do, through the same inline paths.
#include "views.hpp"

#include "../read_ahead.hpp"
#include "view_platform.hpp"
#include "wpg_export.h"
#include "wpg_kernel.h"
#include "wpg_views.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

namespace wpgkernel {
namespace {

struct Range {
    uint64_t viewStart; // where the range begins in the view
    uint64_t size;
    const uint8_t *memory; // null for a file range
    ViewFile file;
    uint64_t fileOffset;
};

struct View {
    // The name is the empty string; the tag after its zero is for debuggers.
    char name[32] = {};
    std::vector<Range> ranges; // in view order, none empty
    uint64_t size = 0;
    // Reads share it; unregistering takes it alone, so that no read is in
    // progress when the memory is given back and the files are closed.
    mutable std::shared_mutex lock;
    bool revoked = false;

    View() = default;
    View(const View &) = delete;
    View &operator=(const View &) = delete;
    ~View() { closeFiles(); }

    void closeFiles() noexcept {
        for (Range &range : ranges) {
            if (range.memory == nullptr && range.file != -1) closeViewFile(range.file);
            range.file = -1;
        }
    }
};

std::mutex registryLock;
std::unordered_map<const char *, std::shared_ptr<View>> registry;
// Lets krnOpen of a path skip the lock when no view exists.
std::atomic<uint32_t> registeredViews{0};
std::atomic<uint32_t> viewSerial{0};

// A range's bytes from `at` (inside it) on: the count read, or -1.
int64_t readRange(const Range &range, uint64_t at, uint8_t *bytes, uint32_t count) noexcept {
    const uint64_t left = range.size - at;
    const auto take = static_cast<uint32_t>(std::min<uint64_t>(count, left));
    if (range.memory != nullptr) {
        std::memcpy(bytes, range.memory + at, take);
        return take;
    }
    return readViewFile(range.file, bytes, take, range.fileOffset + at);
}

// The ByteSource of an open view: as many bytes as there are from `offset`,
// across ranges. A file range that ends early (its file shrank) ends the read
// there, as the end of a file does.
int64_t readView(const void *context, uint8_t *bytes, uint32_t count, int64_t offset) {
    const auto &view = *static_cast<const View *>(context);
    std::shared_lock guard(view.lock);
    if (view.revoked) return -1;
    if (offset < 0) return -1;
    auto position = static_cast<uint64_t>(offset);
    if (position >= view.size) return 0;
    auto range = std::upper_bound(
        view.ranges.begin(), view.ranges.end(), position,
        [](uint64_t at, const Range &candidate) { return at < candidate.viewStart; });
    --range; // the last range that begins at or before the position
    uint32_t done = 0;
    while (done < count && range != view.ranges.end()) {
        const uint64_t at = position - range->viewStart;
        const int64_t got = readRange(*range, at, bytes + done, count - done);
        if (got < 0) return done > 0 ? int64_t{done} : -1;
        done += static_cast<uint32_t>(got);
        position += static_cast<uint64_t>(got);
        if (static_cast<uint64_t>(got) < range->size - at) break;
        ++range;
    }
    return done;
}

bool addRange(View &view, const KrnViewRange &given) noexcept {
    Range range{view.size, given.Size, nullptr, -1, given.Offset};
    uint64_t end = 0;
    if (__builtin_add_overflow(given.Offset, given.Size, &end)) return false;
    switch (given.Kind) {
    case KRN_VIEW_MEMORY:
        if (given.Size == 0) return true;
        if (given.Memory == nullptr ||
            end > UINTPTR_MAX - reinterpret_cast<uintptr_t>(given.Memory))
            return false;
        range.memory = static_cast<const uint8_t *>(given.Memory) + given.Offset;
        break;
    case KRN_VIEW_FILE:
    case KRN_VIEW_PATH: {
        uint64_t fileSize = 0;
        const bool opened =
            given.Kind == KRN_VIEW_FILE
                ? duplicateViewFile(given.Handle, range.file, fileSize)
                : given.Path != nullptr && openViewFile(given.Path, range.file, fileSize);
        if (!opened) return false;
        if (end > fileSize || given.Size == 0) {
            closeViewFile(range.file);
            return end <= fileSize;
        }
        break;
    }
    default:
        return false;
    }
    if (__builtin_add_overflow(view.size, given.Size, &view.size)) {
        if (range.memory == nullptr) closeViewFile(range.file);
        return false;
    }
    try {
        view.ranges.push_back(range);
    } catch (...) {
        if (range.memory == nullptr) closeViewFile(range.file);
        return false;
    }
    return true;
}

} // namespace

bool openIfView(const char *name, int32_t flags, int32_t &handle) noexcept {
    if (registeredViews.load(std::memory_order_acquire) == 0) return false;
    std::shared_ptr<View> view;
    {
        std::lock_guard guard(registryLock);
        const auto found = registry.find(name);
        if (found == registry.end()) return false;
        view = found->second;
    }
    handle = -1;
    if ((flags & (KRN_OPEN_READ_WRITE | KRN_OPEN_CREATE | KRN_OPEN_TRUNCATE)) != 0) {
        errno = EACCES;
        return true;
    }
    int32_t opened = -1;
    int key = -1;
    if (!makeViewHandle(opened, key)) return true;
    const View *source = view.get();
    if (!attachReadAhead(key, ByteSource{readView, source, std::move(view)})) {
        discardViewHandle(opened);
        errno = ENOMEM;
        return true;
    }
    handle = opened;
    return true;
}

} // namespace wpgkernel

extern "C" {

WPG_EXPORT const char *krnRegisterView(const KrnViewRange *ranges, uint32_t count) {
    using namespace wpgkernel;
    if (ranges == nullptr && count != 0) return nullptr;
    std::shared_ptr<View> view;
    try {
        view = std::make_shared<View>();
        view->ranges.reserve(count);
    } catch (...) {
        return nullptr;
    }
    for (uint32_t i = 0; i < count; ++i)
        if (!addRange(*view, ranges[i])) return nullptr; // the view closes what it opened
    const uint32_t serial = viewSerial.fetch_add(1, std::memory_order_relaxed) + 1;
    std::snprintf(view->name + 1, sizeof view->name - 1, "wpg view %u", serial);
    const char *name = view->name;
    try {
        std::lock_guard guard(registryLock);
        registry.emplace(name, std::move(view));
    } catch (...) {
        return nullptr;
    }
    registeredViews.fetch_add(1, std::memory_order_release);
    return name;
}

WPG_EXPORT int32_t krnUnregisterView(const char *name) {
    using namespace wpgkernel;
    std::shared_ptr<View> view;
    {
        std::lock_guard guard(registryLock);
        const auto found = registry.find(name);
        if (found == registry.end()) return -1;
        view = std::move(found->second);
        registry.erase(found);
    }
    registeredViews.fetch_sub(1, std::memory_order_release);
    std::unique_lock guard(view->lock);
    view->revoked = true;
    view->closeFiles();
    return 1;
}
}
