// Every dispatch path of the row decoder that this processor runs, forced in
// turn, against the byte-at-a-time control decoder: rows, statuses, refills,
// and the bytes past the row that an overrun may store, on code streams made
// of what the fast loops take (runs of short codes) broken by everything they
// must leave to the careful code.
#include "codec/codec_path.hpp"
#include "codec/row_decoder.hpp"
#include "control_decoder.hpp"
#include "forced_path.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using testenv::ForcedPath;
using testenv::pathsThisProcessorRuns;
using wpg::CodecPath;
using wpg::RowStatus;

struct Stream {
    Bytes coded;
    uint32_t rowLength;
    uint32_t capacity;
    Bytes previousRow; // the buffer's content before the first row
};

// Decodes `rows` rows with the active path and with the control, windows of
// `chunk` bytes, and says where they first differ.
::testing::AssertionResult agreesWithControl(const Stream &s, size_t chunk, int rows) {
    control::ChunkedSource source{s.coded, chunk, {}};
    wpg::CodedInput input = source.start();
    // Exactly the capacity, so that the sanitizer sees any store past it.
    Bytes buffer = s.previousRow;
    wpg::RowDecoder decoder;
    decoder.row = buffer.data();
    decoder.rowLength = s.rowLength;
    decoder.capacity = s.capacity;

    control::Decoder reference{s.coded, chunk, 0, {}, 0};
    Bytes expected = s.previousRow;
    for (int row = 0; row < rows; ++row) {
        const RowStatus want = reference.row(expected, s.rowLength);
        const RowStatus got = wpg::decodeRow(decoder, input);
        if (got != want)
            return ::testing::AssertionFailure()
                   << "row " << row << ": status " << static_cast<int>(got) << ", control "
                   << static_cast<int>(want);
        if (buffer != expected) {
            size_t at = 0;
            while (buffer[at] == expected[at])
                ++at;
            return ::testing::AssertionFailure()
                   << "row " << row << ": byte " << at << " is " << int{buffer[at]} << ", control "
                   << int{expected[at]};
        }
        if (want == RowStatus::OutOfData) break;
    }
    if (source.refillsAfter != reference.refillsAfter)
        return ::testing::AssertionFailure() << "the refills came at other places";
    return ::testing::AssertionSuccess();
}

// Photograph-like streams: mostly repeats and literals of 1 to 16 bytes, the
// codes the window and word loops take, with now and then a long code, a
// fill (of 0 too), a repeat-row code and a repeat of 0 or 127, so that the
// loops are left and entered again everywhere.
Bytes photoLikeCodes(std::mt19937 &random, size_t codes) {
    Bytes coded;
    const auto below = [&random](int n) { return static_cast<int>(random() % unsigned(n)); };
    const auto push = [&coded](int byte) { coded.push_back(static_cast<uint8_t>(byte)); };
    for (size_t i = 0; i < codes; ++i) {
        const int kind = below(100);
        if (kind < 45) {
            push(0x80 + 1 + below(16));
            push(below(256));
        } else if (kind < 90) {
            const int n = 1 + below(16);
            push(n);
            for (int k = 0; k < n; ++k)
                push(below(256));
        } else if (kind < 94) {
            const int n = 17 + below(111);
            push(n);
            for (int k = 0; k < n; ++k)
                push(below(256));
        } else if (kind < 96) {
            push(0x80 + 17 + below(111));
            push(below(256));
        } else if (kind < 98) {
            push(0x80);
            push(below(3) == 0 ? 0 : below(256));
        } else {
            push(0x00);
            push(below(4));
        }
    }
    return coded;
}

Bytes randomBytes(std::mt19937 &random, size_t count) {
    Bytes bytes(count);
    for (uint8_t &byte : bytes)
        byte = static_cast<uint8_t>(random());
    return bytes;
}

