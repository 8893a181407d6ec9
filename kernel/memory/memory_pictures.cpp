// The picture list of a file in memory, as the filter sees it: its first
// bitmap, described by the loader itself (size, depth, palette, resolution)
// from a load stopped before the first row.
#include "memory_file.hpp"

#include "memory_errors.hpp"
#include "shared_filter.hpp"

#include "../host/filter_library.hpp"
#include "wpg/layout.hpp"

#include <algorithm>
#include <cstring>

namespace wpgmemory {

namespace {

struct HeaderSeen {};

class HeaderProbe : public wpghost::RowSink {
public:
    void begin(const wpghost::ImageHeader &header) override {
        header_ = header;
        throw HeaderSeen{};
    }
    void row(int32_t, const uint8_t *) override {}
    wpghost::ImageHeader header_;
};

bool startsWithMagic(const WpgmFile &file) {
    return file.size >= sizeof wpg::kMagic &&
           std::memcmp(file.bytes, wpg::kMagic, sizeof wpg::kMagic) == 0;
}

} // namespace

void listPictures(WpgmFile &file) {
    if (file.size == 0) throw Failure(WPGM_NOT_WPG, "empty file");
    if (!startsWithMagic(file)) throw Failure(WPGM_NOT_WPG, "not a WPG file");
    const wpghost::Filter &filter = sharedFilter();
    HeaderProbe probe;
    try {
        wpghost::loadFromName(wpghost::FilterAccess::library(filter), file.whole->name(), probe,
                              {});
    } catch (const HeaderSeen &) {
    } catch (const wpghost::StatusError &failure) {
        throw loadFailure(file, 1, failure.status());
    }
    WpgmPicture picture{};
    picture.index = 1;
    picture.width = probe.header_.width;
    picture.height = probe.header_.height;
    picture.bitsPerPixel = probe.header_.bitsPerPixel;
    picture.xResolution = probe.header_.xResolution;
    picture.yResolution = probe.header_.yResolution;
    picture.colorCount = static_cast<int32_t>(std::min<size_t>(probe.header_.palette.size(), 256));
    for (int32_t i = 0; i < picture.colorCount; ++i) {
        const wpghost::Color color = probe.header_.palette[static_cast<size_t>(i)];
        picture.colors[i][0] = color.red;
        picture.colors[i][1] = color.green;
        picture.colors[i][2] = color.blue;
    }
    file.pictures.assign(1, picture);
}

std::vector<KrnViewRange> pictureRanges(const WpgmFile &file, int32_t) {
    return {{KRN_VIEW_MEMORY, file.bytes, -1, nullptr, 0, static_cast<uint64_t>(file.size)}};
}

Failure loadFailure(const WpgmFile &, int32_t, int32_t status) {
    if (status == STATUS_NO_MEMORY) return Failure(WPGM_NO_MEMORY, "out of memory");
    return Failure(WPGM_DAMAGED, wpghost::statusMessage(status));
}

} // namespace wpgmemory
