// The picture list of a file in memory, from the host side's walk of its
// records over a view of the caller's bytes.
#include "memory_file.hpp"

#include <algorithm>

namespace wpgmemory {

namespace {

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new kind. Damaged, and a value outside the enumeration, end at the return below.
int32_t statusOfKind(wpghost::FileKind kind) {
    switch (kind) {
    case wpghost::FileKind::Pictures:
        return WPGM_OK;
    case wpghost::FileKind::Empty:
    case wpghost::FileKind::NotWpg:
        return WPGM_NOT_WPG;
    case wpghost::FileKind::NotAGraphic:
    case wpghost::FileKind::UnsupportedVersion:
    case wpghost::FileKind::VectorOnly:
    case wpghost::FileKind::UnsupportedDepth:
        return WPGM_UNSUPPORTED;
    case wpghost::FileKind::Damaged:
        break;
    }
    return WPGM_DAMAGED;
}

// The record starts zeroed, so colours past colorCount read as black.
WpgmPicture toRecord(const wpghost::Picture &listed) {
    WpgmPicture picture{};
    picture.index = listed.index;
    picture.recordType = listed.recordType;
    picture.offset = listed.offset;
    picture.width = listed.width;
    picture.height = listed.height;
    picture.bitsPerPixel = listed.bitsPerPixel;
    picture.xResolution = listed.xResolution;
    picture.yResolution = listed.yResolution;
    // The colour table is filled up to 256 entries at most; a longer colormap loses the rest.
    picture.colorCount = static_cast<int32_t>(std::min<size_t>(listed.colormap.size(), 256));
    for (int32_t i = 0; i < picture.colorCount; ++i) {
        const wpghost::Color color = listed.colormap[static_cast<size_t>(i)];
        picture.colors[i][0] = color.red;
        picture.colors[i][1] = color.green;
        picture.colors[i][2] = color.blue;
    }
    return picture;
}

// Holds the caller's pointer and copies no bytes, so they must outlive each view made from the
// range.
KrnViewRange memoryRange(const WpgmFile &file, uint64_t offset, uint64_t size) {
    return {KRN_VIEW_MEMORY, file.bytes, -1, nullptr, offset, size};
}

} // namespace

// The view is needed only for the walk and goes when the function returns. Both lists are filled
// in the same order, so index - 1 finds the same picture in either.
void listPictures(WpgmFile &file) {
    const wpghost::View whole({memoryRange(file, 0, file.size)});
    file.contents = wpghost::listPictures(whole);
    const int32_t status = statusOfKind(file.contents.kind);
    // A file with pictures before some damage counts as Pictures, so it does not throw here.
    if (status != WPGM_OK) throw Failure(status, file.contents.reason);
    for (const wpghost::Picture &listed : file.contents.pictures)
        file.pictures.push_back(toRecord(listed));
}

// An index outside the list makes pictureSpans throw.
std::vector<KrnViewRange> pictureRanges(const WpgmFile &file, int32_t index) {
    std::vector<KrnViewRange> ranges;
    for (const wpghost::ByteSpan &span : wpghost::pictureSpans(file.contents, index, file.size))
        ranges.push_back(memoryRange(file, span.offset, span.size));
    return ranges;
}

// Like pictureRanges, but stops where the picture's record ends and closes with an end record. For
// ranges {0, 100} and {500, 500} and an end of 900, the second shrinks to {500, 400}. An end of
// UINT32_MAX leaves the tail of a file below 4 GiB uncut.
std::vector<KrnViewRange> extractRanges(const WpgmFile &file, int32_t index) {
    // The end record: its type and a short length of no data.
    static constexpr uint8_t kEndRecord[2] = {REC_END, 0};
    const uint64_t end = file.contents.pictures.at(static_cast<size_t>(index - 1)).end;
    std::vector<KrnViewRange> ranges;
    for (KrnViewRange range : pictureRanges(file, index)) {
        // Keeps the unsigned subtraction below from wrapping; the ranges ascend, so none after
        // this one could count either.
        if (range.Offset >= end) break;
        range.Size = std::min(range.Size, end - range.Offset);
        ranges.push_back(range);
    }
    // The array is static because the range keeps its address after the function returns.
    ranges.push_back({KRN_VIEW_MEMORY, kEndRecord, -1, nullptr, 0, sizeof kEndRecord});
    return ranges;
}

// Lack of memory says nothing about the file, so it is tested first. After that the depth decides:
// a failed picture of 8 bits is damaged, one of 24 unsupported.
Failure loadFailure(const WpgmFile &file, int32_t index, const wpghost::StatusError &failure) {
    if (failure.status() == STATUS_NO_MEMORY)
        return Failure(WPGM_NO_MEMORY, failure.what(), failure.status());
    const WpgmPicture &picture = file.pictures.at(static_cast<size_t>(index - 1));
    const bool loadableDepth =
        picture.bitsPerPixel == 1 || picture.bitsPerPixel == 4 || picture.bitsPerPixel == 8;
    return Failure(loadableDepth ? WPGM_DAMAGED : WPGM_UNSUPPORTED, failure.what(),
                   failure.status());
}

} // namespace wpgmemory
