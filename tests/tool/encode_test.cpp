// wpgtool encode: PNG files of every kind to WPG, read back through decode
// and compared pixel by pixel with libpng.
#include "tool_test.hpp"

#include <png.h>

#include <random>
#include <set>

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

using Rows = std::vector<std::vector<uint8_t>>;

// One picture to encode and what must come of it. pixels holds the expected result as 8-bit RGB,
// row by row from the top, already blended onto white or cut to 8 bits where the PNG calls for it.
// A null note means that encode must print nothing on standard error.
struct EncodeCase {
    const char *name;
    PngContent png;
    int bitsPerPixel; // the depth chosen
    std::vector<Rgb> pixels;
    const char *note; // the start of the note it gives, or nullptr
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// EncodeCase; without it a failing case would be shown as raw bytes.
void PrintTo(const EncodeCase &c, std::ostream *out) {
    *out << c.name;
}

constexpr Rgb kBlack{0, 0, 0}, kWhite{255, 255, 255};

// Every 8-bit RGB pixel of a picture whose colours are colour(i) for the
// i-th pixel.
template <typename Colour>
EncodeCase rgbCase(const char *name, int width, int height, int depth, Colour colour) {
    // The depth is only the expectation here: the encode run is not told it and has to choose it.
    EncodeCase c{name, {}, depth, {}, nullptr};
    c.png.width = width;
    c.png.height = height;
    c.png.colorType = PNG_COLOR_TYPE_RGB;
    for (int y = 0; y < height; ++y) {
        std::vector<uint8_t> row;
        for (int x = 0; x < width; ++x) {
            // The index runs on from row to row: in a picture 8 wide, the first pixel of the
            // second row is i = 8.
            const Rgb pixel = colour(y * width + x);
            row.insert(row.end(), pixel.begin(), pixel.end());
            c.pixels.push_back(pixel);
        }
        c.png.rows.push_back(row);
    }
    return c;
}

// Blends one channel over white, rounded to the nearest whole value by the 127 added before the
// division: 200 at alpha 128 is (25600 + 32385 + 127) / 255 = 227. Alpha 255 gives the value
// itself, alpha 0 gives 255.
uint8_t onWhite(int value, int alpha) {
    return static_cast<uint8_t>((value * alpha + 255 * (255 - alpha) + 127) / 255);
}

std::vector<EncodeCase> encodeCases() {
    std::vector<EncodeCase> cases;
    // A row of 11 pixels at 1 bit takes 2 bytes, with 5 bits left over that must not come back as
    // pixels.
    cases.push_back(
        rgbCase("black_and_white", 11, 3, 1, [](int i) { return i % 3 == 0 ? kWhite : kBlack; }));
    // 32 pixels run twice through exactly 16 colours, the most that 4 bits can hold.
    cases.push_back(rgbCase("sixteen_colours", 8, 4, 4, [](int i) {
        return Rgb{uint8_t(i % 16 * 16), 40, uint8_t(255 - i % 16)};
    }));
    // By count, two colours would fit 1 bit, but a 1-bit picture holds only black and white, so 4
    // bits are expected. The odd width leaves half of the last byte unused.
    cases.push_back(rgbCase("two_colours_not_black_and_white", 5, 1, 4, [](int i) {
        return i % 2 ? Rgb{255, 0, 0} : Rgb{0, 0, 255};
    }));
    cases.push_back(rgbCase("hundred_colours", 20, 10, 8, [](int i) {
        return Rgb{uint8_t(i % 100), uint8_t(i % 100 * 2), 7};
    }));

    // Four pixels share a byte, the first in the top bits: 00 01 10 11 and then 00 are indices 0,
    // 1, 2, 3, 0, and the other 6 bits of the second byte are padding. The second row gives 3, 3,
    // 0, 0, 1 in the same way. Encode has no 2-bit depth to choose, so 4 is expected.
    EncodeCase palette{"palette_two_bit", {}, 4, {}, nullptr};
    palette.png = {5,
                   2,
                   PNG_COLOR_TYPE_PALETTE,
                   2,
                   {{0b00'01'10'11, 0b00'000000}, {0b11'11'00'00, 0b01'000000}},
                   {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {255, 0, 255}},
                   {},
                   {}};
    for (int index : {0, 1, 2, 3, 0, 3, 3, 0, 0, 1})
        palette.pixels.push_back(palette.png.palette[size_t(index)]);
    cases.push_back(palette);

    // Each of the 256 grey levels occurs once, which fills 8 bits to the last entry; one level
    // lost would show as a wrong pixel.
    EncodeCase grey{"grey_ramp", {}, 8, {}, nullptr};
    grey.png = {16, 16, PNG_COLOR_TYPE_GRAY, 8, {}, {}, {}, {}};
    for (int y = 0; y < 16; ++y) {
        std::vector<uint8_t> row;
        for (int x = 0; x < 16; ++x) {
            row.push_back(uint8_t(y * 16 + x));
            grey.pixels.push_back({uint8_t(y * 16 + x), uint8_t(y * 16 + x), uint8_t(y * 16 + x)});
        }
        grey.png.rows.push_back(row);
    }
    cases.push_back(grey);

    // Red at alpha 255, 0 and 128: the first pixel keeps its colour, the second turns white
    // whatever its colour says, and the third becomes {227, 127, 127}.
    EncodeCase alpha{"rgba_onto_white", {}, 4, {}, "has transparency"};
    alpha.png = {
        3,  1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {{200, 0, 0, 255, 200, 0, 0, 0, 200, 0, 0, 128}}, {},
        {}, {}};
    alpha.pixels = {{200, 0, 0}, kWhite, {onWhite(200, 128), onWhite(0, 128), onWhite(0, 128)}};
    cases.push_back(alpha);

    // PNG stores 16-bit samples high byte first. Both bytes of each sample are equal here, so
    // dropping the low byte and scaling by 255 / 65535 agree, 0x1212 becoming 0x12 either way, and
    // the case does not depend on which is used.
    EncodeCase deep{"sixteen_bit", {}, 4, {}, "has 16-bit channels"};
    deep.png = {2,
                1,
                PNG_COLOR_TYPE_RGB,
                16,
                {{0x12, 0x12, 0xFF, 0xFF, 0, 0, 0, 0, 0x80, 0x80, 0x40, 0x40}},
                {},
                {},
                {}};
    deep.pixels = {{0x12, 0xFF, 0}, {0, 0x80, 0x40}};
    cases.push_back(deep);

    // The transparency list has one alpha value, for entry 0; in PNG the entries past the end of
    // that list are opaque. So index 0 turns from black to white, and index 1 keeps {9, 9, 9}.
    EncodeCase transparentEntry{"palette_with_transparency", {}, 4, {}, "has transparency"};
    transparentEntry.png = {2,   1, PNG_COLOR_TYPE_PALETTE, 8, {{0, 1}}, {{0, 0, 0}, {9, 9, 9}},
                            {0}, {}};
    transparentEntry.pixels = {kWhite, {9, 9, 9}};
    cases.push_back(transparentEntry);
    // An interlaced PNG is held whole, then given row by row like the rest.
    EncodeCase interlaced = rgbCase("interlaced", 13, 9, 8, [](int i) {
        // i goes up to 116, so i * 2 stays within a byte and all 117 pixels differ, which calls
        // for 8 bits.
        return Rgb{uint8_t(i * 2), uint8_t(255 - i), uint8_t(i % 7)};
    });
    // Interlacing changes only the order of the pixels in the file, so the expected ones stay in
    // plain row order.
    interlaced.png.interlaced = true;
    cases.push_back(interlaced);
    return cases;
}

class Encode : public ToolTest, public ::testing::WithParamInterface<EncodeCase> {};

// PNG -> WPG -> PNG gives the same pixels for every image that fits its depth.
TEST_P(Encode, ChoosesTheSmallestExactDepthAndKeepsEveryPixel) {
    const EncodeCase &c = GetParam();
    PngContent png = c.png;
    // 300 / 0.0254 is 11811.02 and 11811 * 0.0254 is 299.9994, so rounding gives 300 dpi on the
    // way in and 11811 again on the way out.
    png.pixelsPerMetre = 11811; // 300 dpi
    writePngFile(path("in.png"), png);
    const ToolRun encoded = run({"encode", "in.png", "-o", "out.wpg"});
    ASSERT_EQ(encoded.status, 0) << encoded.err;
    EXPECT_EQ(encoded.out, "in.png -> out.wpg: " + std::to_string(c.png.width) + " x " +
                               std::to_string(c.png.height) + ", " +
                               std::to_string(c.bitsPerPixel) + " bpp\n");
    // Only the start of a note is compared, but a case without one accepts no text at all on
    // standard error.
    if (c.note != nullptr)
        EXPECT_THAT(encoded.err, StartsWith(std::string("note: in.png ") + c.note));
    else
        EXPECT_EQ(encoded.err, "");

    const ToolRun info = run({"info", "--json", "out.wpg"});
    // The comma ends the number, so that a depth of 1 does not match one that merely begins with
    // 1.
    EXPECT_THAT(info.out, HasSubstr("\"bitsPerPixel\": " + std::to_string(c.bitsPerPixel) + ","));
    EXPECT_THAT(info.out, HasSubstr("\"xResolution\": 300, \"yResolution\": 300"));

    const ToolRun decoded = run({"decode", "out.wpg", "-o", "back.png"});
    ASSERT_EQ(decoded.status, 0) << decoded.err;
    EXPECT_EQ(readPngPixels(path("back.png")), c.pixels);
    EXPECT_EQ(readPngFacts(path("back.png")).xPixelsPerMetre, 11811u);
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores only.
INSTANTIATE_TEST_SUITE_P(EveryKindOfPng, Encode, ::testing::ValuesIn(encodeCases()),
                         [](const auto &param) { return std::string(param.param.name); });

TEST_F(ToolTest, EncodeGivesAPngWithoutPhysicalSize96Dpi) {
    writeRgbPng(path("in.png"), 2, 1, {kBlack, kWhite});
    // Without -o the output goes beside the input, under the same name with .wpg.
    ASSERT_EQ(run({"encode", "in.png"}).status, 0);
    EXPECT_THAT(run({"info", "in.wpg"}).out, HasSubstr("96 x 96 dpi"));
}

// WPG -> PNG -> WPG: the files the project makes come back byte for byte.
TEST_F(ToolTest, ExampleFilesSurviveDecodeAndEncodeUnchanged) {
    const std::string examples = WPG_EXAMPLES_DIR;
    const char *names[] = {"rings-1bpp", "colour-bars-4bpp", "colour-sweep-8bpp"};
    std::vector<std::string> inputs;
    for (const char *name : names)
        inputs.push_back(examples + "/" + name + ".wpg");
    // One run converts all three depths into png/, and the next takes them from there into wpg/,
    // so both runs also cover several inputs at once.
    std::vector<std::string> decode = {"decode", "-d", "png"};
    decode.insert(decode.end(), inputs.begin(), inputs.end());
    ASSERT_EQ(run(decode).status, 0);
    std::vector<std::string> encode = {"encode", "-d", "wpg"};
    for (const char *name : names)
        encode.push_back(std::string("png/") + name + ".png");
    const ToolRun encoded = run(encode);
    ASSERT_EQ(encoded.status, 0) << encoded.err;
    for (size_t i = 0; i < std::size(names); ++i) {
        SCOPED_TRACE(names[i]);
        // Whole files are compared, so the header, the palette, the resolution and the coding of
        // the rows must come out the same, not only the pixels.
        EXPECT_EQ(bytes(std::string("wpg/") + names[i] + ".wpg"), scratch.read(inputs[i]));
    }
}

std::vector<Rgb> noise(size_t count, unsigned seed) {
    // The C++ standard fixes the numbers mt19937 gives for a seed, so the pixels are the same with
    // every library. Its distributions carry no such promise; the casts below just keep the low 8
    // bits.
    std::mt19937 random(seed);
    std::vector<Rgb> pixels(count);
    for (Rgb &pixel : pixels)
        pixel = {uint8_t(random()), uint8_t(random()), uint8_t(random())};
    return pixels;
}

size_t colourCount(const std::vector<Rgb> &pixels) {
    return std::set<Rgb>(pixels.begin(), pixels.end()).size();
}

TEST_F(ToolTest, EncodeWithExactRefusesMoreColoursThanTheDepthHolds) {
    // 400 random pixels out of 16.7 million colours are as good as all different, far more than
    // 256. The second picture has just two colours, but one is a grey that 1 bit cannot hold.
    writeRgbPng(path("noise.png"), 20, 20, noise(400, 1));
    writeRgbPng(path("grey.png"), 2, 1, {{128, 128, 128}, kBlack});
    const struct {
        std::vector<std::string> words;
        const char *reason;
    } refusals[] = {
        {{"encode", "--exact", "noise.png"},
         "more than 256 colours, too many for 8 bits per pixel"},
        {{"encode", "--exact", "--bpp", "4", "noise.png"}, "too many for 4 bits per pixel"},
        {{"encode", "--exact", "--bpp", "1", "grey.png"}, "colours other than black and white"},
    };
    for (const auto &refusal : refusals) {
        SCOPED_TRACE(::testing::PrintToString(refusal.words));
        const ToolRun result = run(refusal.words);
        EXPECT_EQ(result.status, 1);
        ASSERT_EQ(result.errorLines().size(), 1u) << result.err;
        EXPECT_THAT(result.err, HasSubstr(refusal.reason));
        EXPECT_THAT(result.err, HasSubstr("without --exact they are reduced"));
        // A refusal must leave no output behind, not even from an earlier round, as the inputs are
        // shared between rounds.
        EXPECT_FALSE(exists("noise.wpg") || exists("grey.wpg"));
    }
}

// Median cut keeps clusters of colour apart: four clusters of slightly
// varied colours come out as colours near their own cluster.
TEST_F(ToolTest, QuantizeMapsEveryPixelNearItsOwnColour) {
    const Rgb centres[4] = {{200, 30, 30}, {30, 200, 30}, {30, 30, 200}, {220, 220, 220}};
    std::mt19937 random(7);
    std::vector<Rgb> pixels;
    for (int i = 0; i < 64 * 64; ++i) {
        // Lays the clusters out in blocks of 16 x 16 pixels: i = 1320 is row 20, column 40, so (1
        // + 2) % 4 picks the light grey.
        Rgb pixel = centres[(i / 64 / 16 + i % 64 / 16) % 4];
        // Moves each channel by -10 to 10. The centres lie between 30 and 220, so the result stays
        // within 20 to 230 and does not wrap.
        for (uint8_t &channel : pixel)
            channel = uint8_t(channel + int(random() % 21) - 10);
        pixels.push_back(pixel);
    }
    // Guards the input itself: with few colours the palette could hold them exactly and nothing
    // would be reduced.
    ASSERT_GT(colourCount(pixels), 256u);
    writeRgbPng(path("in.png"), 64, 64, pixels);
    const ToolRun encoded = run({"encode", "--quantize", "--bpp", "4", "in.png"});
    ASSERT_EQ(encoded.status, 0) << encoded.err;
    EXPECT_THAT(encoded.out, HasSubstr("4 bpp, quantized to 16 colours"));
    ASSERT_EQ(run({"decode", "in.wpg", "-o", "back.png"}).status, 0);
    const auto back = readPngPixels(path("back.png"));
    EXPECT_LE(colourCount(back), 16u);
    // Colours of one cluster differ by at most 20 in a channel, while two centres are at least 170
    // apart in some channel. A pixel given the colour of another cluster would be off by 150 or
    // more, well past the limit of 16.
    for (size_t i = 0; i < pixels.size(); ++i)
        for (size_t c = 0; c < 3; ++c)
            ASSERT_LE(std::abs(int(back[i][c]) - int(pixels[i][c])), 16) << "pixel " << i;
}

// A mid grey has no exact two-colour form: plain mapping makes it all one
// colour, Floyd-Steinberg a mix of about half black and half white.
TEST_F(ToolTest, DitherSpreadsTheErrorThatPlainQuantizingDrops) {
    writeRgbPng(path("grey.png"), 32, 32, std::vector<Rgb>(32 * 32, Rgb{128, 128, 128}));
    for (const bool dither : {false, true}) {
        SCOPED_TRACE(dither);
        // -f lets the second round replace the grey.wpg of the first.
        const ToolRun encoded =
            run({"encode", "-f", "--bpp", "1", dither ? "--dither" : "--quantize", "grey.png"});
        ASSERT_EQ(encoded.status, 0) << encoded.err;
        // The output beside grey.wpg is grey.png, the source picture itself, so -f is needed here,
        // and the source has to be written again at the end of the round.
        ASSERT_EQ(run({"decode", "-f", "grey.wpg"}).status, 0);
        const auto back = readPngPixels(path("grey.png"));
        const auto black = std::count(back.begin(), back.end(), kBlack);
        const auto white = std::count(back.begin(), back.end(), kWhite);
        EXPECT_EQ(black + white, 32 * 32);
        if (dither) {
            // 128 of 255 is just over half white, so about 510 of the 1024 pixels should be black;
            // the limits work out as 409 and 614.
            EXPECT_GT(black, 32 * 32 * 4 / 10);
            EXPECT_LT(black, 32 * 32 * 6 / 10);
        } else {
            // The grey lies 128 from black and 127 from white, so either is accepted as long as
            // the whole picture gets the same one.
            EXPECT_TRUE(black == 0 || white == 0);
        }
        writeRgbPng(path("grey.png"), 32, 32, std::vector<Rgb>(32 * 32, Rgb{128, 128, 128}));
    }
}

TEST_F(ToolTest, EncodeRefusesWhatIsNotAReadablePng) {
    // The name ends in .png but the first bytes are those of a GIF: the content decides.
    put("fake.png", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0});
    // Random pixels hardly compress, so the file is mostly picture data, about 4800 bytes of it.
    // Half the file ends inside that data, with the signature and header still whole.
    writeRgbPng(path("whole.png"), 40, 40, noise(1600, 3));
    auto cut = bytes("whole.png");
    cut.resize(cut.size() / 2);
    put("cut.png", cut);
    const ToolRun result = run({"encode", "fake.png", "cut.png", "missing.png"});
    EXPECT_EQ(result.status, 1);
    const auto lines = result.errorLines();
    // One line for each input, in the order given: a failed file does not stop the ones after it.
    ASSERT_EQ(lines.size(), 3u) << result.err;
    EXPECT_EQ(lines[0], "wpgtool: fake.png: not a PNG file");
    EXPECT_EQ(lines[1], "wpgtool: cut.png: truncated PNG file");
    EXPECT_EQ(lines[2], "wpgtool: missing.png: No such file or directory");
    EXPECT_FALSE(exists("fake.wpg") || exists("cut.wpg") || exists("missing.wpg"));
}

// Grey pixels of 0, 1, ..., 124 then 250, 250, cycling on from row to row: a
// full literal and a pair every 127 pixels, at a place in the row that moves
// from row to row, so that one literal ends where the filter's output block
// ends. The file is whole, and the conversion leaves no temporary file behind.
TEST_F(ToolTest, EncodeWritesAWholeFileWhenALiteralEndsAtTheOutputBlock) {
    PngContent png{766, 85, PNG_COLOR_TYPE_GRAY, 8, {}, {}, {}, {}};
    std::vector<Rgb> pixels;
    for (int y = 0; y < png.height; ++y) {
        std::vector<uint8_t> row;
        for (int x = 0; x < png.width; ++x) {
            // 766 is 6 * 127 + 4, so each row starts 4 places further on in the cycle than the row
            // above. Width, height and cycle belong together: changing one moves the places where
            // literals end, and the test could then pass without meeting the end of a block.
            const int at = (y * png.width + x) % 127;
            const auto value = static_cast<uint8_t>(at < 125 ? at : 250);
            row.push_back(value);
            pixels.push_back({value, value, value});
        }
        png.rows.push_back(row);
    }
    writePngFile(path("grey.png"), png);
    const ToolRun encoded = run({"encode", "grey.png"});
    ASSERT_EQ(encoded.status, 0) << encoded.err;
    // Has to come before the decode, which adds back.png; a temporary file left over would be a
    // third name.
    EXPECT_EQ(listing(), (std::vector<std::string>{"grey.png", "grey.wpg"}));
    const ToolRun decoded = run({"decode", "grey.wpg", "-o", "back.png"});
    ASSERT_EQ(decoded.status, 0) << decoded.err;
    EXPECT_EQ(readPngPixels(path("back.png")), pixels);
}

} // namespace
