// The row decoder on plain buffers: the code table, the repeat-row rule, the
// bounds on what it stores, and its refills, checked against a control
// decoder that takes one byte at a time.
#include "codec/row_decoder.hpp"
#include "control_decoder.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using wpg::CodedInput;
using wpg::RowDecoder;
using wpg::RowStatus;

constexpr uint8_t kGuard = 0xA7;

// What decoding a whole stream gave.
struct Decoded {
    std::vector<Bytes> rows;
    std::vector<RowStatus> statuses;
    size_t bytesUsed = 0;
    bool guardIntact = true; // nothing stored at or past the capacity
};

// Decodes `rows` rows of `rowLength` bytes into a buffer of `capacity` bytes
// (zeros at first), stopping at the first row that runs out of data.
Decoded decodeStream(const Bytes &coded, uint32_t rowLength, uint32_t rows, uint32_t capacity) {
    Bytes buffer(capacity + 64, kGuard);
    std::fill(buffer.begin(), buffer.begin() + capacity, 0);
    RowDecoder decoder;
    decoder.row = buffer.data();
    decoder.rowLength = rowLength;
    decoder.capacity = capacity;
    CodedInput input = wpg::plainInput(coded.data(), coded.size());
    Decoded out;
    for (uint32_t i = 0; i < rows; ++i) {
        const RowStatus status = wpg::decodeRow(decoder, input);
        out.statuses.push_back(status);
        if (status == RowStatus::OutOfData) break;
        out.rows.emplace_back(buffer.begin(), buffer.begin() + rowLength);
    }
    out.bytesUsed = static_cast<size_t>(input.next - coded.data());
    for (size_t i = capacity; i < buffer.size(); ++i)
        out.guardIntact = out.guardIntact && buffer[i] == kGuard;
    return out;
}

struct CodedRowsCase {
    const char *name;
    uint32_t rowLength;
    Bytes coded;
    std::vector<Bytes> rows;
};

void PrintTo(const CodedRowsCase &c, std::ostream *os) {
    *os << c.name;
}

class CodedRows : public ::testing::TestWithParam<CodedRowsCase> {};

TEST_P(CodedRows, DecodeToTheExpectedRowsUsingEveryByte) {
    const CodedRowsCase &c = GetParam();
    const auto rowCount = static_cast<uint32_t>(c.rows.size());
    const Decoded out = decodeStream(c.coded, c.rowLength, rowCount, c.rowLength + 16);
    EXPECT_EQ(out.rows, c.rows);
    EXPECT_THAT(out.statuses, ::testing::Each(RowStatus::Complete));
    EXPECT_EQ(out.bytesUsed, c.coded.size());
}

