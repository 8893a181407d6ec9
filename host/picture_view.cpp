#include "picture_view.hpp"

#include "layout.hpp"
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
    const uint32_t length = 4 + 3u * count;
    record.push_back(REC_COLORMAP);
    if (length < wpg::kLongerLength) {
        record.push_back(static_cast<uint8_t>(length));
    } else {
        // 256 entries take 772 bytes: the word form, bit 15 clear.
        record.push_back(wpg::kLongerLength);
        record.push_back(static_cast<uint8_t>(length & 0xFF));
        record.push_back(static_cast<uint8_t>(length >> 8));
    }
    for (const uint16_t word : {uint16_t{0}, count}) {
        record.push_back(static_cast<uint8_t>(word & 0xFF));
        record.push_back(static_cast<uint8_t>(word >> 8));
    }
    for (const Color &colour : colours)
        record.insert(record.end(), {colour.red, colour.green, colour.blue});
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