TEST(DecoderPaths, EveryPathAgreesWithTheControlOnPhotographLikeStreams) {
    for (const CodecPath path : pathsThisProcessorRuns()) {
        const ForcedPath forced(path);
        ASSERT_TRUE(forced.forced()) << wpg::codecPathName(path);
        ASSERT_EQ(wpg::activeCodecPath(), path);
        std::mt19937 random(20261223);
        for (int trial = 0; trial < 40; ++trial) {
            Stream s;
            s.coded = photoLikeCodes(random, 200 + 40 * static_cast<size_t>(trial));
            // Rows long enough for the window loop, short ones too, and
            // buffers that barely hold the row so that overruns meet the bound.
            s.rowLength = 1 + static_cast<uint32_t>(random() % (trial % 3 == 0 ? 40 : 700));
            s.capacity = s.rowLength + static_cast<uint32_t>(random() % 3) * 8;
            s.previousRow = randomBytes(random, s.capacity);
            for (const size_t chunk : {size_t{1}, size_t{7}, size_t{33}, size_t{100}, size_t{4096}})
                ASSERT_TRUE(agreesWithControl(s, chunk, 40))
                    << wpg::codecPathName(path) << " trial " << trial << " chunk " << chunk;
        }
    }
}

// A run of short codes up to a place around the row's end, then one code of
// each kind and length there, in a buffer of exactly the row (and of a little
// more): a fast loop's store past its code, or past the buffer, shows as a
// byte that differs from the control's (whose previous row is random) or in
// the sanitizer.
TEST(DecoderPaths, EveryKindOfCodeAtEveryPlaceAroundTheRowsEnd) {
    struct Last {
        const char *name;
        Bytes code;
    };
    std::vector<Last> lasts;
    for (const int n : {1, 2, 7, 8, 9, 15, 16, 17, 31, 32, 33, 40}) {
        Bytes literal{static_cast<uint8_t>(n)};
        for (int k = 0; k < n; ++k)
            literal.push_back(static_cast<uint8_t>(0x30 + k));
        lasts.push_back({"literal", literal});
        lasts.push_back({"repeat", {static_cast<uint8_t>(0x80 + n), 0x5C}});
        lasts.push_back({"fill", {0x80, static_cast<uint8_t>(n)}});
    }
    lasts.push_back({"repeat-row", {0x00, 1}});
    lasts.push_back({"repeat-row of 0", {0x00, 0}});

    constexpr uint32_t kRow = 300; // past the window loop's 128 bytes of room
    for (const CodecPath path : pathsThisProcessorRuns()) {
        const ForcedPath forced(path);
        std::mt19937 random(7);
        // Short codes of both kinds, which windows take, or repeats of 9 to
        // 32 bytes only, whose windows produce so much (or stop so soon) that
        // the codes are taken one at a time after the first run of windows.
        for (const bool longRepeats : {false, true}) {
            for (uint32_t slack : {0u, 3u, 16u}) {
                for (uint32_t before = kRow - 60; before <= kRow + 2; ++before) {
                    for (const Last &last : lasts) {
                        Stream s;
                        // Short codes producing exactly `before` bytes, then the
                        // code under test, then one more row's worth.
                        uint32_t produced = 0;
                        while (produced < before) {
                            const uint32_t n = std::min<uint32_t>(before - produced,
                                                                  longRepeats ? 9 + random() % 24
                                                                              : 1 + random() % 12);
                            if (longRepeats || random() % 2 == 0) {
                                s.coded.push_back(static_cast<uint8_t>(0x80 + n));
                                s.coded.push_back(static_cast<uint8_t>(random()));
                            } else {
                                s.coded.push_back(static_cast<uint8_t>(n));
                                for (uint32_t k = 0; k < n; ++k)
                                    s.coded.push_back(static_cast<uint8_t>(random()));
                            }
                            produced += n;
                        }
                        s.coded.insert(s.coded.end(), last.code.begin(), last.code.end());
                        const Bytes tail = photoLikeCodes(random, 120);
                        s.coded.insert(s.coded.end(), tail.begin(), tail.end());
                        s.rowLength = kRow;
                        s.capacity = kRow + slack;
                        s.previousRow = randomBytes(random, s.capacity);
                        for (const size_t chunk : {size_t{64}, size_t{1 << 16}})
                            ASSERT_TRUE(agreesWithControl(s, chunk, 3))
                                << wpg::codecPathName(path) << " " << last.name << " of "
                                << last.code.size() << " bytes after " << before
                                << (longRepeats ? " of long repeats" : "") << ", slack " << slack
                                << ", chunk " << chunk;
                    }
                }
            }
        }
    }
}

