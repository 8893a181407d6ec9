// Every dispatch path of the row encoder that this processor runs, forced in
// turn, against the byte-at-a-time reference encoder: rows whose codes meet
// the scan windows of every path's width (32 and 64 positions) and the
// 16-byte short-literal blocks at every place, rows near the row's end, and
// every code kind at the end of a lent room and of an exactly sized buffer.
#include "byte_strings.hpp"
#include "code_sinks.hpp"
#include "codec/codec_path.hpp"
#include "codec/row_encoder.hpp"
#include "forced_path.hpp"
#include "reference_encoder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using testenv::ForcedPath;
using testenv::pathsThisProcessorRuns;
using wpg::CodecPath;
using wpgtest::Bytes;
using wpgtest::ramp;
using wpgtest::referenceEncode;

// Codes `row` with the active path into a heap block of exactly the most the
// row can code to, the row itself in a block of its exact size, so that the
// sanitizer sees any read or store past either; says where it first differs
// from the reference.
::testing::AssertionResult codesAsTheReference(const Bytes &row, bool complement) {
    const auto length = static_cast<uint32_t>(row.size());
    const auto input = std::make_unique<uint8_t[]>(row.size() + 1);
    std::copy(row.begin(), row.end(), input.get());
    const auto capacity = static_cast<size_t>(wpg::maxCodedRowLength(length));
    const auto out = std::make_unique<uint8_t[]>(capacity + 1);
    const size_t size = wpg::encodeRow(input.get(), length, complement, out.get());
    const Bytes expected = referenceEncode(row, complement);
    const Bytes coded(out.get(), out.get() + std::min(size, capacity));
    if (size <= capacity && coded == expected) return ::testing::AssertionSuccess();
    size_t at = 0;
    while (at < coded.size() && at < expected.size() && coded[at] == expected[at])
        ++at;
    return ::testing::AssertionFailure()
           << "length " << row.size() << (complement ? ", complemented" : "") << ": " << size
           << " bytes coded, the reference " << expected.size() << ", first difference at " << at;
}

class EncoderPath : public ::testing::TestWithParam<CodecPath> {
protected:
    void SetUp() override {
        forced_ = std::make_unique<ForcedPath>(GetParam());
        ASSERT_TRUE(forced_->forced());
        ASSERT_EQ(wpg::activeCodecPath(), GetParam());
    }
    void TearDown() override { forced_.reset(); }

private:
    std::unique_ptr<ForcedPath> forced_;
};

TEST_P(EncoderPath, MatchesTheReferenceWhereverCodesMeetTheWindows) {
    // Two runs with a literal between them placed at every start of rows
    // whose lengths sit around the windows of 32 and 64 positions, the fast
    // windows' reach (window + 16) and the tail: every way a code can begin,
    // end or straddle an edge, the row's end included.
    for (size_t length : {2,  16, 17, 31, 32,  33,  47,  48,  49,  63,  64,  65,  79, 80,
                          81, 95, 96, 97, 111, 112, 113, 127, 128, 129, 143, 144, 145}) {
        for (size_t run : {2, 3, 17, 33, 127}) {
            for (size_t gap : {0, 1, 15, 16, 17}) {
                for (size_t start = 0; start < length; ++start) {
                    const Bytes row = wpgtest::twoRunsIn(length, start, run, gap);
                    for (bool complement : {false, true})
                        ASSERT_TRUE(codesAsTheReference(row, complement))
                            << "run " << run << " at " << start << ", gap " << gap;
                }
            }
        }
    }
}

TEST_P(EncoderPath, MatchesTheReferenceOnRandomRows) {
    // Few distinct values make runs of every length; 256 makes literals, and
    // photo-like rows (a slope with a level off now and then) short codes of
    // both kinds, the walk's busiest shape.
    std::mt19937 random(20261223);
    for (int trial = 0; trial < 2000; ++trial) {
        const size_t length = trial < 1950 ? random() % 300 : random() % 70000;
        Bytes row(length);
        const int shape = trial % 5;
        for (size_t i = 0; i < length; ++i) {
            const uint32_t r = random();
            if (shape == 4) {
                row[i] = static_cast<uint8_t>(i / 5 + ((r & 7) == 0 ? 1 : 0));
            } else {
                row[i] = static_cast<uint8_t>(r % std::vector<uint32_t>{2, 3, 16, 256}[shape]);
            }
        }
        for (bool complement : {false, true})
            ASSERT_TRUE(codesAsTheReference(row, complement)) << "shape " << shape;
    }
}

TEST_P(EncoderPath, StoresNothingPastTheEndOfAnyRoomLent) {
    // Rooms of each size from below the least the encoder takes up on.
    wpgtest::expectNothingPastAnyRoomLent(20, 500, 700);
}

TEST_P(EncoderPath, StoresNothingPastTheEndOfAnyRoomLentInWindowsOfShortCodes) {
    // Windows packed with short codes store the most a window can: a byte
    // then a pair over and over (3 bytes become 4), pairs back to back, and
    // literals of 16 bytes between pairs; in rooms that end at every place
    // of such a window, from below the least room the encoder takes up on.
    const auto rowOf = [](size_t length, auto byteAt) {
        Bytes row(length);
        for (size_t i = 0; i < length; ++i)
            row[i] = static_cast<uint8_t>(byteAt(i));
        return row;
    };
    const std::vector<Bytes> rows = {
        rowOf(3000, [](size_t i) { return i % 3 == 0 ? 0x10 + i : 0x80 + i / 3; }),
        rowOf(3000, [](size_t i) { return i / 2; }),
        rowOf(3000, [](size_t i) { return i % 18 < 16 ? i : 0xF0 + i / 18 % 2; }),
    };
    for (const Bytes &row : rows) {
        for (bool complement : {false, true}) {
            const Bytes expected = referenceEncode(row, complement);
            for (size_t size = 500; size <= 760; ++size) {
                wpgtest::LendingSink sink;
                sink.sizes = {size, size + 1, size + 63};
                wpg::encodeRow(row.data(), static_cast<uint32_t>(row.size()), complement, sink);
                ASSERT_EQ(sink.bytes, expected) << "rooms of " << size;
            }
        }
    }
}

TEST_P(EncoderPath, FillsAnExactlySizedBufferWithTheCostliestRows) {
    // Rows that code to exactly their bound: a single byte then a pair, over
    // and over, ending at every offset of a window.
    for (size_t length = 1; length <= 200; ++length) {
        Bytes row(length);
        for (size_t i = 0; i < length; ++i)
            row[i] = static_cast<uint8_t>(i % 3 == 0 ? 0x10 + i : 0x80 + i / 3);
        for (bool complement : {false, true})
            ASSERT_TRUE(codesAsTheReference(row, complement));
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, EncoderPath, ::testing::ValuesIn(pathsThisProcessorRuns()),
                         [](const ::testing::TestParamInfo<CodecPath> &test) {
                             return std::string(wpg::codecPathName(test.param));
                         });

} // namespace
