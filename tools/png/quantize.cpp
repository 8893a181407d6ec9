/*
 * Reduces 24-bit colours to a palette and maps pixels to it, both over one grid of colour cells.
 * ColourHistogram::add sums pixels per cell, medianCutPalette splits the occupied cells into boxes
 * and averages each box, and PaletteMapper gives each pixel the index of its nearest entry. The
 * mapper builds a list of possible entries for a cell on first use. With dithering it carries
 * errors from one row to the next, so rows must be mapped in order from the top.
 */
#include "png/quantize.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>

namespace wpgtool {

namespace {

constexpr unsigned kCellBits = 5;
constexpr size_t kCells = size_t{1} << (3 * kCellBits);
constexpr int kCellSide = 1 << (8 - kCellBits); // channel values per cell side

// Packs the top five bits of red, green and blue into one index: (255, 8, 0) gives 31 << 10 | 1 <<
// 5 | 0 = 31776. Channels must be 0 to 255, as other values would index past the cells.
template <typename Channel>
size_t cellOf(const Channel *rgb) {
    constexpr unsigned drop = 8 - kCellBits;
    return static_cast<size_t>(rgb[0]) >> drop << (2 * kCellBits) |
           static_cast<size_t>(rgb[1]) >> drop << kCellBits | static_cast<size_t>(rgb[2]) >> drop;
}

// A histogram cell as a weighted colour: its mean, its count and sums.
struct Weighted {
    std::array<uint8_t, 3> rgb;
    const ColourHistogram::Cell *cell;
};

struct Box {
    size_t begin, end; // a range of the colour list
    uint64_t pixels;
    int longestChannel;
    int extent;
};

Box measure(const std::vector<Weighted> &colors, size_t begin, size_t end) {
    Box box{begin, end, 0, 0, -1};
    std::array<int, 3> low{255, 255, 255}, high{0, 0, 0};
    for (size_t i = begin; i < end; ++i) {
        box.pixels += colors[i].cell->count;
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

int distance(const int *rgb, wpghost::Color color) {
    const int dr = rgb[0] - color.red, dg = rgb[1] - color.green, db = rgb[2] - color.blue;
    return dr * dr + dg * dg + db * db;
}

} // namespace

ColourHistogram::ColourHistogram() : cells_(kCells) {}

void ColourHistogram::add(const uint8_t *rgb, size_t pixels) {
    for (size_t i = 0; i < pixels; ++i, rgb += 3) {
        Cell &cell = cells_[cellOf(rgb)];
        ++cell.count;
        for (int c = 0; c < 3; ++c)
            cell.sum[c] += rgb[c];
    }
}

std::vector<wpghost::Color> medianCutPalette(const ColourHistogram &histogram, size_t colors) {
    std::vector<Weighted> list;
    for (const ColourHistogram::Cell &cell : histogram.cells()) {
        if (cell.count == 0) continue;
        // Adding half the count rounds to nearest: a sum of 5 over 2 pixels gives (5 + 1) / 2 = 3.
        auto mean = [&](int c) {
            return static_cast<uint8_t>((cell.sum[c] + cell.count / 2) / cell.count);
        };
        list.push_back({{mean(0), mean(1), mean(2)}, &cell});
    }
    if (list.empty() || colors == 0) return {};

    std::vector<Box> boxes{measure(list, 0, list.size())};
    while (boxes.size() < colors) {
        // The box with the most pixels among those that can still be cut.
        auto widest = boxes.end();
        for (auto box = boxes.begin(); box != boxes.end(); ++box)
            if (box->end - box->begin > 1 &&
                (widest == boxes.end() || box->pixels > widest->pixels))
                widest = box;
        // Every box is down to a single cell, so the palette comes out shorter than asked.
        if (widest == boxes.end()) break;
        // A copy, because *widest is overwritten below before box.end is used for the second half.
        const Box box = *widest;
        const int channel = box.longestChannel;
        // Ties on the channel are settled by the whole colour. Rounded means stay inside their own
        // cells, so no two are equal and the order does not depend on how std::sort treats equals.
        std::sort(list.begin() + static_cast<ptrdiff_t>(box.begin),
                  list.begin() + static_cast<ptrdiff_t>(box.end),
                  [channel](const Weighted &a, const Weighted &b) {
                      return a.rgb[channel] != b.rgb[channel] ? a.rgb[channel] < b.rgb[channel]
                                                              : a.rgb < b.rgb;
                  });
        // The median by pixels, keeping at least one cell on each side.
        size_t cut = box.begin + 1;
        // With counts 1, 1, 1, 1 half is 2, so the cut falls after two cells; with 5, 1, 1, 1 half
        // is 4 and the first cell stands alone.
        uint64_t below = list[box.begin].cell->count;
        while (cut < box.end - 1 && below + list[cut].cell->count <= box.pixels / 2)
            below += list[cut++].cell->count;
        *widest = measure(list, box.begin, cut);
        boxes.push_back(measure(list, cut, box.end));
    }

    std::vector<wpghost::Color> palette;
    // Box means come from the original channel sums, not from the cells' rounded means, so
    // rounding happens once.
    for (const Box &box : boxes) {
        std::array<uint64_t, 3> sum{};
        for (size_t i = box.begin; i < box.end; ++i)
            for (int c = 0; c < 3; ++c)
                sum[c] += list[i].cell->sum[c];
        auto mean = [&](int c) {
            return static_cast<uint8_t>((sum[c] + box.pixels / 2) / box.pixels);
        };
        palette.push_back({mean(0), mean(1), mean(2)});
    }
    return palette;
}

PaletteMapper::PaletteMapper(std::vector<wpghost::Color> palette, int32_t width, bool dither)
    : palette_(std::move(palette)), width_(static_cast<size_t>(width)), dither_(dither),
      candidates_(kCells), cellReady_(kCells, false) {
    if (dither_) {
        current_.assign((width_ + 2) * 3, 0);
        next_.assign((width_ + 2) * 3, 0);
    }
}

// An entry can be nearest to a colour of the cell only if its distance to
// the cell's box is no more than the smallest distance within which some
// entry covers the whole box (its farthest corner).
const std::vector<uint8_t> &PaletteMapper::candidates(size_t cell) {
    std::vector<uint8_t> &list = candidates_[cell];
    if (cellReady_[cell]) return list;
    const int low[3] = {static_cast<int>(cell >> (2 * kCellBits)) * kCellSide,
                        static_cast<int>(cell >> kCellBits & ((1u << kCellBits) - 1)) * kCellSide,
                        static_cast<int>(cell & ((1u << kCellBits) - 1)) * kCellSide};
    std::vector<int> nearDistance(palette_.size());
    int bound = INT_MAX;
    for (size_t i = 0; i < palette_.size(); ++i) {
        const int entry[3] = {palette_[i].red, palette_[i].green, palette_[i].blue};
        // For the cell at 0 to 7 on each channel, entry (10, 0, 0) is at least 3 away, nearSum 9,
        // and at most 10, 7 and 7 away, farSum 198.
        int nearSum = 0, farSum = 0;
        for (int c = 0; c < 3; ++c) {
            const int high = low[c] + kCellSide - 1;
            const int inside = std::clamp(entry[c], low[c], high);
            const int farthest = std::max(std::abs(entry[c] - low[c]), std::abs(entry[c] - high));
            nearSum += (entry[c] - inside) * (entry[c] - inside);
            farSum += farthest * farthest;
        }
        nearDistance[i] = nearSum;
        bound = std::min(bound, farSum);
    }
    // A second pass, since the bound is final only once every entry has been measured. Indices go
    // in ascending, which nearest() relies on for ties, and must fit a byte, so a palette has at
    // most 256 entries.
    for (size_t i = 0; i < palette_.size(); ++i)
        if (nearDistance[i] <= bound) list.push_back(static_cast<uint8_t>(i));
    cellReady_[cell] = true;
    return list;
}

uint8_t PaletteMapper::nearest(const int *rgb) {
    // The lowest index among equally near entries, as a search of the whole
    // palette in order finds.
    const std::vector<uint8_t> &list = candidates(cellOf(rgb));
    // The list is not empty as long as the palette has an entry: the one that set the bound is
    // itself within it.
    uint8_t best = list.front();
    int bestDistance = distance(rgb, palette_[best]);
    for (size_t k = 1; k < list.size(); ++k)
        if (const int d = distance(rgb, palette_[list[k]]); d < bestDistance) {
            best = list[k];
            bestDistance = d;
        }
    return best;
}

void PaletteMapper::mapRow(const uint8_t *rgb, uint8_t *indices) {
    if (!dither_) {
        for (size_t x = 0; x < width_; ++x) {
            const int pixel[3] = {rgb[3 * x], rgb[3 * x + 1], rgb[3 * x + 2]};
            indices[x] = nearest(pixel);
        }
        return;
    }
    // After the last swap next_ holds errors already spent on the row before, so it is cleared
    // before collecting new ones.
    std::fill(next_.begin(), next_.end(), 0);
    for (size_t x = 0; x < width_; ++x) {
        int pixel[3];
        // Slot x + 1 belongs to pixel x, so the writes to slots x and x + 2 stay inside the
        // buffers at both edges. The clamp keeps cellOf() in range.
        for (int c = 0; c < 3; ++c)
            pixel[c] = std::clamp(rgb[3 * x + c] + (current_[(x + 1) * 3 + c] + 8) / 16, 0, 255);
        const uint8_t index = nearest(pixel);
        indices[x] = index;
        const wpghost::Color chosen = palette_[index];
        const int error[3] = {pixel[0] - chosen.red, pixel[1] - chosen.green,
                              pixel[2] - chosen.blue};
        // The shares 7, 3, 5 and 1 add up to sixteen sixteenths. An error of 10 leaves 70 for the
        // pixel to the right, which adds (70 + 8) / 16 = 4 to it.
        for (int c = 0; c < 3; ++c) {
            current_[(x + 2) * 3 + c] += error[c] * 7;
            next_[x * 3 + c] += error[c] * 3;
            next_[(x + 1) * 3 + c] += error[c] * 5;
            next_[(x + 2) * 3 + c] += error[c];
        }
    }
    std::swap(current_, next_);
}

} // namespace wpgtool
