// WPG version 2 files through the built wpgtool: info lists their bitmaps
// (plain, -v, --json), decode writes indexed PNGs at 1, 4 and 8 bits and RGB
// PNGs at 24, extract writes WPG1 files of the same pixels and colours (a
// 24-bit bitmap only with --quantize), and a WPG2 drawing is named as such.
// The files come from the WPG2 test builder, the expected colours from the
// palettes the tests wrote.
#include "tool_test.hpp"
#include "wpg2_builder.hpp"

#include <png.h>

namespace {

using ::testing::HasSubstr;
using wpgtest::Bytes;
using wpgtest::Wpg2Builder;

// Indices 0 to 3 of the indexed bitmaps. No two entries are alike, so a swapped or shifted index
// shows up as a wrong colour.
const std::vector<Rgb> kPalette = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {200, 100, 0}};
// 3 x 2 at 4 bits: values 0 1 2 / 3 2 1.
const std::vector<unsigned> kIndexed = {0, 1, 2, 3, 2, 1};
// 2 x 2 at 24 bits.
const std::vector<unsigned> kTrueColour = {0xFF0000, 0x00FF00, 0x0000FF, 0x808080};

// Looks each index up in kPalette without a bounds check, so every value must be below 4. For
// kIndexed the second row, 3 2 1, becomes {200, 100, 0}, {70, 80, 90}, {40, 50, 60}.
std::vector<Rgb> coloursOf(const std::vector<unsigned> &indices) {
    std::vector<Rgb> colours;
    for (unsigned index : indices)
        colours.push_back(kPalette[index]);
    return colours;
}

// Splits 0xRRGGBB values; each cast keeps only the low 8 bits of the shifted value. 0xFF0000 gives
// 255, then 0xFF00 cut to 0, then 0.
std::vector<Rgb> rgbOf(const std::vector<unsigned> &values) {
    std::vector<Rgb> colours;
    for (unsigned value : values)
        colours.push_back({uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)});
    return colours;
}

// A 4-bit bitmap (run-length) and a 24-bit one over the same box.
Bytes twoBitmaps() {
    // Three pixels of 4 bits are 12 bits, so a packed row takes 2 bytes; that is the row length
    // splitRows gets below, and the two must change together.
    const Bytes indexed = wpgtest::packRows(kIndexed, 3, 4);
    // packRows takes the depth in bits, but the third argument of bitmapData is a code: 3 goes
    // with 4 bpp here and 8 with 24 bpp. The fourth is 1 for run-length rows and 0 for
    // uncompressed ones. The second object has no palette, as its pixels are the colours
    // themselves.
    return Wpg2Builder()
        .header()
        .start()
        .bitmapObject(2, 150, 150)
        .palette(0, kPalette)
        .bitmapData(3, 2, 3, 1, wpgtest::runLengthRows(wpgtest::splitRows(indexed, 2)))
        .bitmapObject(1, 300, 300)
        .bitmapData(2, 2, 8, 0, wpgtest::packRows(kTrueColour, 2, 24))
        .end()
        .bytes();
}

// Adds nothing to ToolTest but a suite name of its own. Each test gets a new fixture and with it
// its own scratch directory, so several can use the name two.wpg.
class Wpg2Tool : public ToolTest {};

TEST_F(Wpg2Tool, InfoListsEveryBitmapWithItsDepthAndCompression) {
    put("two.wpg", twoBitmaps());
    const ToolRun plain = run({"info", "two.wpg"});
    EXPECT_EQ(plain.status, 0) << plain.err;
    // The uncompressed sizes count rows padded to 4 bytes: 2 bytes become 4, times 2 rows is 8; 6
    // bytes become 8, times 2 rows is 16.
    EXPECT_EQ(plain.out, "two.wpg: 2 pictures\n"
                         "  picture 1: 3 x 2, 4 bpp, 150 x 150 dpi, Run Length, 8 bytes "
                         "uncompressed, palette of 4 colours\n"
                         "  picture 2: 2 x 2, 24 bpp, 300 x 300 dpi, Uncompressed, 16 bytes "
                         "uncompressed\n");
    const ToolRun json = run({"info", "--json", "two.wpg"});
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_THAT(json.out, HasSubstr("\"wpgVersion\": 2"));
    // Compared as text, so the order of the keys and the spacing between them are part of what is
    // checked.
    EXPECT_THAT(json.out, HasSubstr("{\"picture\": 2, \"width\": 2, \"height\": 2, "
                                    "\"bitsPerPixel\": 24, \"xResolution\": 300, "
                                    "\"yResolution\": 300, \"compression\": \"Uncompressed\""));
}

