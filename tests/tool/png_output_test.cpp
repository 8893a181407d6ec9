// wpgtool decode's PNG output as its own writer makes it: pictures large
// enough to be compressed in several segments, at every --png-level and the
// default, read back by libpng (and by Pillow where Debian's is installed)
// pixel for pixel; the same bytes on 1, 2 and 8 threads; the option's
// bounds.
#include "tool_test.hpp"

#include <png.h>

#include <cstdio>
#include <cstdlib>

namespace {

using ::testing::HasSubstr;

using Rows = std::vector<std::vector<uint8_t>>;

struct OutputCase {
    const char *name;
    uint16_t width, height, depth;
    Rows (*rows)(uint16_t width, uint16_t height, uint16_t depth);
    std::vector<Rgb> (*colormap)(uint16_t depth); // empty: greyscale
    int colorType;
};

void PrintTo(const OutputCase &c, std::ostream *out) {
    *out << c.name;
}

// Bytes a row holds, pixels packed as the file packs them.
size_t rowBytes(uint16_t width, uint16_t depth) {
    return (size_t{width} * depth + 7) / 8;
}

// Smooth levels with a little noise, as a photograph's.
Rows gradient(uint16_t width, uint16_t height, uint16_t depth) {
    std::mt19937 random(7);
    Rows rows(height, std::vector<uint8_t>(rowBytes(width, depth)));
    for (uint16_t y = 0; y < height; ++y)
        for (size_t i = 0; i < rows[y].size(); ++i)
            rows[y][i] = static_cast<uint8_t>((i / 3 + y / 2 + random() % 3) & 0xFF);
    return rows;
}

Rows noise(uint16_t width, uint16_t height, uint16_t depth) {
    std::mt19937 random(11);
    Rows rows(height, std::vector<uint8_t>(rowBytes(width, depth)));
    for (auto &row : rows)
        for (uint8_t &byte : row)
            byte = static_cast<uint8_t>(random());
    return rows;
}

// Bands of repeated rows, each of a few runs: the rows the writer codes as
// the row above.
Rows bands(uint16_t width, uint16_t height, uint16_t depth) {
    Rows rows(height, std::vector<uint8_t>(rowBytes(width, depth)));
    for (uint16_t y = 0; y < height; ++y)
        for (size_t i = 0; i < rows[y].size(); ++i)
            rows[y][i] = static_cast<uint8_t>((y / 50) * 37 + (i / 100) * 11);
    return rows;
}

std::vector<Rgb> ramp(uint16_t depth) {
    std::vector<Rgb> colours;
    const unsigned count = 1u << depth;
    for (unsigned k = 0; k < count; ++k) {
        const auto level = static_cast<uint8_t>(k * 255 / (count - 1));
        colours.push_back({level, static_cast<uint8_t>(level / 2), level});
    }
    return colours;
}

// Out of order, and fewer entries than the depth indexes: the rest is black.
std::vector<Rgb> scattered(uint16_t depth) {
    std::vector<Rgb> colours;
    const unsigned count = (1u << depth) - 3;
    for (unsigned k = 0; k < count; ++k)
        colours.push_back({static_cast<uint8_t>(k * 97), static_cast<uint8_t>(k * 13 + 5),
                           static_cast<uint8_t>(255 - k)});
    return colours;
}

std::vector<Rgb> noColormap(uint16_t) {
    return {};
}

// What a reader must see: each pixel's colour from the colormap (black past
// its end) or, without one, its level stretched to 8 bits.
std::vector<Rgb> expectedPixels(const OutputCase &c, const Rows &rows) {
    const std::vector<Rgb> colours = c.colormap(c.depth);
    std::vector<Rgb> pixels;
    for (const auto &row : rows)
        for (uint16_t x = 0; x < c.width; ++x) {
            const unsigned value = c.depth == 8 ? row[x]
                                   : x % 2 == 0 ? row[x / 2] >> 4
                                                : row[x / 2] & 0x0F;
            if (colours.empty()) {
                const auto level = static_cast<uint8_t>(c.depth == 4 ? value * 17 : value);
                pixels.push_back({level, level, level});
            } else {
                pixels.push_back(value < colours.size() ? colours[value] : Rgb{0, 0, 0});
            }
        }
    return pixels;
}

// 700 x 900 bytes at depth 8 is some 630 KB of filtered rows: three segments.
const OutputCase kOutputCases[] = {
    {"depth8_ordered_palette", 700, 900, 8, gradient, ramp, PNG_COLOR_TYPE_PALETTE},
    {"depth8_scattered_palette", 700, 900, 8, noise, scattered, PNG_COLOR_TYPE_PALETTE},
    {"depth8_bands", 701, 900, 8, bands, scattered, PNG_COLOR_TYPE_PALETTE},
    {"depth8_grey", 700, 900, 8, gradient, noColormap, PNG_COLOR_TYPE_GRAY},
    {"depth4_ordered_palette", 1401, 900, 4, gradient, ramp, PNG_COLOR_TYPE_PALETTE},
    {"depth4_bands", 1400, 900, 4, bands, scattered, PNG_COLOR_TYPE_PALETTE},
    {"depth4_grey", 1399, 900, 4, gradient, noColormap, PNG_COLOR_TYPE_GRAY},
};

class PngOutputTest : public ToolTest, public ::testing::WithParamInterface<OutputCase> {
protected:
    void SetUp() override {
        const OutputCase &c = GetParam();
        const Rows rows = c.rows(c.width, c.height, c.depth);
        put("in.wpg", wpgFile(c.width, c.height, c.depth, rows, c.colormap(c.depth), 300));
        expected = expectedPixels(c, rows);
    }
    std::vector<Rgb> expected;
};

TEST_P(PngOutputTest, EveryLevelReadsBackExactlyAndTheThreadsChangeNoByte) {
    for (const std::string level : {"", "0", "1", "6", "9"}) {
        SCOPED_TRACE("--png-level " + (level.empty() ? std::string("unset") : level));
        std::vector<uint8_t> first;
        for (const std::string jobs : {"1", "2", "8"}) {
            std::vector<std::string> arguments = {"decode", "-f", "--jobs", jobs,
                                                  "in.wpg", "-o", "out.png"};
            if (!level.empty()) arguments.insert(arguments.end(), {"--png-level", level});
            const ToolRun result = run(arguments);
            ASSERT_EQ(result.status, 0) << result.err;
            if (first.empty()) {
                first = bytes("out.png");
                const PngFacts facts = readPngFacts(path("out.png"));
                EXPECT_EQ(facts.colorType, GetParam().colorType);
                EXPECT_EQ(facts.bitDepth, GetParam().depth);
                EXPECT_EQ(facts.xPixelsPerMetre, 11811u); // 300 dpi
                EXPECT_TRUE(readPngPixels(path("out.png")) == expected);
            } else {
                EXPECT_TRUE(bytes("out.png") == first) << "--jobs " << jobs;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, PngOutputTest, ::testing::ValuesIn(kOutputCases),
                         [](const auto &param) { return std::string(param.param.name); });

using PngOutputToolTest = ToolTest;

// Debian's Pillow reads what libpng reads: a second, unrelated reader of the
// joined segments. Skipped where it is not installed.
TEST_F(PngOutputToolTest, PillowReadsASegmentedPictureExactly) {
    if (std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "Debian's python3-pil is not installed";
    const OutputCase &c = kOutputCases[0];
    const Rows rows = c.rows(c.width, c.height, c.depth);
    put("in.wpg", wpgFile(c.width, c.height, c.depth, rows, c.colormap(c.depth)));
    ASSERT_EQ(run({"decode", "--jobs", "8", "in.wpg", "-o", "out.png"}).status, 0);
    std::vector<uint8_t> rgb;
    for (const Rgb &pixel : expectedPixels(c, rows))
        rgb.insert(rgb.end(), pixel.begin(), pixel.end());
    put("expected.rgb", rgb);
    const std::string script =
        "from PIL import Image; import sys; image = Image.open(sys.argv[1]); "
        "sys.exit(0 if image.convert('RGB').tobytes() == open(sys.argv[2], 'rb').read() else 1)";
    const std::string command = "/usr/bin/python3 -c \"" + script + "\" '" + path("out.png") +
                                "' '" + path("expected.rgb") + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

// Each thread holds segments of its own, counted in the conversion's share
// of --max-memory: where the budget has no room for eight, fewer compress
// the picture, and the bytes are the same.
TEST_F(PngOutputToolTest, ThreadsTheBudgetHasNoRoomForAreLeftOut) {
    put("in.wpg", noiseWpg(2000, 1000, 3)); // 2 MB of rows: eight segments
    ASSERT_EQ(run({"decode", "--jobs", "1", "in.wpg", "-o", "one.png"}).status, 0);
    const ToolRun eight =
        run({"decode", "--jobs", "8", "--max-memory", "6M", "in.wpg", "-o", "eight.png"});
    ASSERT_EQ(eight.status, 0) << eight.err;
    EXPECT_TRUE(bytes("eight.png") == bytes("one.png"));
    EXPECT_TRUE(readPngPixels(path("eight.png")) == readPngPixels(path("one.png")));
}

TEST_F(PngOutputToolTest, PngLevelOutsideZeroToNineIsAUsageError) {
    put("in.wpg", wpgFile(4, 1, 8, {{1, 2, 3, 4}}, ramp(8)));
    for (const std::string bad : {"-1", "10", "x", "", "05", "1.5"}) {
        SCOPED_TRACE("--png-level '" + bad + "'");
        const ToolRun result = run({"decode", "--png-level", bad, "in.wpg", "-o", "out.png"});
        EXPECT_EQ(result.status, 2);
        EXPECT_THAT(result.err,
                    HasSubstr("--png-level takes a level of 0 to 9, not '" + bad + "'"));
        EXPECT_FALSE(exists("out.png"));
    }
}

TEST_F(PngOutputToolTest, HelpNamesThePngLevel) {
    const ToolRun result = run({"help", "decode"});
    ASSERT_EQ(result.status, 0);
    EXPECT_THAT(result.out, HasSubstr("--png-level N"));
}

} // namespace
