#include "picture_view.hpp"

#include "colormap_record.hpp"
#include "wpg_filter.h"

namespace wpghost {

std::vector<uint8_t> colormapRecord(const std::vector<Color> &colours) {
    std::vector<uint8_t> record;
    if (colours.empty()) return record;
    // Start index 0 and a count of every entry: the scan stores them in
    // place and raises its colour count to exactly that many. Every entry
    // the walk lists is one the scan would hold (entries no record gave are
    // black, as the loader's zeroed table has them), and the scan writes no
    // entry past its count, so the table the loader builds its palette from
    // is the same as on the file's own bytes.
    const auto count = static_cast<uint16_t>(colours.size());
    record.resize(wpg::colormapRecordSize(count));
    uint8_t *entry = wpg::putColormapHead(record.data(), count);
    for (const Color &colour : colours) {
        entry[0] = colour.red;
        entry[1] = colour.green;
        entry[2] = colour.blue;
        entry += wpg::kColormapEntrySize;
    }
    return record;
}

View compactPictureView(const KrnViewRange &header, const Picture &picture,
                        const KrnViewRange &fromPicture) {
    std::vector<uint8_t> colormap = colormapRecord(picture.colormap);
    std::vector<KrnViewRange> ranges{header};
    if (!colormap.empty())
        ranges.push_back({KRN_VIEW_MEMORY, nullptr, -1, nullptr, 0, colormap.size()});
    ranges.push_back(fromPicture);
    return View(std::move(ranges), std::move(colormap));
}

} // namespace wpghost
