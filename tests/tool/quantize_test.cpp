// The colour reduction on its own: the mapper's search by histogram cell
// against a plain search of the whole palette, and the histogram's palette.
#include "png/quantize.hpp"

#include <gmock/gmock.h>

#include <random>

namespace {

using wpghost::Color;

uint8_t nearestByFullSearch(const std::vector<Color> &palette, const uint8_t *rgb) {
    size_t best = 0;
    int bestDistance = INT32_MAX;
    for (size_t i = 0; i < palette.size(); ++i) {
        const int dr = rgb[0] - palette[i].red, dg = rgb[1] - palette[i].green,
                  db = rgb[2] - palette[i].blue;
        if (const int d = dr * dr + dg * dg + db * db; d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return static_cast<uint8_t>(best);
}

// Palettes of every size the depths use, some with entries crowded into one
// cell or repeated, and colours at random and on every cell's corners.
TEST(PaletteMapper, FindsTheEntryAFullSearchFinds) {
    std::mt19937 random(11);
    for (const size_t size : {1u, 2u, 16u, 256u}) {
        for (const bool crowded : {false, true}) {
            SCOPED_TRACE(std::to_string(size) + (crowded ? " crowded" : ""));
            std::vector<Color> palette(size);
            for (Color &entry : palette) {
                const unsigned base = crowded ? 120 : 0, spread = crowded ? 12 : 256;
                entry = {uint8_t(base + random() % spread), uint8_t(base + random() % spread),
                         uint8_t(base + random() % spread)};
            }
            if (size > 2) palette[size - 1] = palette[0]; // a tie: the lower index wins
            std::vector<uint8_t> row;
            for (int i = 0; i < 4000; ++i)
                for (int c = 0; c < 3; ++c)
                    row.push_back(uint8_t(random()));
            for (int corner = 0; corner < 256; corner += 7)
                row.insert(row.end(),
                           {uint8_t(corner), uint8_t(255 - corner), uint8_t(corner | 7)});
            const auto width = static_cast<int32_t>(row.size() / 3);
            wpgtool::PaletteMapper mapper(palette, width, false);
            std::vector<uint8_t> indices(static_cast<size_t>(width));
            mapper.mapRow(row.data(), indices.data());
            for (size_t x = 0; x < indices.size(); ++x)
                ASSERT_EQ(indices[x], nearestByFullSearch(palette, &row[3 * x])) << "pixel " << x;
        }
    }
}

TEST(MedianCut, GivesTheMeanColourOfEachClusterFromTheHistogram) {
    wpgtool::ColourHistogram histogram;
    // Two clusters in distinct cells; the means are exact, not cell centres.
    const std::vector<uint8_t> pixels = {10, 20, 30, 12, 22, 30, 200, 100, 50, 202, 100, 54};
    histogram.add(pixels.data(), 4);
    EXPECT_THAT(wpgtool::medianCutPalette(histogram, 2),
                ::testing::UnorderedElementsAre(Color{11, 21, 30}, Color{201, 100, 52}));
    // Never more entries than colours, and no palette of nothing.
    EXPECT_EQ(wpgtool::medianCutPalette(histogram, 256).size(), 2u);
    EXPECT_TRUE(wpgtool::medianCutPalette(wpgtool::ColourHistogram(), 16).empty());
}

} // namespace