// The window loop cuts the input into 16-byte windows from where its run
// begins and takes each window's codes together: a run of short codes, whose
// outputs per window are below 16, between 16 and 32, and above, brings
// every kind of code to every place of the first three windows, so that it
// begins a window, ends one, straddles two, or stops the run there (a code
// the window loop leaves to the others, a repeat-row code right after a run).
TEST(DecoderPaths, EveryKindOfCodeAtEveryPlaceOfAWindowRun) {
    struct Code {
        const char *name;
        Bytes code;
    };
    std::vector<Code> codes;
    for (const int n : {1, 2, 8, 14, 15, 16, 17, 30, 32, 33, 40}) {
        Bytes literal{static_cast<uint8_t>(n)};
        for (int k = 0; k < n; ++k)
            literal.push_back(static_cast<uint8_t>(0xA0 + k));
        codes.push_back({"literal", literal});
        codes.push_back({"repeat", {static_cast<uint8_t>(0x80 + n), 0x5C}});
    }
    codes.push_back({"fill", {0x80, 9}});
    codes.push_back({"fill of 0", {0x80, 0}});
    codes.push_back({"repeat-row", {0x00, 1}});
    codes.push_back({"repeat-row of 0", {0x00, 0}});

    // The repeats that fill the run up to the code under test, two input
    // bytes each: eight to a window, producing 8, 24, 32, 40, 64, 72 or 128
    // bytes there (below, at and above what one gather holds, and more).
    constexpr int kFillerCounts[] = {1, 3, 4, 5, 8, 9, 16};
    const Bytes kLeadIn{0x90, 0x11};
    const Bytes kLiteralOf2{0x02, 0x21, 0x22};
    constexpr uint32_t kRow = 700;
    for (const CodecPath path : pathsThisProcessorRuns()) {
        const ForcedPath forced(path);
        std::mt19937 random(12);
        for (const int filler : kFillerCounts) {
            for (size_t place = 0; place < 48; ++place) {
                for (const Code &code : codes) {
                    Stream s;
                    // 16 bytes produced, so that the run begins at the next
                    // code, at input byte 2.
                    s.coded = kLeadIn;
                    // `place` input bytes of short codes: repeats, and a
                    // literal of 2 bytes first where `place` is odd.
                    size_t taken = 0;
                    if (place % 2 == 1) {
                        s.coded.insert(s.coded.end(), kLiteralOf2.begin(), kLiteralOf2.end());
                        taken = 3;
                    }
                    for (; taken < place; taken += 2) {
                        s.coded.push_back(static_cast<uint8_t>(0x80 + filler));
                        s.coded.push_back(static_cast<uint8_t>(random()));
                    }
                    s.coded.insert(s.coded.end(), code.code.begin(), code.code.end());
                    const Bytes tail = photoLikeCodes(random, 200);
                    s.coded.insert(s.coded.end(), tail.begin(), tail.end());
                    s.rowLength = kRow;
                    s.capacity = kRow;
                    s.previousRow = randomBytes(random, s.capacity);
                    for (const size_t chunk : {size_t{64}, size_t{1 << 16}})
                        ASSERT_TRUE(agreesWithControl(s, chunk, 3))
                            << wpg::codecPathName(path) << " " << code.name << " of "
                            << code.code.size() << " bytes at " << place << " after repeats of "
                            << filler << ", chunk " << chunk;
                }
            }
        }
    }
}

TEST(DecoderPaths, ThePortablePathIsAlwaysThereAndNamesRoundTrip) {
    EXPECT_TRUE(wpg::processorRuns(CodecPath::Portable));
    for (const CodecPath path : wpg::kCodecPaths) {
        CodecPath named = CodecPath::Portable;
        ASSERT_TRUE(wpg::codecPathNamed(wpg::codecPathName(path), named));
        EXPECT_EQ(named, path);
    }
    CodecPath untouched = CodecPath::Avx2;
    EXPECT_FALSE(wpg::codecPathNamed("avx512", untouched));
    EXPECT_EQ(untouched, CodecPath::Avx2);
}

} // namespace
