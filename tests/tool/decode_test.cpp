// wpgtool decode: WPG files of every depth to PNG, checked with libpng.
#include "tool_test.hpp"

#include <png.h>

#include <fstream>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

using Rows = std::vector<std::vector<uint8_t>>;

// One file to build and what its PNG must hold. The rows are the stored bytes, with pixels packed
// from the high bits down and each row padded to a whole byte, so they need not be as long as the
// width. The pixels are the colours after the palette or the grey scale is applied, and a palette
// size of 0 goes with grey output.
struct DecodeCase {
    const char *name;
    uint16_t width, height, depth;
    Rows rows;
    std::vector<Rgb> colormap;
    int colorType, bitDepth;
    size_t paletteSize;
    std::vector<Rgb> pixels; // expected, row by row
};

// GoogleTest finds this by name and prints the case's name in failure messages, instead of a dump
// of the structure's bytes.
void PrintTo(const DecodeCase &c, std::ostream *out) {
    *out << c.name;
}

constexpr Rgb kBlack{0, 0, 0}, kWhite{255, 255, 255};
constexpr Rgb kRed{200, 10, 20}, kGreen{5, 180, 9}, kBlue{1, 2, 250};

// The casts are needed because an int would narrow inside the braces.
std::vector<Rgb> greys(std::initializer_list<int> levels) {
    std::vector<Rgb> result;
    for (int level : levels)
        result.push_back({uint8_t(level), uint8_t(level), uint8_t(level)});
    return result;
}

