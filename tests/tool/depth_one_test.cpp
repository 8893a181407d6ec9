// Encoding to 1 bit per pixel with --quantize: a depth-1 file holds black
// and white only, and the picture must stay visible in them. Dark and
// saturated colours are nearer black than white, so mapping each to the
// nearer would make a red-to-blue gradient all black.
#include "tool_test.hpp"

namespace {

constexpr Rgb kBlack{0, 0, 0}, kWhite{255, 255, 255};

unsigned brightness(Rgb pixel) {
    return (299u * pixel[0] + 587u * pixel[1] + 114u * pixel[2]) / 1000u;
}

struct DepthOneCase {
    const char *name;
    int width, height;
    std::function<Rgb(int x, int y)> colour;
    int whitePercentLow, whitePercentHigh; // of the pixels, inclusive
};

void PrintTo(const DepthOneCase &c, std::ostream *out) {
    *out << c.name;
}

class DepthOne : public ToolTest, public ::testing::WithParamInterface<DepthOneCase> {
protected:
    // The picture of the case, and what encode --bpp 1 with `mode` and decode
    // made of it.
    std::pair<std::vector<Rgb>, std::vector<Rgb>> roundTrip(const char *mode) {
        const DepthOneCase &c = GetParam();
        std::vector<Rgb> pixels;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                pixels.push_back(c.colour(x, y));
        writeRgbPng(path("in.png"), c.width, c.height, pixels);
        const ToolRun encoded = run({"encode", "-f", "--bpp", "1", mode, "in.png"});
        EXPECT_EQ(encoded.status, 0) << encoded.err;
        const ToolRun decoded = run({"decode", "-f", "in.wpg", "-o", "back.png"});
        EXPECT_EQ(decoded.status, 0) << decoded.err;
        return {pixels, readPngPixels(path("back.png"))};
    }
};

// Without dithering: white exactly where the picture is brighter than some
// level, and that level parts the picture as nearly in half as it allows.
TEST_P(DepthOne, QuantizingKeepsThePictureVisibleInBlackAndWhite) {
    const auto [pixels, back] = roundTrip("--quantize");
    ASSERT_EQ(back.size(), pixels.size());
    unsigned darkestWhite = 256, brightestBlack = 0;
    size_t white = 0;
    for (size_t i = 0; i < back.size(); ++i) {
        ASSERT_TRUE(back[i] == kBlack || back[i] == kWhite) << "pixel " << i;
        if (back[i] == kWhite) {
            ++white;
            darkestWhite = std::min(darkestWhite, brightness(pixels[i]));
        } else {
            brightestBlack = std::max(brightestBlack, brightness(pixels[i]));
        }
    }
    EXPECT_LT(brightestBlack, darkestWhite) << "a brighter pixel became black";
    EXPECT_GE(white * 100, back.size() * size_t(GetParam().whitePercentLow));
    EXPECT_LE(white * 100, back.size() * size_t(GetParam().whitePercentHigh));
}

// With dithering, as before: dots of both.
TEST_P(DepthOne, DitheringGivesDotsOfBoth) {
    const auto [pixels, back] = roundTrip("--dither");
    const auto white = std::count(back.begin(), back.end(), kWhite);
    const auto black = std::count(back.begin(), back.end(), kBlack);
    EXPECT_EQ(size_t(white + black), pixels.size());
    EXPECT_GT(white, 0);
    EXPECT_GT(black, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, DepthOne,
    ::testing::Values(
        DepthOneCase{"red_to_blue_gradient", 64, 8,
                     [](int x, int) {
                         return Rgb{uint8_t(255 * (63 - x) / 63), 0, uint8_t(255 * x / 63)};
                     },
                     45, 55},
        // Most pixels share one luminance: the median's; the text still shows.
        DepthOneCase{"light_page_with_dark_text", 40, 10,
                     [](int x, int y) {
                         return (x + y) % 10 == 0 ? Rgb{60, 40, 40} : Rgb{210, 200, 190};
                     },
                     90, 90},
        DepthOneCase{"two_saturated_colours", 16, 4,
                     [](int x, int) {
                         return x < 8 ? Rgb{200, 0, 0} : Rgb{0, 0, 200};
                     },
                     50, 50}),
    [](const auto &picture) { return std::string(picture.param.name); });

TEST_F(ToolTest, TheEncodeHelpSaysWhatDepthOneHolds) {
    const ToolRun help = run({"encode", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_THAT(help.out, ::testing::HasSubstr("depth 1 holds black and white\n"
                                               "                only"));
}

} // namespace
