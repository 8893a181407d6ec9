/*
 * Parses a MIFF file held in memory into its images and expands packed pixel rows to one byte a
 * pixel, so that the two forms can be compared. The parser walks the bytes with one offset, moving
 * from header to pixels to the next header, and returns the images completed before the data ends
 * or stops making sense.
 */
#include "miff_reference.hpp"

#include <string>

namespace wpgtest {

std::vector<ReferenceImage> readReference(const Bytes &miff) {
    std::vector<ReferenceImage> images;
    size_t at = 0;
    // The string copy keeps every byte, zeros included, so an offset found in the text is equally
    // an offset into miff.
    const std::string text(miff.begin(), miff.end());
    while (at < text.size()) {
        const size_t end = text.find(":\x1a", at);
        if (end == std::string::npos) break;
        const std::string header = text.substr(at, end - at);
        // An absent field gives 0, so a header without colors places the pixels directly after the
        // marker. The number ends at the first character that is not a digit.
        const auto field = [&header](const std::string &name) {
            const size_t p = header.find(name + "=");
            return p == std::string::npos ? 0 : std::stoi(header.substr(p + name.size() + 1));
        };
        ReferenceImage image{field("columns"), field("rows"), {}, {}, {}};
        const size_t colormap = end + 2;
        const size_t pixels = colormap + static_cast<size_t>(field("colors")) * 3;
        const size_t pixelCount =
            static_cast<size_t>(image.columns) * static_cast<size_t>(image.rows);
        const bool direct = header.find("class=DirectClass") != std::string::npos;
        const size_t count = direct ? pixelCount * 3 : pixelCount;
        // An image whose pixels run past the end is dropped whole, and parsing stops there.
        if (pixels + count > miff.size()) break;
        if (direct) {
            image.rgb.assign(miff.begin() + static_cast<long>(pixels),
                             miff.begin() + static_cast<long>(pixels + count));
            images.push_back(std::move(image));
            at = pixels + count;
            while (at < text.size() && (text[at] == '\n' || text[at] == '\f' || text[at] == ' '))
                ++at;
            continue;
        }
        image.colormap.assign(miff.begin() + static_cast<long>(colormap),
                              miff.begin() + static_cast<long>(pixels));
        image.indices.assign(miff.begin() + static_cast<long>(pixels),
                             miff.begin() + static_cast<long>(pixels + count));
        images.push_back(std::move(image));
        at = pixels + count;
        while (at < text.size() && (text[at] == '\n' || text[at] == '\f' || text[at] == ' '))
            ++at;
    }
    return images;
}

Bytes unpack(const std::vector<Bytes> &rows, int width, int bpp) {
    Bytes pixels;
    for (const Bytes &row : rows) {
        for (int x = 0; x < width; ++x) {
            const int bit = x * bpp;
            // The leftmost pixel sits in the highest bits: at 4 bits, pixel 0 shifts by 4 and
            // pixel 1 by 0. The depth must divide 8, or a pixel would straddle two bytes and the
            // shift could turn negative.
            const int shift = 8 - bpp - bit % 8;
            pixels.push_back(static_cast<uint8_t>(row[static_cast<size_t>(bit / 8)] >> shift &
                                                  ((1 << bpp) - 1)));
        }
    }
    return pixels;
}

} // namespace wpgtest
