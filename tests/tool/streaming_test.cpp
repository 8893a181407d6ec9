// Rows streamed to and from disk: the peak memory of decode and encode does
// not grow with the image, and sizes are refused from the header, before
// anything is decoded.
#include "tool_test.hpp"

#include <png.h>

namespace {

using ::testing::HasSubstr;

// A WPG file of `width` x `height` pixels of depth 8 in about 2 bytes per
// 127 pixels: every row coded as runs of one value.
std::vector<uint8_t> runRowsWpg(uint16_t width, uint16_t height) {
    std::vector<uint8_t> row;
    for (unsigned left = width; left > 0;) {
        const unsigned run = std::min(left, 127u);
        row.insert(row.end(), {uint8_t(0x80 | run), 0x2A});
        left -= run;
    }
    std::vector<uint8_t> coded;
    coded.reserve(row.size() * height);
    for (unsigned y = 0; y < height; ++y)
        coded.insert(coded.end(), row.begin(), row.end());
    wpgtest::WpgBuilder builder;
    builder.header().start(width, height).colormap(0, {{1, 2, 3}, {4, 5, 6}});
    builder.bitmap(width, height, 8, coded).end();
    return builder.bytes();
}

// Peak memory of two runs on images 64 times (decode) and 16 times (encode)
// apart in pixels: holding the image would add at least a quarter of the
// larger one's bytes.
TEST_F(ToolTest, DecodePeakMemoryDoesNotGrowWithTheImage) {
    put("small.wpg", runRowsWpg(1000, 1000));
    put("large.wpg", runRowsWpg(8000, 8000));
    const ToolRun small = run({"decode", "small.wpg"});
    const ToolRun large = run({"decode", "large.wpg"});
    ASSERT_EQ(small.status, 0) << small.err;
    ASSERT_EQ(large.status, 0) << large.err;
    const PngFacts facts = readPngFacts(path("large.png"));
    EXPECT_EQ(facts.width, 8000);
    EXPECT_EQ(facts.height, 8000);
    const long largeImageKiB = 8000L * 8000L / 1024;
    EXPECT_LT(large.maxResidentKiB, small.maxResidentKiB + largeImageKiB / 4)
        << "small " << small.maxResidentKiB << " KiB, large " << large.maxResidentKiB << " KiB";
}

TEST_F(ToolTest, EncodePeakMemoryDoesNotGrowWithTheImageEvenQuantized) {
    // More colours than any depth holds, so that the histogram and the
    // mapper work too.
    const auto fill = [](int y, std::vector<uint8_t> &row) {
        for (size_t x = 0; x < row.size() / 3; ++x) {
            row[3 * x] = uint8_t(x);
            row[3 * x + 1] = uint8_t(y);
            row[3 * x + 2] = uint8_t(x * 7 + size_t(y) * 3);
        }
    };
    writeGeneratedPng(path("small.png"), 1000, 1000, PNG_COLOR_TYPE_RGB, fill);
    writeGeneratedPng(path("large.png"), 4000, 4000, PNG_COLOR_TYPE_RGB, fill);
    const ToolRun small = run({"encode", "--dither", "small.png"});
    const ToolRun large = run({"encode", "--dither", "large.png"});
    ASSERT_EQ(small.status, 0) << small.err;
    ASSERT_EQ(large.status, 0) << large.err;
    EXPECT_THAT(large.out, HasSubstr("4000 x 4000, 8 bpp, quantized with dithering"));
    const long largeImageKiB = 4000L * 4000L * 3 / 1024;
    EXPECT_LT(large.maxResidentKiB, small.maxResidentKiB + largeImageKiB / 4)
        << "small " << small.maxResidentKiB << " KiB, large " << large.maxResidentKiB << " KiB";
    ASSERT_EQ(run({"info", "large.wpg"}).out,
              "large.wpg: 4000 x 4000, 8 bpp, 96 x 96 dpi, Run Length, 16000000 bytes "
              "uncompressed, palette of 256 colours\n");
}

// Each is refused from its header alone: the image data is a few bytes of
// nothing, which decoding would fail on with another message.
TEST_F(ToolTest, SizesAreRefusedFromTheHeaderBeforeAnythingIsDecoded) {
    put("wide.png", pngHeaderOnly(1000000, 268, false));
    put("interlaced.png", pngHeaderOnly(20000, 20000, true));
    put("fine.png", pngHeaderOnly(3000, 3000, false));
    put("large.wpg", runRowsWpg(3000, 3000));
    const struct {
        std::vector<std::string> words;
        const char *error;
    } cases[] = {
        {{"encode", "wide.png"},
         "wpgtool: wide.png: a PNG of 1000000 x 268 pixels: a WPG file holds at most 65535 x "
         "65535\n"},
        {{"encode", "interlaced.png"},
         "wpgtool: interlaced.png: an interlaced PNG of 20000 x 20000 pixels (held whole to be "
         "read) needs 1.5 GiB, more than --max-memory allows (512 MiB)\n"},
        {{"encode", "--max-pixels", "8999999", "fine.png"},
         "wpgtool: fine.png: an image of 3000 x 3000 pixels is more than --max-pixels allows "
         "(8999999)\n"},
        {{"decode", "--max-pixels=8999999", "large.wpg"},
         "wpgtool: large.wpg: an image of 3000 x 3000 pixels is more than --max-pixels allows "
         "(8999999)\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.words));
        const ToolRun result = run(c.words);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, c.error);
        EXPECT_FALSE(exists("wide.wpg") || exists("interlaced.wpg") || exists("fine.wpg") ||
                     exists("large.png"));
    }
    // At the limit itself the file is converted.
    EXPECT_EQ(run({"decode", "--max-pixels", "9000000", "large.wpg"}).status, 0);
    EXPECT_EQ(run({"decode", "--max-pixels", "0", "large.wpg"}).status, 2);
}

} // namespace

namespace {

// Read row by row, the file is still read to its end: damage after the last
// row is found as before.
TEST_F(ToolTest, EncodeReadsThePngToItsEndAfterTheRows) {
    writeRgbPng(path("whole.png"), 3, 2, std::vector<Rgb>(6, Rgb{1, 2, 3}));
    auto damaged = bytes("whole.png");
    damaged.back() ^= 0xFF; // the end chunk's checksum
    put("damaged.png", damaged);
    const ToolRun result = run({"encode", "damaged.png"});
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.err, ::testing::StartsWith("wpgtool: damaged.png: damaged PNG file"));
    EXPECT_FALSE(exists("damaged.wpg"));
    EXPECT_EQ(run({"encode", "whole.png"}).status, 0);
}

} // namespace
