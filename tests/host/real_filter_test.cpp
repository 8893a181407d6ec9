// The host API on the project's own filter library: what it saves loads
// back the same, in parallel too, and the filter's failures arrive as
// errors with their status.
#include "scratch_directory.hpp"
#include "wpg_host.hpp"

#include <gmock/gmock.h>
#include <thread>
#include <unistd.h>

namespace {

using ::testing::HasSubstr;
using wpghost::Color;
using wpghost::Image;

wpghost::Filter projectFilter() {
    return wpghost::Filter::open(WPG_FILTER_LIBRARY);
}

// Pixel values that vary along rows and columns, within the depth.
Image pattern(int32_t width, int32_t height, int32_t depth, unsigned seed) {
    Image image(width, height, depth);
    const unsigned values = 1u << depth;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            image.setPixel(x, y, (unsigned(x / 3 + y * 7) + seed) % values);
    return image;
}

struct RoundTrip {
    const char *name;
    int32_t depth;
    std::vector<Color> palette;
};

void PrintTo(const RoundTrip &c, std::ostream *out) {
    *out << c.name;
}

class RealFilter : public ::testing::TestWithParam<RoundTrip> {
protected:
    ScratchDirectory scratch;
};

TEST_P(RealFilter, WhatIsSavedLoadsBackTheSame) {
    const RoundTrip &c = GetParam();
    Image image = pattern(37, 11, c.depth, 0);
    image.palette = c.palette;
    image.xResolution = 300;
    image.yResolution = 72;
    const auto filter = projectFilter();
    const std::string file = scratch.file("out.wpg");
    filter.save(image, file, c.depth);

    const wpghost::FileInfo info = filter.describe(file);
    EXPECT_EQ(info.width, 37);
    EXPECT_EQ(info.height, 11);
    EXPECT_EQ(info.bitsPerPixel, c.depth);
    EXPECT_EQ(info.xResolution, 300u);
    EXPECT_EQ(info.yResolution, 72u);

    const Image back = filter.load(file);
    ASSERT_EQ(back.width, 37);
    ASSERT_EQ(back.height, 11);
    ASSERT_EQ(back.bitsPerPixel, c.depth);
    EXPECT_EQ(back.xResolution, 300u);
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x)
            ASSERT_EQ(back.colorOf(back.pixel(x, y)), image.colorOf(image.pixel(x, y)))
                << x << ", " << y;
}

std::vector<Color> ramp(size_t count) {
    std::vector<Color> colors;
    for (size_t i = 0; i < count; ++i)
        colors.push_back({uint8_t(i * 7), uint8_t(255 - i), uint8_t(i * 13)});
    return colors;
}

const RoundTrip kRoundTrips[] = {
    {"depth1_black_first", 1, {{0, 0, 0}, {255, 255, 255}}},
    {"depth1_white_first", 1, {{255, 255, 255}, {0, 0, 0}}},
    {"depth4_palette", 4, ramp(16)},
    {"depth4_grey", 4, {}},
    {"depth8_palette", 8, ramp(256)},
    {"depth8_grey", 8, {}},
};

INSTANTIATE_TEST_SUITE_P(EveryDepth, RealFilter, ::testing::ValuesIn(kRoundTrips),
                         [](const auto &param) { return std::string(param.param.name); });

// The filter keeps no state: loads and saves of different files may run at
// the same time and give what they give one by one.
TEST(RealFilterThreads, ParallelSavesAndLoadsGiveWhatSerialOnesGive) {
    ScratchDirectory scratch;
    const auto filter = projectFilter();
    constexpr int kThreads = 6;
    std::vector<Image> loaded(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            const std::string file = scratch.file(std::to_string(t) + ".wpg");
            for (int round = 0; round < 5; ++round) {
                Image image = pattern(100 + t, 40, 8, unsigned(t));
                image.palette = ramp(256);
                filter.save(image, file, 8);
                loaded[size_t(t)] = filter.load(file);
            }
        });
    for (auto &thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(loaded[size_t(t)].pixels, pattern(100 + t, 40, 8, unsigned(t)).pixels) << t;
}

