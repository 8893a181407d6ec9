/*
 * Reduces an image's colours in two independent steps. medianCutPalette counts the distinct
 * colours, keeps them in one list and splits that list into boxes, each a contiguous range, whose
 * means become the palette. mapToPalette then looks up an entry for each pixel through
 * NearestEntry, which remembers colours already answered, and can carry the rounding error on to
 * neighbouring pixels. Ties are settled by fixed rules throughout, so equal input gives equal
 * output.
 */
#include "quantize.hpp"

#include <algorithm>
#include <array>
#include <unordered_map>

namespace wpgtool {

namespace {

struct Weighted {
    std::array<uint8_t, 3> rgb;
    uint32_t count;
};

// The boxes divide the colour list without gaps or overlap, so sorting inside one box leaves the
// others intact.
struct Box {
    size_t begin, end; // a range of the colour list
    uint64_t pixels;
    int longestChannel;
    int extent;
};

Box measure(const std::vector<Weighted> &colors, size_t begin, size_t end) {
    // An extent of -1 lets the first channel win even when a box holds a single colour and all its
    // extents are 0. On equal extents the earlier channel stays.
    Box box{begin, end, 0, 0, -1};
    std::array<int, 3> low{255, 255, 255}, high{0, 0, 0};
    for (size_t i = begin; i < end; ++i) {
        box.pixels += colors[i].count;
        for (int c = 0; c < 3; ++c) {
            low[c] = std::min<int>(low[c], colors[i].rgb[c]);
            high[c] = std::max<int>(high[c], colors[i].rgb[c]);
        }
    }
    for (int c = 0; c < 3; ++c)
        if (high[c] - low[c] > box.extent) {
            box.extent = high[c] - low[c];
            box.longestChannel = c;
        }
    return box;
}

uint32_t key(const uint8_t *rgb) {
    return uint32_t{rgb[0]} << 16 | uint32_t{rgb[1]} << 8 | rgb[2];
}

int distance(const int *rgb, wpghost::Color color) {
    const int dr = rgb[0] - color.red, dg = rgb[1] - color.green, db = rgb[2] - color.blue;
    return dr * dr + dg * dg + db * db;
}

// Holds a reference, so the palette must outlive it. The palette needs at least one entry, as
// entry 0 is read unconditionally, and at most 256, as the index is returned in a byte. Channels
// must lie in 0 to 255, or different colours would share a cache key. Among equally near entries
// the lowest index wins.
class NearestEntry {
public:
    explicit NearestEntry(const std::vector<wpghost::Color> &palette) : palette_(palette) {}

