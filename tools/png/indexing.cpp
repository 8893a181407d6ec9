/*
 * Turns a PNG's pixels into packed palette indices, in two readings of its rows. The first,
 * surveyColours, gathers the distinct colours, the largest index and, if colours may be reduced, a
 * histogram and luminance counts. From these planIndexing settles depth, palette and mode without
 * touching the pixels. IndexedRows then reads the rows again and applies that mode, so its reader
 * must stand at the first row once more and its rows must be asked for in order.
 */
#include "png/indexing.hpp"

#include <cstdint>
#include <stdexcept>

namespace wpgtool {

namespace {

using wpghost::Color;

// Collecting stops at this size, so a list of 257 means 257 colours or more.
constexpr size_t kCountLimit = 257; // one more than any depth can index

// One byte per channel, so different colours have different keys: {1, 2, 3} gives 0x010203.
uint32_t key(Color color) {
    return uint32_t{color.red} << 16 | uint32_t{color.green} << 8 | color.blue;
}

// A list cut off at the limit still gives the right answer, as 257 distinct colours cannot all be
// black or white. An empty list counts as black and white.
bool blackAndWhiteOnly(const std::vector<Color> &colors) {
    for (const Color &color : colors)
        if (color != Color{0, 0, 0} && color != Color{255, 255, 255}) return false;
    return true;
}

// The order matters: black is index 0 and white index 1, which is what thresholding writes.
const std::vector<Color> kBlackAndWhite = {{0, 0, 0}, {255, 255, 255}};

// The weights of ITU-R BT.601, as the filter's host weighs colours too.
unsigned luminance(const uint8_t *rgb) {
    // The weights add up to 1000, so the result stays within 0 to 255 and can index the 256
    // counts. Pure red gives 76245 / 1000 = 76.
    return (299u * rgb[0] + 587u * rgb[1] + 114u * rgb[2]) / 1000u;
}

// The luminance from which pixels become white: the one that parts the
// pixels most nearly in half, so that as many are black as white where the
// picture allows. Where many pixels share the median's luminance this still
// parts the two sides of it, instead of making nearly all one colour. A
// picture of one luminance has no such cut and keeps it: black below 128.
unsigned medianThreshold(const std::array<uint64_t, 256> &luminances) {
    uint64_t total = 0;
    for (const uint64_t count : luminances)
        total += count;
    unsigned best = 128;
    uint64_t bestImbalance = UINT64_MAX, below = 0;
    for (unsigned threshold = 1; threshold < luminances.size(); ++threshold) {
        below += luminances[threshold - 1];
        if (below == 0 || below == total) continue;
        // The distance of twice the darker side from the total, zero for an even split. With 3
        // pixels at 10 and 5 at 200, thresholds 11 to 200 each give 8 - 6 = 2, and the strict
        // comparison keeps the first, 11.
        const uint64_t imbalance = below * 2 > total ? below * 2 - total : total - below * 2;
        if (imbalance < bestImbalance) {
            best = threshold;
            bestImbalance = imbalance;
        }
    }
    return best;
}

} // namespace

std::string colorCountText(size_t count) {
    return count >= kCountLimit ? "more than 256 colours" : std::to_string(count) + " colours";
}

ColourSurvey::ColourSurvey(bool withHistogram) {
    if (withHistogram) histogram_ = std::make_unique<ColourHistogram>();
}

void ColourSurvey::addRow(const uint8_t *rgb, const uint8_t *indices, int32_t width) {
    const auto pixels = static_cast<size_t>(width);
    for (size_t x = 0; x < pixels && colors_.size() < kCountLimit; ++x) {
        const Color color{rgb[3 * x], rgb[3 * x + 1], rgb[3 * x + 2]};
        // emplace reports false for a colour already seen, so the list keeps the order of first
        // appearance.
        if (seen_.emplace(key(color), colors_.size()).second) colors_.push_back(color);
    }
    // Covers the whole row even after the colour limit is reached, since one large index anywhere
    // rules out keeping the indices.
    if (indices != nullptr)
        for (size_t x = 0; x < pixels; ++x)
            maxIndex_ = std::max<int>(maxIndex_, indices[x]);
    if (histogram_) {
        histogram_->add(rgb, pixels);
        for (size_t x = 0; x < pixels; ++x)
            ++luminances_[luminance(rgb + 3 * x)];
    }
}

ColourSurvey surveyColours(PngReader &png, const IndexingChoice &choice,
                           const std::function<void()> &rowRead) {
    const PngHeader &header = png.header();
    ColourSurvey survey(choice.quantize);
    // Three bytes of rgb and one of index for each pixel, the most the two buffers below take.
    const MemoryDraw rowsDrawn(uint64_t{4} * static_cast<uint64_t>(header.width));
    std::vector<uint8_t> rgb(static_cast<size_t>(header.width) * 3);
    std::vector<uint8_t> indices(header.indexed ? static_cast<size_t>(header.width) : 0);
    for (int32_t y = 0; y < header.height; ++y) {
        png.readRow(rgb.data(), header.indexed ? indices.data() : nullptr);
        survey.addRow(rgb.data(), header.indexed ? indices.data() : nullptr, header.width);
        if (rowRead) rowRead();
    }
    return survey;
}

IndexingPlan planIndexing(const PngHeader &png, const ColourSurvey &survey,
                          const IndexingChoice &choice) {
    const std::vector<Color> &colors = survey.colors();
    const bool blackWhite = blackAndWhiteOnly(colors);
    // A depth asked for wins. Otherwise black and white alone take 1 bit, up to 16 colours take 4,
    // and 17 or more take 8; red and blue alone thus take 4.
    const int32_t depth = choice.bitsPerPixel   ? *choice.bitsPerPixel
                          : blackWhite          ? 1
                          : colors.size() <= 16 ? 4
                                                : 8;
    // At 1 bit the palette is fixed, so the number of colours is not enough: red and blue are two
    // colours but not exact. At 8 bits a list of 257 fails against 256.
    const bool exact = depth == 1 ? blackWhite : colors.size() <= (size_t{1} << depth);
    if (!exact && !choice.quantize) {
        if (depth == 1)
            throw std::runtime_error("colours other than black and white, which 1 bit per pixel "
                                     "cannot hold (without --exact they are reduced)");
        throw std::runtime_error(colorCountText(colors.size()) + ", too many for " +
                                 std::to_string(depth) +
                                 " bits per pixel (without --exact they are reduced)");
    }

    IndexingPlan plan;
    plan.header.width = png.width;
    plan.header.height = png.height;
    plan.header.bitsPerPixel = depth;
    plan.header.xResolution = png.xResolution;
    plan.header.yResolution = png.yResolution;
    const size_t limit = size_t{1} << depth;
    // With dithering, 1 bit goes to the quantizing branch instead, with the same two-colour
    // palette.
    if (!exact && depth == 1 && !choice.dither) {
        plan.mode = IndexingPlan::Mode::Thresholded;
        plan.header.palette = kBlackAndWhite;
        plan.threshold = medianThreshold(survey.luminances());
    } else if (!exact) {
        plan.mode = IndexingPlan::Mode::Quantized;
        plan.dither = choice.dither;
        // The histogram exists only if the survey was made with quantize set. This branch is
        // reached only with quantize set here, so both steps must be given the same choice.
        plan.header.palette =
            depth == 1 ? kBlackAndWhite : medianCutPalette(*survey.histogram(), limit);
    } else if (png.indexed && depth != 1 && survey.maxIndex() < static_cast<int>(limit)) {
        // A palette PNG whose indices all fit keeps its indices and palette,
        // so that a WPG decoded to PNG encodes back to the same values.
        plan.mode = IndexingPlan::Mode::KeepIndices;
        // The palette may be shorter or longer than the depth can index; entries past the limit
        // are dropped, as no pixel uses them. Depth 1 does not come here because its palette is
        // black then white, whatever order the PNG has.
        plan.header.palette.assign(png.palette.begin(),
                                   png.palette.begin() +
                                       static_cast<ptrdiff_t>(std::min(limit, png.palette.size())));
    } else {
        plan.mode = IndexingPlan::Mode::ExactColours;
        // A colour's place in this list becomes its index, and the IndexedRows constructor builds
        // its lookup from the same order.
        plan.header.palette = depth == 1 ? kBlackAndWhite : colors;
    }
    return plan;
}

IndexedRows::IndexedRows(PngReader &png, const IndexingPlan &plan)
    : png_(png), plan_(plan), rowsDrawn_(uint64_t{4} * static_cast<uint64_t>(plan.header.width)),
      rgb_(static_cast<size_t>(plan.header.width) * 3),
      indices_(static_cast<size_t>(plan.header.width)) {
    // An exact plan has at most 1 << depth colours, so up to 8 bits each position fits a byte.
    if (plan.mode == IndexingPlan::Mode::ExactColours)
        for (size_t i = 0; i < plan.header.palette.size(); ++i)
            indexOf_.emplace(key(plan.header.palette[i]), static_cast<uint8_t>(i));
    if (plan.mode == IndexingPlan::Mode::Quantized)
        mapper_.emplace(plan.header.palette, plan.header.width, plan.dither);
}

// The row number is ignored: each call takes the reader's next row.
void IndexedRows::row(int32_t, uint8_t *pixels) {
    const bool keep = plan_.mode == IndexingPlan::Mode::KeepIndices;
    // The second reading must find what the first did.
    png_.readRow(rgb_.data(), png_.header().indexed ? indices_.data() : nullptr);
    // For an indexed PNG the buffer now holds the file's own indices; only KeepIndices uses them,
    // and the other modes write over them.
    if (plan_.mode == IndexingPlan::Mode::Quantized) {
        mapper_->mapRow(rgb_.data(), indices_.data());
    } else if (plan_.mode == IndexingPlan::Mode::Thresholded) {
        for (size_t x = 0; x < indices_.size(); ++x)
            indices_[x] = luminance(&rgb_[3 * x]) >= plan_.threshold ? 1 : 0;
    } else if (keep) {
        // The survey found each index below the limit, so a bit above the depth means other data:
        // at 4 bits, index 16 shifts to 1 and is refused.
        for (const uint8_t index : indices_)
            if ((index >> plan_.header.bitsPerPixel) != 0)
                throw std::runtime_error("the PNG file changed while it was read");
    } else {
        for (size_t x = 0; x < indices_.size(); ++x) {
            const Color color{rgb_[3 * x], rgb_[3 * x + 1], rgb_[3 * x + 2]};
            const auto found = indexOf_.find(key(color));
            // The survey listed each colour of an exact plan, so a miss means the pixels differ
            // from the first reading.
            if (found == indexOf_.end())
                throw std::runtime_error("the PNG file changed while it was read");
            indices_[x] = found->second;
        }
    }
    // Cleared first so that bits after the last pixel are zero: five pixels at 4 bits fill only
    // two and a half bytes.
    std::fill(pixels, pixels + plan_.header.rowBytes(), 0);
    for (size_t x = 0; x < indices_.size(); ++x)
        wpghost::setPackedPixel(pixels, static_cast<int32_t>(x), plan_.header.bitsPerPixel,
                                indices_[x]);
}

} // namespace wpgtool
