// Saved with fltSave, loaded again with fltLoad: the same rows and the same
// colours, at every depth, for every width from 0 to 70 and a few large ones,
// and for both orders of a two-colour palette.
#include "kernel_test.hpp"
#include "load_harness.hpp"
#include "save_harness.hpp"
#include "wpg_filter.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

using namespace wpgtest;

namespace {

// The two fixed orders matter at depth 1, where saving may invert the pixels. Random fills the
// whole colour table for the deeper images.
enum class Palette { Random, BlackFirst, WhiteFirst };

struct RoundTripCase {
    const char *name;
    int32_t depth;
    Palette palette;
    int32_t rowOrder;
    // One case runs all its widths in a single test, with one random sequence shared between them.
    std::vector<int32_t> widths;
    int32_t height;
};

void PrintTo(const RoundTripCase &c, std::ostream *os) {
    *os << c.name;
}

// The last width is included and the list starts at 0, so widthsUpTo(70) gives 71 widths, the
// first for an image whose rows are empty.
std::vector<int32_t> widthsUpTo(int32_t last) {
    std::vector<int32_t> widths;
    for (int32_t w = 0; w <= last; ++w)
        widths.push_back(w);
    return widths;
}

// The generator is passed by reference so that each width continues the sequence instead of
// repeating the same bytes.
TestImage makeImage(const RoundTripCase &c, int32_t width, std::mt19937 &random) {
    TestImage image = TestImage::blank(width, c.height, c.depth);
    image.rowOrder = c.rowOrder;
    image.xResolution = 300;
    image.yResolution = 72;
    // Few distinct values give runs of every length; the rest are literals.
    const uint32_t alphabet = 1 + random() % 6;
    // An alphabet of 6 means any byte value. Smaller ones take multiples of 0x55: 3 gives 0, 0x55
    // and 0xAA, and 1 gives rows of zeros, which repeat from row to row. Whole bytes are filled,
    // including bits beyond the width in a row's last byte, and they are compared after loading as
    // well.
    for (Bytes &row : image.rows) {
        for (uint8_t &b : row)
            b = alphabet == 6 ? static_cast<uint8_t>(random())
                              : static_cast<uint8_t>(random() % alphabet * 0x55);
    }
    switch (c.palette) {
    case Palette::BlackFirst:
        image.colors = {kBlack, kWhite};
        break;
    case Palette::WhiteFirst:
        image.colors = {kWhite, kBlack};
        break;
    case Palette::Random:
        for (int k = 0; k < (c.depth == 8 ? 256 : 16); ++k) {
            image.colors.push_back({static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                                    static_cast<uint8_t>(random()), 0});
        }
        break;
    }
    image.colorCount = static_cast<int32_t>(image.colors.size());
    return image;
}

class RoundTrip : public KernelTestWithParam<RoundTripCase> {};

TEST_P(RoundTrip, GivesBackTheRowsAndColours) {
    const RoundTripCase &c = GetParam();
    // The seed comes from the case alone, for example 4005 for depth 4 and height 5, so a run can
    // be repeated exactly. To reproduce one failing width, keep the widths before it in the list,
    // since they use up random numbers first.
    std::mt19937 random(static_cast<uint32_t>(c.depth * 1000 + c.height));
    for (int32_t width : c.widths) {
        SCOPED_TRACE("width " + std::to_string(width));
        kernel().reset();
        const TestImage image = makeImage(c, width, random);
        SaveHarness saver(image);
        // The saved file lives in the fake kernel, so there must be no reset between this call and
        // the load below.
        ASSERT_EQ(fltSave(saver.prepare()), STATUS_OK);

        LoadOptions options;
        options.fileName = saver.fileName();
        const LoadOutcome loaded = runLoad(options);
        ASSERT_EQ(loaded.status, STATUS_OK);
        EXPECT_EQ(loaded.descriptor.Width, width);
        EXPECT_EQ(loaded.descriptor.Height, c.height);
        EXPECT_EQ(loaded.descriptor.BitsPerPixel, c.depth);
        EXPECT_EQ(loaded.descriptor.XResolution, 300u);
        EXPECT_EQ(loaded.descriptor.YResolution, 72u);

        // A two-colour image whose first colour is light comes back with its
        // pixel values inverted and its two colours swapped to match.
        const bool swapped = c.palette == Palette::WhiteFirst;
        std::vector<Bytes> expectedRows;
        for (int32_t n = 0; n < c.height; ++n) {
            // With row order 2 the image's rows are stored bottom first, while the loader delivers
            // the top row first. For a height of 6, delivered row 0 is therefore rows[5].
            Bytes row = image.rows[static_cast<size_t>(c.rowOrder == 2 ? c.height - 1 - n : n)];
            if (swapped) {
                for (uint8_t &b : row)
                    b = static_cast<uint8_t>(~b);
            }
            expectedRows.push_back(row);
        }
        EXPECT_EQ(loaded.rowBytes(), expectedRows);

        ASSERT_TRUE(loaded.hasPalette);
        const size_t entries = c.depth == 8 ? 256 : image.colors.size();
        ASSERT_EQ(loaded.paletteCount, static_cast<int32_t>(entries));
        for (size_t k = 0; k < entries; ++k) {
            // The swap relies on there being two colours: 1 - k turns 0 into 1 and 1 into 0.
            // Inverted pixels with exchanged colours show the same picture.
            const Bgr0 &original = image.colors[swapped ? 1 - k : k];
            EXPECT_EQ(Bytes(loaded.paletteEntries.begin() + static_cast<ptrdiff_t>(4 * k),
                            loaded.paletteEntries.begin() + static_cast<ptrdiff_t>(4 * k + 4)),
                      Bytes(original.begin(), original.end()))
                << "palette entry " << k;
        }
        EXPECT_EQ(kernel().leakReport(), "");
    }
}

// Widths 0 to 70 cover each position of the last pixel within a byte. The large cases have rows
// longer than the 127 bytes a single literal or run code can carry: 65535 pixels take 8192 bytes
// even at depth 1. The tall case tests many short rows instead.
INSTANTIATE_TEST_SUITE_P(
    Cases, RoundTrip,
    ::testing::Values(
        RoundTripCase{"Depth1BlackFirst", 1, Palette::BlackFirst, 0, widthsUpTo(70), 5},
        RoundTripCase{"Depth1WhiteFirst", 1, Palette::WhiteFirst, 0, widthsUpTo(70), 5},
        RoundTripCase{"Depth4", 4, Palette::Random, 0, widthsUpTo(70), 5},
        RoundTripCase{"Depth8", 8, Palette::Random, 0, widthsUpTo(70), 5},
        RoundTripCase{"Depth8BottomUp", 8, Palette::Random, 2, {1, 17, 70}, 6},
        RoundTripCase{"Depth1WhiteFirstBottomUp", 1, Palette::WhiteFirst, 2, {9, 64}, 4},
        RoundTripCase{"Depth1Large", 1, Palette::WhiteFirst, 0, {65535, 4099}, 9},
        RoundTripCase{"Depth4Large", 4, Palette::Random, 0, {65535, 3001}, 7},
        RoundTripCase{"Depth8Large", 8, Palette::Random, 0, {65535, 20000}, 5},
        RoundTripCase{"Depth8Tall", 8, Palette::Random, 0, {3}, 20000}),
    [](const auto &test) { return std::string(test.param.name); });

} // namespace
