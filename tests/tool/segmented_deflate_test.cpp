// The zlib stream of segments: zlib's own inflate gives the input back, the
// checksum included, for inputs ending before, on and after a segment's
// edge; the bytes are the same on any number of threads; a segment finds
// matches in the one before it through its dictionary.
#include "png/segmented_deflate.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

namespace {

using wpgtool::DeflateSettings;
using wpgtool::SegmentedDeflate;
using Bytes = std::vector<uint8_t>;

constexpr size_t kSegment = SegmentedDeflate::kSegmentBytes;

// Half noise, half repeats of what came before, so that both literals and
// matches reach across the segments' edges.
Bytes mixedInput(size_t size) {
    std::mt19937 random(5);
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] =
            (i / 4096) % 2 == 0 || i < 8192 ? static_cast<uint8_t>(random()) : bytes[i - 8000];
    return bytes;
}

// Written in pieces of uneven sizes, as rows arrive.
Bytes compress(const Bytes &input, DeflateSettings settings, unsigned threads) {
    Bytes out;
    SegmentedDeflate deflate(settings, threads, [&out](const uint8_t *bytes, size_t count) {
        out.insert(out.end(), bytes, bytes + count);
    });
    size_t at = 0, piece = 1;
    while (at < input.size()) {
        const size_t count = std::min(piece, input.size() - at);
        deflate.write(input.data() + at, count);
        at += count;
        piece = piece * 3 + 1;
        if (piece > 100000) piece = 7;
    }
    deflate.finish();
    return out;
}

// zlib's inflate, which checks the header and the Adler-32 at the end.
Bytes inflateAll(const Bytes &stream, size_t expectedSize) {
    Bytes out(expectedSize + 1);
    z_stream z{};
    EXPECT_EQ(inflateInit(&z), Z_OK);
    z.next_in = const_cast<uint8_t *>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    EXPECT_EQ(z.avail_in, 0u) << "bytes after the stream's end";
    out.resize(out.size() - z.avail_out);
    inflateEnd(&z);
    return out;
}

struct StreamCase {
    size_t size;
    DeflateSettings settings;
};

class SegmentedDeflateTest : public ::testing::TestWithParam<StreamCase> {};

TEST_P(SegmentedDeflateTest, InflatesToTheInputAndIsTheSameOnAnyThreads) {
    const StreamCase c = GetParam();
    const Bytes input = mixedInput(c.size);
    const Bytes one = compress(input, c.settings, 1);
    EXPECT_EQ(inflateAll(one, input.size()), input);
    for (const unsigned threads : {2u, 3u, 8u})
        EXPECT_EQ(compress(input, c.settings, threads), one) << threads << " threads";
}

std::vector<StreamCase> streamCases() {
    std::vector<StreamCase> cases;
    const DeflateSettings settings[] = {{0, Z_DEFAULT_STRATEGY}, {1, Z_RLE},
                                        {1, Z_RLE, 6},           {1, Z_DEFAULT_STRATEGY},
                                        {6, Z_DEFAULT_STRATEGY}, {9, Z_FILTERED}};
    for (const size_t size :
         {size_t{0}, size_t{1}, kSegment - 1, kSegment, kSegment + 1, 3 * kSegment + 12345})
        for (const DeflateSettings &s : settings)
            cases.push_back({size, s});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(SizesAndSettings, SegmentedDeflateTest,
                         ::testing::ValuesIn(streamCases()));

TEST(SegmentedDeflate, ASegmentMatchesTheOneBeforeThroughItsDictionary) {
    // Noise, then the same noise again from the start of the second segment:
    // primed with the first segment's end, the second is almost all matches.
    std::mt19937 random(9);
    Bytes input(2 * kSegment);
    for (size_t i = 0; i < kSegment; ++i)
        input[i] = static_cast<uint8_t>(random());
    for (size_t i = kSegment; i < input.size(); ++i)
        input[i] = input[i - 16384];
    const Bytes stream = compress(input, {6, Z_DEFAULT_STRATEGY}, 2);
    EXPECT_EQ(inflateAll(stream, input.size()), input);
    EXPECT_LT(stream.size(), kSegment + kSegment / 20);
}

// A block of noise repeated: every repeat lies 1000 bytes back, which the
// run-length strategy cannot reach; the fallback level takes the segments
// where it loses, and the segments where it wins keep it.
TEST(SegmentedDeflate, SegmentsTheRunLengthStrategyLosesOnTakeTheFallback) {
    std::mt19937 random(2);
    Bytes block(1000);
    for (uint8_t &byte : block)
        byte = static_cast<uint8_t>(random());
    Bytes input;
    while (input.size() < 2 * kSegment)
        input.insert(input.end(), block.begin(), block.end());
    input.resize(3 * kSegment, 7); // a third segment of one value: runs
    const Bytes runLengthOnly = compress(input, {1, Z_RLE}, 1);
    const Bytes withFallback = compress(input, {1, Z_RLE, 6}, 1);
    EXPECT_EQ(inflateAll(withFallback, input.size()), input);
    EXPECT_LT(withFallback.size(), runLengthOnly.size() / 20);
    EXPECT_EQ(compress(input, {1, Z_RLE, 6}, 8), withFallback);
    // Runs alone: the trial keeps the run-length strategy, byte for byte.
    const Bytes runs(2 * kSegment + 5, 42);
    EXPECT_EQ(compress(runs, {1, Z_RLE, 6}, 1), compress(runs, {1, Z_RLE}, 1));
}

TEST(SegmentedDeflate, TheHeaderSaysTheLevelAsZlibWould) {
    for (const int level : {0, 1, 2, 5, 6, 9}) {
        const Bytes input = mixedInput(1000);
        Bytes expected(compressBound(input.size()));
        uLongf size = expected.size();
        ASSERT_EQ(compress2(expected.data(), &size, input.data(), input.size(), level), Z_OK);
        const Bytes stream = compress(input, {level, Z_DEFAULT_STRATEGY}, 1);
        ASSERT_GE(stream.size(), 2u);
        EXPECT_EQ(stream[0], expected[0]) << level;
        EXPECT_EQ(stream[1], expected[1]) << level;
    }
}

} // namespace