TEST_F(Wpg2Tool, VerboseInfoOfOnePictureSaysTheVersionAndNoRefusalOfItsDepth) {
    put("rgb.wpg", Wpg2Builder()
                       .header(false)
                       .start()
                       .bitmapObject(1, 100, 100)
                       .bitmapData(2, 2, 8, 0, wpgtest::packRows(kTrueColour, 2, 24))
                       .end()
                       .bytes());
    const ToolRun result = run({"info", "-v", "rgb.wpg"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_THAT(result.out, HasSubstr("rgb.wpg: 2 x 2, 24 bpp, 100 x 100 dpi, Uncompressed"));
    // The printed size is pixels over resolution: 2 / 100 dpi = 0.02 inches each way.
    EXPECT_THAT(result.out, HasSubstr("WPG version 2, printed 0.02 x 0.02 inches"));
    EXPECT_THAT(result.out, ::testing::Not(HasSubstr("cannot be decoded")));
}

TEST_F(Wpg2Tool, DecodeAllWritesAnIndexedAndAnRgbPng) {
    put("two.wpg", twoBitmaps());
    const ToolRun result = run({"decode", "--all", "two.wpg"});
    EXPECT_EQ(result.status, 0) << result.err;
    const PngFacts first = readPngFacts(path("two-1.png"));
    EXPECT_EQ(first.colorType, PNG_COLOR_TYPE_PALETTE);
    // The source's depth is kept, although four colours would fit in 2 bits.
    EXPECT_EQ(first.bitDepth, 4);
    // Compares colours, not indices, so both the pixel values and the palette written to the PNG
    // have to be right.
    EXPECT_EQ(readPngPixels(path("two-1.png")), coloursOf(kIndexed));
    const PngFacts second = readPngFacts(path("two-2.png"));
    EXPECT_EQ(second.colorType, PNG_COLOR_TYPE_RGB);
    // PNG counts bits per sample: three samples of 8 bits make up the 24 bpp of the source.
    EXPECT_EQ(second.bitDepth, 8);
    EXPECT_EQ(second.width, 2);
    EXPECT_EQ(readPngPixels(path("two-2.png")), rgbOf(kTrueColour));
}

// Only the second bitmap's data is bad, so the first must still decode from the same file.
// Pictures are counted from 1.
TEST_F(Wpg2Tool, DecodePictureChoosesOneAndABadBitmapFailsWithItsReason) {
    Wpg2Builder builder;
    builder.header().start().bitmapObject(1).bitmapData(2, 1, 4, 0, {5, 6});
    builder.bitmapObject(1).bitmapData(2, 1, 4, 1, {0x01, 1, 2, 0x80, 0}).end();
    put("mixed.wpg", builder.bytes());
    const ToolRun good = run({"decode", "--picture", "1", "mixed.wpg", "-o", "one.png"});
    EXPECT_EQ(good.status, 0) << good.err;
    EXPECT_TRUE(exists("one.png"));
    const ToolRun bad = run({"decode", "--picture", "2", "mixed.wpg", "-o", "two.png"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_THAT(bad.err, HasSubstr("the run-length code 0x80 at offset"));
    EXPECT_FALSE(exists("two.png"));
}

// The records between start and end hold no bitmap. That is an error for info as well as for
// decode, with exit status 1 from both.
TEST_F(Wpg2Tool, ADrawingWithoutABitmapIsNamedAndNotDecoded) {
    put("shapes.wpg", Wpg2Builder()
                          .header()
                          .start()
                          .record(0x25, {0, 0, 0, 0})
                          .record(0x16, {1, 2, 3, 4})
                          .end()
                          .bytes());
    const ToolRun info = run({"info", "shapes.wpg"});
    EXPECT_EQ(info.status, 1);
    EXPECT_THAT(info.err, HasSubstr("shapes.wpg: WPG2 drawing: not supported"));
    const ToolRun decode = run({"decode", "shapes.wpg"});
    EXPECT_EQ(decode.status, 1);
    EXPECT_THAT(decode.err, HasSubstr("WPG2 drawing: not supported"));
    EXPECT_FALSE(exists("shapes.png"));
}

TEST_F(Wpg2Tool, ExtractWritesWpg1FilesOfTheSamePixelsAndRefusesTrueColourUnlessQuantized) {
    put("two.wpg", twoBitmaps());
    const ToolRun refused = run({"extract", "two.wpg"});
    // One refused picture makes the whole run end with 1, yet the picture that could be extracted
    // is still written, as the checks on two-1.wpg and two-2.wpg show.
    EXPECT_EQ(refused.status, 1);
    EXPECT_THAT(refused.err, HasSubstr("picture 2: a 24-bit WPG2 bitmap"));
    EXPECT_THAT(refused.err, HasSubstr("--quantize"));
    EXPECT_TRUE(exists("two-1.wpg"));
    EXPECT_FALSE(exists("two-2.wpg"));
    // The extracted file is WPG1: the filter itself describes and loads it.
    const ToolRun info = run({"info", "two-1.wpg"});
    EXPECT_EQ(info.out, "two-1.wpg: 3 x 2, 4 bpp, 150 x 150 dpi, Run Length, 8 bytes "
                        "uncompressed, palette of 4 colours\n");
    ASSERT_EQ(run({"decode", "two-1.wpg", "-o", "one.png"}).status, 0);
    EXPECT_EQ(readPngPixels(path("one.png")), coloursOf(kIndexed));

    // two-1.wpg is still there from the refused run, hence -f.
    const ToolRun quantized = run({"extract", "-f", "--quantize", "two.wpg"});
    EXPECT_EQ(quantized.status, 0) << quantized.err;
    EXPECT_THAT(quantized.out, HasSubstr("written at 8 bpp, quantized to 256 colours"));
    ASSERT_EQ(run({"decode", "two-2.wpg", "-o", "two.png"}).status, 0);
    // Four colours far apart fit a palette of 256 exactly.
    EXPECT_EQ(readPngPixels(path("two.png")), rgbOf(kTrueColour));
}

TEST_F(Wpg2Tool, ExtractKeepsTheColoursOfATwoColourBitmapThatIsNotBlackAndWhite) {
    const std::vector<Rgb> redAndBlue = {{255, 0, 0}, {0, 0, 255}};
    put("mask.wpg", Wpg2Builder()
                        .header()
                        .start()
                        .bitmapObject(2)
                        .palette(0, redAndBlue)
                        .bitmapData(9, 1, 1, 0, {0xA5, 0x80})
                        .end()
                        .bytes());
    const ToolRun result = run({"extract", "mask.wpg"});
    EXPECT_EQ(result.status, 0) << result.err;
    // The source has 1 bit per pixel; the extracted file is deeper so that it can carry red and
    // blue.
    EXPECT_THAT(result.out, HasSubstr("written at 4 bpp"));
    ASSERT_EQ(run({"decode", "mask-1.wpg", "-o", "mask.png"}).status, 0);
    std::vector<Rgb> expected;
    // The bits of 0xA5 0x80 from the highest down: 1010 0101, then a single 1. The row is 9 pixels
    // wide, so the last 7 bits are padding. Bit 1 is blue, bit 0 red.
    for (int bit : {1, 0, 1, 0, 0, 1, 0, 1, 1})
        expected.push_back(redAndBlue[size_t(bit)]);
    EXPECT_EQ(readPngPixels(path("mask.png")), expected);
}

TEST_F(Wpg2Tool, TheSamplesDecodeWithAll) {
    const std::string samples = WPG_SAMPLES_DIR;
    // The samples are optional: without their directory the test is skipped, not failed.
    if (!std::filesystem::exists(samples)) GTEST_SKIP() << "no samples at " << samples;
    const ToolRun result =
        run({"decode", "--all", "-d", "out", samples + "/graphicsmagick/input2_4.wpg",
             samples + "/graphicsmagick/input2_8.wpg", samples + "/graphicsmagick/input2_TC1.wpg"});
    EXPECT_EQ(result.status, 0) << result.err;
    // With --all even a file of one picture gets a number in its output name, and input2_TC1.wpg
    // gives two. The test does not create "out" itself; listing would throw if the tool had not
    // made it.
    EXPECT_EQ(listing("out"), (std::vector<std::string>{"input2_4-1.png", "input2_8-1.png",
                                                        "input2_TC1-1.png", "input2_TC1-2.png"}));
    EXPECT_EQ(readPngFacts(path("out/input2_TC1-2.png")).colorType, PNG_COLOR_TYPE_RGB);
    EXPECT_EQ(readPngFacts(path("out/input2_8-1.png")).paletteSize, 256u);
}

} // namespace
