// The scan-line encoder on plain buffers: the format's examples, and the
// fast encoder against a plain byte-by-byte rendering of the coding rules on
// many random and structured rows.
#include "byte_strings.hpp"
#include "code_sinks.hpp"
#include "codec/row_encoder.hpp"
#include "reference_encoder.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAreArray;
using wpgtest::Bytes;
using wpgtest::CollectingSink;
using wpgtest::concat;
using wpgtest::LendingSink;
using wpgtest::ramp;
using wpgtest::referenceEncode;
using wpgtest::repeated;

Bytes encode(const Bytes &row, bool complement, size_t offset = 0) {
    // Copied to `offset` bytes into a buffer, so that word loads meet every
    // alignment.
    Bytes shifted(offset, 0x5A);
    shifted.insert(shifted.end(), row.begin(), row.end());
    Bytes out(wpg::maxCodedRowLength(static_cast<uint32_t>(row.size())), 0xCC);
    const size_t size = wpg::encodeRow(shifted.data() + offset, static_cast<uint32_t>(row.size()),
                                       complement, out.data());
    EXPECT_LE(size, out.size()) << "coded past the bound";
    out.resize(size);
    return out;
}

// Undoes the two codes the writer uses, and fails on any other code.
Bytes decodeWriterCodes(const Bytes &codes) {
    Bytes row;
    for (size_t i = 0; i < codes.size();) {
        const uint8_t op = codes[i++];
        if (op >= 0x01 && op <= 0x7D) {
            EXPECT_LE(i + op, codes.size()) << "literal cut short";
            row.insert(row.end(), codes.begin() + static_cast<ptrdiff_t>(i),
                       codes.begin() + static_cast<ptrdiff_t>(std::min(i + op, codes.size())));
            i += op;
        } else if (op >= 0x82 && op <= 0xFE) {
            EXPECT_LT(i, codes.size()) << "repeat without its value";
            if (i < codes.size()) row.insert(row.end(), op & 0x7F, codes[i]);
            ++i;
        } else {
            ADD_FAILURE() << "the writer never emits opcode " << int{op};
            break;
        }
    }
    return row;
}

Bytes complemented(Bytes row) {
    for (uint8_t &b : row)
        b = static_cast<uint8_t>(~b);
    return row;
}

struct Example {
    std::string name;
    Bytes row;
    bool complement;
    Bytes codes;
};
void PrintTo(const Example &c, std::ostream *os) {
    *os << c.name;
}

class EncoderExample : public ::testing::TestWithParam<Example> {};

TEST_P(EncoderExample, CodesAsTheFormatGivesIt) {
    const Example &e = GetParam();
    EXPECT_THAT(encode(e.row, e.complement), ElementsAreArray(e.codes));
}

Bytes literalCodes(const Bytes &row, std::initializer_list<size_t> sizes) {
    Bytes codes;
    size_t at = 0;
    for (size_t size : sizes) {
        codes.push_back(static_cast<uint8_t>(size));
        codes.insert(codes.end(), row.begin() + static_cast<ptrdiff_t>(at),
                     row.begin() + static_cast<ptrdiff_t>(at + size));
        at += size;
    }
    return codes;
}

INSTANTIATE_TEST_SUITE_P(
    Examples, EncoderExample,
    ::testing::Values(
        Example{"PairInTheMiddle", {1, 2, 2, 3}, false, {0x01, 0x01, 0x82, 0x02, 0x01, 0x03}},
        Example{"Run127", repeated(127, 0x42), false, {0xFE, 0x42, 0x01, 0x42}},
        Example{"Run300", repeated(300, 0x42), false, {0xFE, 0x42, 0xFE, 0x42, 0xB0, 0x42}},
        Example{"NoEqualNeighbours300", ramp(300), false, literalCodes(ramp(300), {125, 125, 50})},
        Example{"EightZeros", repeated(8, 0), false, {0x88, 0x00}},
        Example{"EightZerosComplemented", repeated(8, 0), true, {0x88, 0xFF}},
        Example{"Empty", {}, false, {}}, Example{"OneByte", {9}, true, {0x01, 0xF6}},
        Example{"Run126", repeated(126, 7), false, {0xFE, 7}},
        Example{"Run128", repeated(128, 7), false, {0xFE, 7, 0x82, 7}},
        Example{"Literal125", ramp(125), false, literalCodes(ramp(125), {125})},
        Example{"Literal126", ramp(126), false, literalCodes(ramp(126), {125, 1})},
        // The complement touches data bytes only; runs are found on the row.
        Example{"ComplementedLiteralAndRun", {0x0F, 0xF0, 0xF0}, true, {0x01, 0xF0, 0x82, 0x0F}},
        // A full literal followed by a pair: flushed once, before the repeat.
        Example{"FullLiteralThenPair", concat({ramp(125), {0xFF, 0xFF}}), false,
                concat({literalCodes(ramp(125), {125}), {0x82, 0xFF}})}),
    [](const ::testing::TestParamInfo<Example> &test) { return test.param.name; });

void expectMatchesReference(const Bytes &row, const std::string &what) {
    for (bool complement : {false, true}) {
        const Bytes expected = referenceEncode(row, complement);
        const Bytes coded = encode(row, complement, row.size() % 8);
        ASSERT_EQ(coded, expected)
            << what << (complement ? ", complemented" : "") << ", length " << row.size();
        ASSERT_EQ(decodeWriterCodes(coded), complement ? complemented(row) : row) << what;
    }
}

