// A picture as a WPG file of its own: the view in which it is the first
// bitmap, cut where its load stops reading, and an end record after.
#include "wpg_host.hpp"

#include "picture_extent.hpp"
#include "wpg_kernel.h"

#include <algorithm>

namespace wpghost {

namespace {

// The end record: its type and a short length of no data.
constexpr uint8_t kEndRecord[2] = {REC_END, 0};

PictureExtent extentOf(const View &view) {
    const int32_t handle = krnOpen(view.name(), KRN_OPEN_BINARY, KRN_MODE_READABLE);
    if (handle < 0) throw StatusError(STATUS_OPEN_FAILED, "cannot open the view");
    struct Closer {
        int32_t handle;
        ~Closer() { krnClose(handle); }
    } closer{handle};
    return readPictureExtent(handle);
}

} // namespace

std::vector<KrnViewRange> extractedPictureRanges(const std::vector<KrnViewRange> &ranges) {
    const PictureExtent extent = extentOf(View(ranges));
    if (!extent.ok()) throw Error("cannot be extracted: " + extent.refusal);
    std::vector<KrnViewRange> kept;
    uint64_t at = 0; // where each range begins in the view
    const auto end = static_cast<uint64_t>(extent.end);
    for (KrnViewRange range : ranges) {
        if (at >= end) break;
        range.Size = std::min(range.Size, end - at);
        at += range.Size;
        kept.push_back(range);
    }
    kept.push_back({KRN_VIEW_MEMORY, kEndRecord, -1, nullptr, 0, sizeof kEndRecord});
    return kept;
}

} // namespace wpghost