TEST(RealFilterErrors, StatusesOfTheFilterBecomeErrors) {
    ScratchDirectory scratch;
    const auto filter = projectFilter();
    try {
        filter.save(pattern(4, 4, 4, 0), scratch.file("no/such/folder.wpg"), 4);
        FAIL();
    } catch (const wpghost::StatusError &error) {
        EXPECT_EQ(error.status(), STATUS_CREATE_FAILED);
    }
    // A middle row whose code runs past the row's end.
    scratch.write("damaged.wpg",
                  {0xFF, 0x57, 0x50, 0x43, 0x10, 0,    0,   0, 1,  0x16, 1,  0,
                   0,    0,    0,    0,                                         // header
                   0x0B, 0x0E, 2,    0,    2,    0,    8,   0, 96, 0,    96, 0, // 2 x 2 x 8
                   0x86, 9,    0x02, 1,    2,    0x10, 0x00});
    try {
        filter.load(scratch.file("damaged.wpg"));
        FAIL();
    } catch (const wpghost::StatusError &error) {
        EXPECT_EQ(error.status(), STATUS_DECODE_FAILED);
        EXPECT_THAT(error.what(), HasSubstr("damaged or truncated WPG file"));
    }
}

// A record that reaches just below 2^31 - 1, then zero-length records at odd
// offsets, the last with its length field at 2^31, where the kernel's 32-bit
// positions end: the scan stops there. (Taking the -1 that krnSeek gives for
// that position as an offset sent the scan back to the start of the file, to
// walk the same 2 GiB again for ever.) The file is sparse: it takes no room.
TEST(RealFilterScan, EndsWhereTheKernelsPositionsEnd) {
    ScratchDirectory scratch;
    constexpr uint32_t kNext = 0x7FFFFFFB; // odd: records then fall at odd offsets
    constexpr uint32_t kLength = kNext - (16 + 6);
    const uint8_t high = static_cast<uint8_t>(kLength >> 16), low = uint8_t(kLength);
    scratch.write("far.wpg", {0xFF, 0x57,
                              0x50, 0x43,
                              0x10, 0,
                              0,    0,
                              1,    0x16,
                              1,    0,
                              0,    0,
                              0,    0,
                              0x01, 0xFF,
                              high, static_cast<uint8_t>((kLength >> 24) | 0x80),
                              low,  static_cast<uint8_t>(kLength >> 8)});
    ASSERT_EQ(::truncate64(scratch.file("far.wpg").c_str(), int64_t{kNext} + 64), 0);
    const auto filter = projectFilter();
    for (const bool load : {false, true}) {
        SCOPED_TRACE(load ? "load" : "describe");
        try {
            if (load) {
                filter.load(scratch.file("far.wpg"));
            } else {
                filter.describe(scratch.file("far.wpg"));
            }
            FAIL();
        } catch (const wpghost::StatusError &error) {
            EXPECT_EQ(error.status(), STATUS_BAD_FORMAT);
        }
    }
}

TEST(RealFilterSamples, LoadsARealFourBitFile) {
    const std::string file = std::string(WPG_SAMPLES_DIR) + "/graphicsmagick/input1_4.wpg";
    if (!std::filesystem::exists(file)) GTEST_SKIP() << "no sample at " << file;
    const Image image = projectFilter().load(file);
    EXPECT_EQ(image.width, 31);
    EXPECT_EQ(image.height, 32);
    EXPECT_EQ(image.bitsPerPixel, 4);
    EXPECT_EQ(image.palette.size(), 16u);
    EXPECT_EQ(image.xResolution, 75u);
    EXPECT_EQ(image.pixels.size(), 16u * 32u);
}

} // namespace