TEST(RowEncoder, MatchesTheReferenceOnEveryShortTwoAndThreeValueRow) {
    // Every row of up to 12 bytes over {0, 1}, and up to 7 over {0, 1, 2}:
    // every way runs and literals can meet at the start and end of a row.
    for (uint32_t symbols : {2u, 3u}) {
        const size_t longest = symbols == 2 ? 12 : 7;
        for (size_t length = 0; length <= longest; ++length) {
            size_t rows = 1;
            for (size_t i = 0; i < length; ++i)
                rows *= symbols;
            for (size_t code = 0; code < rows; ++code) {
                Bytes row(length);
                size_t rest = code;
                for (uint8_t &b : row) {
                    b = static_cast<uint8_t>(rest % symbols);
                    rest /= symbols;
                }
                expectMatchesReference(row, std::to_string(symbols) + " symbols");
            }
        }
    }
}

TEST(RowEncoder, MatchesTheReferenceOnRandomRows) {
    std::mt19937 random(20240607);
    for (int trial = 0; trial < 3000; ++trial) {
        const size_t length = trial < 2900 ? random() % 400 : random() % 70000;
        // Few distinct values make runs of every length; 256 makes few runs.
        const uint32_t alphabet = std::array<uint32_t, 4>{2, 3, 16, 256}[trial % 4];
        Bytes row(length);
        for (uint8_t &b : row)
            b = static_cast<uint8_t>(random() % alphabet);
        expectMatchesReference(row, "random, alphabet " + std::to_string(alphabet));
    }
}

TEST(RowEncoder, MatchesTheReferenceOnRunsAroundTheLimits) {
    // Runs and literals of the lengths where codes split (1, 2, 125..128,
    // 251..253) and around word sizes, in every pairing, at every alignment.
    const std::vector<size_t> lengths = {1,   2,   3,   4,   5,   7,   8,   9,   15,  16, 17,
                                         124, 125, 126, 127, 128, 250, 251, 252, 253, 254};
    for (size_t run : lengths) {
        for (size_t literal : lengths) {
            for (size_t lead : {0, 1, 3, 6}) {
                const Bytes row =
                    concat({ramp(lead), repeated(run, 0xAB), ramp(literal), repeated(run, 0x00)});
                expectMatchesReference(row, "run " + std::to_string(run) + ", literal " +
                                                std::to_string(literal) + ", lead " +
                                                std::to_string(lead));
            }
        }
    }
    // A long run that fills a whole depth-8 row, and a row of alternating
    // single bytes and pairs, the costliest shape.
    expectMatchesReference(repeated(65535, 0x11), "long run");
    Bytes costly;
    for (int i = 0; i < 20000; ++i)
        costly.insert(costly.end(), {0x01, 0x02, 0x02});
    expectMatchesReference(costly, "single and pair");
    EXPECT_EQ(encode(costly, false).size(), costly.size() / 3 * 4);
}

TEST(RowEncoder, MatchesTheReferenceWhereverCodesMeetTheScanWindows) {
    // The encoder reads a row in windows of 64 bytes, takes the last ones
    // more carefully, and copies short literals as fixed blocks of 16. Two
    // runs with a literal between them, placed at every start, find every
    // way a code can begin, end or straddle those edges, the row's end
    // included.
    for (size_t length : {2, 17, 63, 64, 65, 79, 80, 81, 127, 128, 129, 143, 144, 145, 200}) {
        for (size_t run : {2, 3, 17, 127}) {
            for (size_t gap : {0, 1, 15, 16, 17}) {
                for (size_t start = 0; start < length; ++start) {
                    const Bytes row = wpgtest::twoRunsIn(length, start, run, gap);
                    expectMatchesReference(row, "run " + std::to_string(run) + " at " +
                                                    std::to_string(start) + ", gap " +
                                                    std::to_string(gap));
                }
            }
        }
    }
}

// Where each code of `codes` (the writer's two codes only) ends.
std::vector<size_t> codeEnds(const Bytes &codes) {
    std::vector<size_t> ends;
    for (size_t i = 0; i < codes.size();) {
        i += codes[i] < 0x80 ? 1 + size_t{codes[i]} : 2;
        ends.push_back(i);
    }
    return ends;
}

template <typename Sink>
void expectWholeCodesOnly() {
    // Long enough that the codes go out in several pieces.
    std::mt19937 random(7);
    Bytes row(60000);
    for (uint8_t &b : row)
        b = static_cast<uint8_t>(random() % 3);
    for (bool complement : {false, true}) {
        Sink sink;
        wpg::encodeRow(row.data(), static_cast<uint32_t>(row.size()), complement, sink);
        ASSERT_EQ(sink.bytes, referenceEncode(row, complement));
        EXPECT_GT(sink.pieceEnds.size(), 1u);
        const std::vector<size_t> ends = codeEnds(sink.bytes);
        for (size_t end : sink.pieceEnds)
            EXPECT_TRUE(std::binary_search(ends.begin(), ends.end(), end))
                << "a piece ends inside a code, at " << end;
    }
    Sink empty;
    wpg::encodeRow(row.data(), 0, false, empty);
    EXPECT_TRUE(empty.bytes.empty()) << "a row of no bytes gives the sink nothing";
}

TEST(RowEncoder, HandsTheSinkWholeCodesOnly) {
    expectWholeCodesOnly<CollectingSink>();
}

TEST(RowEncoder, StoresWholeCodesInTheRoomASinkLends) {
    static_assert(wpg::RoomCodeSink<LendingSink>);
    expectWholeCodesOnly<LendingSink>();
}

// Every code kind at the end of a lent room, at every place of the shapes
// that meet the margin.
TEST(RowEncoder, StoresNothingPastTheEndOfAnyRoomLent) {
    wpgtest::expectNothingPastAnyRoomLent(40, 500, 800);
}

} // namespace
