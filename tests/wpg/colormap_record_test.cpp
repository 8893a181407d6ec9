// The one colormap-record writer that the saver and the host side's compact
// picture view share, against the file builder's own bytes, each record
// written into a block of exactly its size.
#include "colormap_record.hpp"
#include "wpg_builder.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace wpgtest;

namespace {

struct ColormapWriterCase {
    uint32_t count;
    bool wordLength; // 0xFF and a 16-bit length after the type
};

class ColormapRecordWriter : public ::testing::TestWithParam<ColormapWriterCase> {};

TEST_P(ColormapRecordWriter, MatchesTheBuildersRecordFromIndexZero) {
    const ColormapWriterCase c = GetParam();
    std::vector<Rgb> colours;
    for (uint32_t k = 0; k < c.count; ++k)
        colours.push_back({static_cast<uint8_t>(k), static_cast<uint8_t>(255 - k),
                           static_cast<uint8_t>(k * 7 + 1)});
    const Bytes expected = WpgBuilder().colormap(0, colours).bytes();

    std::vector<uint8_t> record(wpg::colormapRecordSize(c.count));
    ASSERT_EQ(record.size(), expected.size());
    uint8_t *entry = wpg::putColormapHead(record.data(), c.count);
    EXPECT_EQ(static_cast<size_t>(entry - record.data()), wpg::colormapHeadSize(c.count));
    for (const Rgb &colour : colours) {
        for (uint8_t component : colour)
            *entry++ = component;
    }
    EXPECT_EQ(entry, record.data() + record.size());
    EXPECT_EQ(record, expected);
    EXPECT_EQ(record[1] == 0xFF, c.wordLength);
}

// Up to 83 entries the data (4 + 3 x 83 = 253 bytes) fits the one-byte
// length; from 84 on, as at depth 8, it takes the word form.
INSTANTIATE_TEST_SUITE_P(
    Counts, ColormapRecordWriter,
    ::testing::Values(ColormapWriterCase{0, false}, ColormapWriterCase{1, false},
                      ColormapWriterCase{2, false}, ColormapWriterCase{16, false},
                      ColormapWriterCase{83, false}, ColormapWriterCase{84, true},
                      ColormapWriterCase{255, true}, ColormapWriterCase{256, true}),
    [](const auto &test) { return std::to_string(test.param.count); });

} // namespace