Bytes repeated(size_t count, uint8_t value) {
    return Bytes(count, value);
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes &part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

INSTANTIATE_TEST_SUITE_P(
    Table, CodedRows,
    ::testing::Values(
        // A repeat-row code of count 2 after two decoded rows: two rows equal
        // to the second.
        CodedRowsCase{"FiveByFour",
                      5,
                      {0x05, 1, 2, 3, 4, 5, 0x83, 9, 0x02, 7, 8, 0x00, 2},
                      {{1, 2, 3, 4, 5}, {9, 9, 9, 7, 8}, {9, 9, 9, 7, 8}, {9, 9, 9, 7, 8}}},
        // Mid-row, the positions not yet produced keep the previous row's.
        CodedRowsCase{"RepeatRowMidRow",
                      5,
                      {0x05, 1, 2, 3, 4, 5, 0x02, 7, 8, 0x00, 2, 0x85, 6},
                      {{1, 2, 3, 4, 5}, {7, 8, 3, 4, 5}, {7, 8, 3, 4, 5}, {6, 6, 6, 6, 6}}},
        CodedRowsCase{"RepeatRowOfOneIsOneCopy",
                      2,
                      {0x02, 1, 2, 0x00, 1, 0x02, 3, 4},
                      {{1, 2}, {1, 2}, {3, 4}}},
        CodedRowsCase{
            "RepeatRowInTheFirstRowKeepsZeros", 3, {0x01, 5, 0x00, 2}, {{5, 0, 0}, {5, 0, 0}}},
        CodedRowsCase{"RepeatRowOfZeroProducesNothing",
                      3,
                      {0x01, 1, 0x00, 0, 0x02, 2, 3, 0x00, 0, 0x00, 0, 0x83, 4},
                      {{1, 2, 3}, {4, 4, 4}}},
        CodedRowsCase{"FillGivesFFAndFillOfZeroNothing",
                      5,
                      {0x80, 3, 0x80, 0, 0x02, 1, 2},
                      {{0xFF, 0xFF, 0xFF, 1, 2}}},
        CodedRowsCase{
            "RunsOfOneAndOf127", 128, {0x81, 4, 0xFF, 5}, {concat({{4}, repeated(127, 5)})}},
        CodedRowsCase{"FillOf255", 255, {0x80, 0xFF}, {repeated(255, 0xFF)}},
        CodedRowsCase{"LiteralOf127", 127, concat({{0x7F}, repeated(127, 3)}), {repeated(127, 3)}},
        // A row's codes may end at its length and the next row's begin at once:
        // nothing in the data marks the boundary.
        CodedRowsCase{
            "RowsShareNoCode", 3, {0x82, 1, 0x01, 2, 0x01, 3, 0x82, 4}, {{1, 1, 2}, {3, 4, 4}}},
        CodedRowsCase{"ZeroLengthRowsTakeNothing", 0, {}, {{}, {}, {}}}),
    [](const auto &test) { return std::string(test.param.name); });

TEST(RowDecoder, RepeatRowCountStaysWithTheDecoderAcrossCalls) {
    const Bytes coded{0x02, 1, 2, 0x00, 5};
    const Decoded out = decodeStream(coded, 2, 3, 18);
    EXPECT_EQ(out.rows, (std::vector<Bytes>{{1, 2}, {1, 2}, {1, 2}}));
    EXPECT_EQ(out.bytesUsed, coded.size());
}

TEST(RowDecoder, RowPassingItsLengthIsAnOverrunAndTheNextCodeFollowsTheFullCount) {
    // 0x86 9 in a row of 5 produces 6 bytes; the next row starts at 0x01.
    const Decoded out = decodeStream({0x86, 9, 0x01, 7, 0x84, 8}, 5, 2, 21);
    EXPECT_EQ(out.statuses, (std::vector<RowStatus>{RowStatus::Overrun, RowStatus::Complete}));
    EXPECT_EQ(out.rows, (std::vector<Bytes>{{9, 9, 9, 9, 9}, {7, 8, 8, 8, 8}}));
}

TEST(RowDecoder, StoresStopAtTheCapacityWhileThePositionAdvancesByTheFullCount) {
    // A fill of 255 in a 1-byte row with a 20-byte buffer.
    Decoded out = decodeStream({0x80, 0xFF}, 1, 1, 20);
    EXPECT_EQ(out.statuses, (std::vector<RowStatus>{RowStatus::Overrun}));
    EXPECT_TRUE(out.guardIntact);

    // A literal of 127 bytes into a 4-byte buffer: every byte is still taken,
    // so the next row's code is found.
    const Bytes coded = concat({{0x7F}, repeated(127, 6), {0x81, 2}});
    out = decodeStream(coded, 1, 2, 4);
    EXPECT_EQ(out.statuses, (std::vector<RowStatus>{RowStatus::Overrun, RowStatus::Complete}));
    EXPECT_EQ(out.rows, (std::vector<Bytes>{{6}, {2}}));
    EXPECT_EQ(out.bytesUsed, coded.size());
    EXPECT_TRUE(out.guardIntact);

    // A buffer smaller than the row is refused before any byte is taken.
    out = decodeStream({0x83, 1}, 4, 1, 2);
    EXPECT_EQ(out.statuses, (std::vector<RowStatus>{RowStatus::Overrun}));
    EXPECT_EQ(out.bytesUsed, 0u);
    EXPECT_TRUE(out.guardIntact);

    // Runs and literals straddling the capacity in the careful tail too.
    out = decodeStream({0x02, 1, 2, 0xFF, 3, 0x7F, 1}, 3, 2, 5);
    EXPECT_EQ(out.statuses.front(), RowStatus::Overrun);
    EXPECT_TRUE(out.guardIntact);
}

TEST(RowDecoder, DataEndingInsideACodeIsOutOfData) {
    for (const Bytes &coded :
         std::vector<Bytes>{{}, {0x83}, {0x80}, {0x00}, {0x03, 1, 2}, {0x02, 1}}) {
        const Decoded out = decodeStream(coded, 3, 1, 19);
        EXPECT_EQ(out.statuses, (std::vector<RowStatus>{RowStatus::OutOfData}))
            << ::testing::PrintToString(coded);
    }
    // A row that its codes leave short reaches for the next code.
    EXPECT_EQ(decodeStream({0x82, 1}, 3, 1, 19).statuses.front(), RowStatus::OutOfData);
}

// A code's byte count as photographs have them: most codes are literals and
// repeats of 1 to 8 bytes (about 3 coded bytes a code), so short codes come
// in long stretches, with longer ones among them.
int photoCodeLength(std::mt19937 &random) {
    const auto bucket = random() % 10;
    if (bucket < 7) return 1 + static_cast<int>(random() % 8);
    if (bucket < 9) return 9 + static_cast<int>(random() % 24);
    return 33 + static_cast<int>(random() % 95); // up to 127
}

// Random code streams with every opcode class, rows that overrun, repeat-row
// codes and data that ends anywhere. With `longest`, only the longest codes:
// literals of 127 bytes, which in windows of 128 bytes end each window
// exactly.
Bytes randomCodes(std::mt19937 &random, size_t codes, bool longest = false) {
    Bytes coded;
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> kind(0, 15);
    for (size_t i = 0; i < codes; ++i) {
        if (longest) {
            coded.push_back(0x7F);
            for (int k = 0; k < 127; ++k)
                coded.push_back(static_cast<uint8_t>(byte(random)));
            continue;
        }
        const int which = kind(random);
        if (which == 0) {
            coded.push_back(0x00);
            coded.push_back(static_cast<uint8_t>(byte(random) % 4));
        } else if (which == 1) {
            coded.push_back(0x80);
            coded.push_back(static_cast<uint8_t>(byte(random)));
        } else if (which < 9) {
            const int n = photoCodeLength(random);
            coded.push_back(static_cast<uint8_t>(n));
            for (int k = 0; k < n; ++k)
                coded.push_back(static_cast<uint8_t>(byte(random)));
        } else {
            coded.push_back(static_cast<uint8_t>(0x80 + photoCodeLength(random)));
            coded.push_back(static_cast<uint8_t>(byte(random)));
        }
    }
    return coded;
}

TEST(RowDecoder, AgreesWithTheByteAtATimeRuleForAnyWindowSize) {
    std::mt19937 random(20240611);
    for (int trial = 0; trial < 60; ++trial) {
        const Bytes coded =
            randomCodes(random, 40 + static_cast<size_t>(trial) * 5, trial % 6 == 0);
        const uint32_t rowLength = 1 + static_cast<uint32_t>(random() % 300);
        // Some buffers barely hold the row, so that overruns meet the bound.
        const uint32_t capacity = rowLength + static_cast<uint32_t>(random() % 3) * 8;
        for (size_t chunk :
             {size_t{1}, size_t{2}, size_t{3}, size_t{7}, size_t{128}, size_t{129}, size_t{4096}}) {
            control::ChunkedSource source{coded, chunk, {}};
            CodedInput input = source.start();
            RowDecoder decoder;
            Bytes buffer(capacity, 0);
            decoder.row = buffer.data();
            decoder.rowLength = rowLength;
            decoder.capacity = capacity;

            control::Decoder control{coded, chunk, 0, {}, 0};
            Bytes expected(capacity, 0);
            for (int row = 0; row < 64; ++row) {
                const RowStatus want = control.row(expected, rowLength);
                const RowStatus got = wpg::decodeRow(decoder, input);
                ASSERT_EQ(got, want) << "trial " << trial << " chunk " << chunk << " row " << row;
                if (want == RowStatus::OutOfData) break;
                ASSERT_EQ(buffer, expected)
                    << "trial " << trial << " chunk " << chunk << " row " << row;
            }
            EXPECT_EQ(source.refillsAfter, control.refillsAfter)
                << "trial " << trial << " chunk " << chunk;
        }
    }
}

} // namespace