    uint8_t operator()(const int *rgb) {
        const uint32_t k = static_cast<uint32_t>(rgb[0]) << 16 |
                           static_cast<uint32_t>(rgb[1]) << 8 | static_cast<uint32_t>(rgb[2]);
        if (auto found = cache_.find(k); found != cache_.end()) return found->second;
        size_t best = 0;
        int bestDistance = distance(rgb, palette_[0]);
        for (size_t i = 1; i < palette_.size(); ++i)
            if (const int d = distance(rgb, palette_[i]); d < bestDistance) {
                best = i;
                bestDistance = d;
            }
        const auto index = static_cast<uint8_t>(best);
        cache_.emplace(k, index);
        return index;
    }

private:
    const std::vector<wpghost::Color> &palette_;
    std::unordered_map<uint32_t, uint8_t> cache_;
};

} // namespace

std::vector<wpghost::Color> medianCutPalette(const std::vector<uint8_t> &rgb, size_t colors) {
    std::unordered_map<uint32_t, uint32_t> histogram;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        ++histogram[key(&rgb[i])];
    std::vector<Weighted> list;
    list.reserve(histogram.size());
    for (const auto &[k, count] : histogram)
        list.push_back({{uint8_t(k >> 16), uint8_t(k >> 8), uint8_t(k)}, count});
    // A fixed order, so that the same image always gets the same palette.
    std::sort(list.begin(), list.end(),
              [](const Weighted &a, const Weighted &b) { return a.rgb < b.rgb; });
    if (list.empty() || colors == 0) return {};

    std::vector<Box> boxes{measure(list, 0, list.size())};
    while (boxes.size() < colors) {
        // The box with the most pixels among those that can still be cut.
        auto widest = boxes.end();
        for (auto box = boxes.begin(); box != boxes.end(); ++box)
            if (box->end - box->begin > 1 &&
                (widest == boxes.end() || box->pixels > widest->pixels))
                widest = box;
        // Every box is down to one colour, so the palette comes out shorter than asked and holds
        // the image's exact colours.
        if (widest == boxes.end()) break;
        // A copy, because the box is overwritten below, and push_back may then move the vector and
        // invalidate widest.
        const Box box = *widest;
        const int channel = box.longestChannel;
        std::sort(list.begin() + static_cast<ptrdiff_t>(box.begin),
                  list.begin() + static_cast<ptrdiff_t>(box.end),
                  [channel](const Weighted &a, const Weighted &b) {
                      // Comparing the whole colour on a tie gives distinct colours a single
                      // possible order, which std::sort alone does not promise.
                      return a.rgb[channel] != b.rgb[channel] ? a.rgb[channel] < b.rgb[channel]
                                                              : a.rgb < b.rgb;
                  });
        // The median by pixels, keeping at least one colour on each side.
        size_t cut = box.begin + 1;
        // Counts of 1, 2, 3, 4 make 10 pixels, half being 5: below grows from 1 to 3, and adding
        // the next 3 would make 6, so the cut leaves 1, 2 on the left and 3, 4 on the right.
        uint64_t below = list[box.begin].count;
        while (cut < box.end - 1 && below + list[cut].count <= box.pixels / 2)
            below += list[cut++].count;
        *widest = measure(list, box.begin, cut);
        boxes.push_back(measure(list, cut, box.end));
    }

    std::vector<wpghost::Color> palette;
    for (const Box &box : boxes) {
        std::array<uint64_t, 3> sum{};
        for (size_t i = box.begin; i < box.end; ++i)
            for (int c = 0; c < 3; ++c)
                sum[c] += uint64_t{list[i].rgb[c]} * list[i].count;
        auto mean = [&](int c) {
            // Half the divisor is added to round to nearest: one pixel of 10 and one of 11 give
            // (21 + 1) / 2 = 11. A box holds at least one colour, so pixels is never 0.
            return static_cast<uint8_t>((sum[c] + box.pixels / 2) / box.pixels);
        };
        palette.push_back({mean(0), mean(1), mean(2)});
    }
    return palette;
}

std::vector<uint8_t> mapToPalette(const std::vector<uint8_t> &rgb, int32_t width, int32_t height,
                                  const std::vector<wpghost::Color> &palette, bool dither) {
    const auto w = static_cast<size_t>(width), h = static_cast<size_t>(height);
    std::vector<uint8_t> indices(w * h);
    NearestEntry nearest(palette);
    if (!dither) {
        for (size_t i = 0; i < w * h; ++i) {
            const int pixel[3] = {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
            indices[i] = nearest(pixel);
        }
        return indices;
    }
    // Errors in sixteenths, for this row and the next, with a pixel of room
    // on either side.
    std::vector<int> current((w + 2) * 3, 0), next((w + 2) * 3, 0);
    for (size_t y = 0; y < h; ++y) {
        std::fill(next.begin(), next.end(), 0);
        for (size_t x = 0; x < w; ++x) {
            const size_t i = y * w + x;
            int pixel[3];
            for (int c = 0; c < 3; ++c)
                pixel[c] = std::clamp(rgb[3 * i + c] + (current[(x + 1) * 3 + c] + 8) / 16, 0, 255);
            const uint8_t index = nearest(pixel);
            indices[i] = index;
            const wpghost::Color chosen = palette[index];
            // Measured from the clamped value, so whatever the clamp cut off is not passed on.
            const int error[3] = {pixel[0] - chosen.red, pixel[1] - chosen.green,
                                  pixel[2] - chosen.blue};
            for (int c = 0; c < 3; ++c) {
                // The weights add up to 16, so the whole error is handed on: 10 becomes 70, 30, 50
                // and 10 sixteenths. Shares that fall beyond either edge land in the spare cells,
                // which are never read.
                current[(x + 2) * 3 + c] += error[c] * 7;
                next[x * 3 + c] += error[c] * 3;
                next[(x + 1) * 3 + c] += error[c] * 5;
                next[(x + 2) * 3 + c] += error[c];
            }
        }
        // What was gathered for the next row becomes current; the old row's buffer is cleared at
        // the top of the loop before it is used again.
        std::swap(current, next);
    }
    return indices;
}

} // namespace wpgtool