// Bits beyond the width are padding: in depth4_three_colours the width is 3, so 0x2F, 0x10 gives
// indices 2, 15 and 1, and the last 0 is dropped. Index 15 is past the three given colours and so
// comes out black. Without a colormap, depth 4 levels are spread over 0 to 255 by a factor of 17:
// 0x0F, 0x58 holds 0, 15, 5 and 8, which become 0, 255, 85 and 136.
const DecodeCase kDecodeCases[] = {
    // The reader's palette for depth 1 follows the red byte of entry 0 alone.
    {"depth1_black_first",
     10,
     2,
     1,
     {{0b1010'0000, 0b1100'0000}, {0xFF, 0x00}},
     {{0, 255, 255}},
     PNG_COLOR_TYPE_PALETTE,
     1,
     2,
     {kWhite, kBlack, kWhite, kBlack, kBlack, kBlack, kBlack, kBlack, kWhite, kWhite,
      kWhite, kWhite, kWhite, kWhite, kWhite, kWhite, kWhite, kWhite, kBlack, kBlack}},
    {"depth1_white_first",
     3,
     1,
     1,
     {{0b0110'0000}},
     {{1, 0, 0}},
     PNG_COLOR_TYPE_PALETTE,
     1,
     2,
     {kWhite, kBlack, kBlack}},
    // A palette of three entries is padded with black to all sixteen.
    {"depth4_three_colours",
     3,
     2,
     4,
     {{0x01, 0x20}, {0x2F, 0x10}},
     {kRed, kGreen, kBlue},
     PNG_COLOR_TYPE_PALETTE,
     4,
     16,
     {kRed, kGreen, kBlue, kBlue, kBlack, kGreen}},
    {"depth4_no_colormap",
     4,
     1,
     4,
     {{0x0F, 0x58}},
     {},
     PNG_COLOR_TYPE_GRAY,
     4,
     0,
     greys({0, 255, 85, 136})},
    {"depth8_palette",
     4,
     1,
     8,
     {{0, 1, 2, 200}},
     {kRed, kGreen, kBlue},
     PNG_COLOR_TYPE_PALETTE,
     8,
     256,
     {kRed, kGreen, kBlue, kBlack}},
    {"depth8_no_colormap",
     3,
     1,
     8,
     {{0, 128, 255}},
     {},
     PNG_COLOR_TYPE_GRAY,
     8,
     0,
     greys({0, 128, 255})},
};

class Decode : public ToolTest, public ::testing::WithParamInterface<DecodeCase> {};

// The pixels are compared as colours, which would be equal for a palette or an RGB file, so the
// colour type, bit depth and palette size are checked on their own.
TEST_P(Decode, GivesThePixelsPaletteAndResolutionOfTheFile) {
    const DecodeCase &c = GetParam();
    put("in.wpg", wpgFile(c.width, c.height, c.depth, c.rows, c.colormap, 300));
    const ToolRun result = run({"decode", "in.wpg", "-o", "out.png"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_THAT(result.out, StartsWith("in.wpg -> out.png: "));
    const PngFacts facts = readPngFacts(path("out.png"));
    EXPECT_EQ(facts.width, c.width);
    EXPECT_EQ(facts.height, c.height);
    EXPECT_EQ(facts.colorType, c.colorType);
    EXPECT_EQ(facts.bitDepth, c.bitDepth);
    EXPECT_EQ(facts.paletteSize, c.paletteSize);
    // PNG stores pixels per metre: 300 / 0.0254 is 11811.02, rounded to 11811.
    EXPECT_EQ(facts.xPixelsPerMetre, 11811u) << "300 dpi";
    EXPECT_EQ(facts.yPixelsPerMetre, 11811u);
    EXPECT_EQ(readPngPixels(path("out.png")), c.pixels);
    // Grey output comes just from the cases without a colormap, and must be announced. With a
    // colormap the error stream has to stay empty, so a new note or warning there breaks these
    // cases.
    if (c.colorType == PNG_COLOR_TYPE_GRAY)
        EXPECT_THAT(result.err, StartsWith("note: in.wpg has no colormap"));
    else
        EXPECT_EQ(result.err, "");
}

// The names become part of the test names, so they must be unique and hold letters, digits and
// underscores alone.
INSTANTIATE_TEST_SUITE_P(EveryDepth, Decode, ::testing::ValuesIn(kDecodeCases),
                         [](const auto &param) { return std::string(param.param.name); });

// The note belongs to the run and not to each file: three files that all lack a colormap must
// still give one line.
TEST_F(ToolTest, DecodeSaysOnceThatFilesWithoutAColormapBecomeGrey) {
    for (const char *name : {"a.wpg", "b.wpg", "c.wpg"})
        put(name, wpgFile(2, 1, 8, {{7, 9}}));
    const ToolRun result = run({"decode", "-d", "out", "a.wpg", "b.wpg", "c.wpg"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.errorLines().size(), 1u) << result.err;
    EXPECT_THAT(listing("out"), ElementsAre("a.png", "b.png", "c.png"));
    EXPECT_THAT(result.out, HasSubstr("decoded 3 files\n"));
}

// Neither -o nor -d is given, so the PNG takes the input's folder and base name. The listing also
// shows that the input is still there and that nothing else was left beside it.
TEST_F(ToolTest, DecodeWritesBesideTheInputByDefault) {
    std::filesystem::create_directory(path("sub"));
    put("sub/x.wpg", wpgFile(2, 1, 8, {{7, 9}}, {kRed}));
    const ToolRun result = run({"decode", "sub/x.wpg"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_THAT(listing("sub"), ElementsAre("x.png", "x.wpg"));
}

// Real files made by other programs.
std::vector<uint8_t> miffPixels(const std::string &file, size_t colors, std::vector<Rgb> &map) {
    // Reads the reference image: the colormap is appended to the caller's map, and the bytes after
    // it are returned as the pixel data.
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    // A colon and the byte 0x1A close the text header of a MIFF file. The colormap starts right
    // after these two bytes, hence the step of 2.
    const uint8_t end[] = {':', 0x1A};
    auto body = std::search(bytes.begin(), bytes.end(), std::begin(end), std::end(end)) + 2;
    // Each entry is taken as three bytes, red, green and blue, so 16 colours move the position on
    // by 48 bytes.
    for (size_t i = 0; i < colors; ++i, body += 3)
        map.push_back({body[0], body[1], body[2]});
    return {body, bytes.end()};
}

// The expected colours come from a file that another program wrote, so a mistake shared by this
// project's builder and reader would still show here.
TEST_F(ToolTest, DecodeOfARealFourBitFileMatchesAnotherReader) {
    const std::string samples = WPG_SAMPLES_DIR;
    if (!std::filesystem::exists(samples)) GTEST_SKIP() << "no samples at " << samples;
    const ToolRun result =
        run({"decode", samples + "/graphicsmagick/input1_4.wpg", "-o", "out.png"});
    ASSERT_EQ(result.status, 0) << result.err;
    const PngFacts facts = readPngFacts(path("out.png"));
    EXPECT_EQ(facts.width, 31);
    EXPECT_EQ(facts.height, 32);
    EXPECT_EQ(facts.bitDepth, 4);
    // 75 / 0.0254 is 2952.76, which rounds up to 2953.
    EXPECT_EQ(facts.xPixelsPerMetre, 2953u) << "75 dpi";

    std::vector<Rgb> map;
    const auto indices =
        miffPixels(samples + "/graphicsmagick/reference/input1_4_wpg.miff", 16, map);
    // Must stop the test on failure, because the loop below reads 31 x 32 = 992 indices without
    // checking. One byte is one pixel here, although the WPG file itself has 4 bits per pixel.
    ASSERT_GE(indices.size(), 31u * 32u);
    std::vector<Rgb> expected;
    // The at() call throws for an index outside the 16 colours, so a misread reference fails the
    // test instead of giving a stray colour.
    for (size_t i = 0; i < 31u * 32u; ++i)
        expected.push_back(map.at(indices[i]));
    EXPECT_EQ(readPngPixels(path("out.png")), expected);
}

TEST_F(ToolTest, DecodeOfRealFilesWithSecondFormBitmaps) {
    const std::string samples = WPG_SAMPLES_DIR;
    if (!std::filesystem::exists(samples)) GTEST_SKIP() << "no samples at " << samples;
    const ToolRun result =
        run({"decode", samples + "/graphicsmagick/input1_8_1.wpg", "-o", "out.png"});
    ASSERT_EQ(result.status, 0) << result.err;
    const PngFacts facts = readPngFacts(path("out.png"));
    EXPECT_EQ(facts.width, 32);
    EXPECT_EQ(facts.bitDepth, 1);
    EXPECT_EQ(facts.xPixelsPerMetre, 11811u);
    const auto pixels = readPngPixels(path("out.png"));
    // There is no reference image for this file, so the check is weaker: both colours must occur,
    // which rules out a picture decoded to a single colour.
    EXPECT_TRUE(std::count(pixels.begin(), pixels.end(), kBlack) > 0 &&
                std::count(pixels.begin(), pixels.end(), kWhite) > 0);
}

// A WPG version 2 bitmap and a drawing, both made elsewhere, convert side by
// side.
TEST_F(ToolTest, DecodeConvertsTheRealVersionTwoBitmapAndDrawing) {
    const std::string samples = WPG_SAMPLES_DIR;
    if (!std::filesystem::exists(samples)) GTEST_SKIP() << "no samples at " << samples;
    const ToolRun result = run({"decode", "-d", "out", samples + "/graphicsmagick/input2_8.wpg",
                                samples + "/exiftool/WPG.wpg"});
    EXPECT_EQ(result.status, 0) << result.err;
    // Notes are allowed but errors are not. Each also accepts an empty list, so a run without
    // notes passes.
    EXPECT_THAT(result.errorLines(), ::testing::Each(::testing::StartsWith("note:")));
    // Capitals come before small letters in byte order, which puts WPG.png first.
    EXPECT_EQ(listing("out"), (std::vector<std::string>{"WPG.png", "input2_8.png"}));
}

TEST_F(ToolTest, DecodeOfAFileCutInsideItsRowsFailsAndWritesNothing) {
    // The header still promises three rows of four pixels; the first two stay whole.
    std::vector<uint8_t> cut = wpgFile(4, 3, 8, {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 9, 9, 9}});
    cut.resize(cut.size() - 2 - 3); // no end record, and the last row cut short
    put("cut.wpg", cut);
    const ToolRun result = run({"decode", "cut.wpg", "-o", "cut.png"});
    EXPECT_EQ(result.status, 1);
    ASSERT_EQ(result.errorLines().size(), 1u) << result.err;
    EXPECT_EQ(result.errorLines()[0],
              "wpgtool: cut.wpg: damaged or truncated WPG file: its coded rows end early or run "
              "past a row");
    // The whole folder is compared, so a partly written PNG or a leftover temporary file would
    // fail the test as well.
    EXPECT_THAT(listing(), ElementsAre("cut.wpg"));
}

} // namespace
