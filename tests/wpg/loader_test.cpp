// fltLoad on the fake kernel: rows and flags, block reads, the descriptor and
// palette it sets up, and every failure with its status and release order.
#include "kernel_test.hpp"
#include "load_harness.hpp"
#include "wpg_builder.hpp"
#include "wpg_filter.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <string>

using namespace wpgtest;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

// The five-by-four example: two decoded rows, then a repeat-row code of 2.
const Bytes kFiveByFourCodes{0x05, 1, 2, 3, 4, 5, 0x83, 9, 0x02, 7, 8, 0x00, 2};
// Row 0 is the literal code 0x05 with its five bytes. Row 1 is a run, 0x83 9, for three nines,
// then a literal, 0x02 7 8. The closing 0x00 2 gives rows 2 and 3 as copies of row 1. The codes
// take 13 bytes, a number the block-read check relies on.
const std::vector<Bytes> kFiveByFourRows{
    {1, 2, 3, 4, 5}, {9, 9, 9, 7, 8}, {9, 9, 9, 7, 8}, {9, 9, 9, 7, 8}};

// Builds a whole file in record order: header, start, optional colormap, bitmap, end. A colormap
// record is written when there are colours or a non-zero first index, so the default arguments
// give a file without one. The resolutions 300 and 150 differ so that a test notices if the two
// axes are exchanged.
Bytes image(uint16_t width, uint16_t height, uint16_t depth, const Bytes &coded,
            const std::vector<Rgb> &colors = {}, uint16_t firstColor = 0) {
    WpgBuilder builder;
    builder.header().start(width, height);
    if (!colors.empty() || firstColor != 0) builder.colormap(firstColor, colors);
    return builder.bitmap(width, height, depth, coded, 300, 150).end().bytes();
}

Bytes fiveByFour() {
    return image(5, 4, 8, kFiveByFourCodes);
}

// The journal from the first call after the header scan on: the scan's own
// reads and seeks come before the descriptor is set up.
std::vector<std::string> afterScan() {
    // A load that fails during the scan has none of these three calls, so the result is then
    // empty. Looking for three names rather than one matters because a prepared descriptor skips
    // krnInitBitmap and many images make no palette.
    std::vector<std::string> lines = journalLines();
    const auto first = std::find_if(lines.begin(), lines.end(), [](const std::string &line) {
        return line.rfind("krnInitBitmap", 0) == 0 || line.rfind("krnCreatePalette", 0) == 0 ||
               line.rfind("krnAlloc", 0) == 0;
    });
    return {first, lines.end()};
}

std::vector<std::string> lastLines(size_t count) {
    const std::vector<std::string> lines = journalLines();
    // The count is clamped to the journal's length, so asking for more lines than were written
    // returns the whole journal instead of stepping before its start.
    return {lines.end() - static_cast<long>(std::min(count, lines.size())), lines.end()};
}

// With BITMAP_PREPARED set the loader keeps the caller's width, height and depth instead of
// setting them up from the file. Tests use this to make the descriptor and the file disagree.
LoadOptions preparedDescriptor(int32_t width, int32_t height, int32_t bitsPerPixel) {
    LoadOptions options;
    options.descriptor.Flags = BITMAP_PREPARED;
    options.descriptor.Width = width;
    options.descriptor.Height = height;
    options.descriptor.BitsPerPixel = bitsPerPixel;
    return options;
}

class Loader : public KernelTest {};

TEST_F(Loader, DeliversEveryRowTopFirstWithItsFlagsAndArguments) {
    const Bytes file = fiveByFour();
    const LoadOutcome out = loadFile(file);
    ASSERT_EQ(out.status, STATUS_OK);
    EXPECT_EQ(out.rowBytes(), kFiveByFourRows);
    // The flags are bits: 3 is on each row, 4 is added on the first and 8 on the last. Four rows
    // therefore give 3+4, 3, 3 and 3+8.
    EXPECT_THAT(out.flags(), ElementsAre(7, 3, 3, 11));
    EXPECT_THAT(out.indices(), ElementsAre(0, 1, 2, 3));
    // The row pointer is the same on each call, so a callback that wants to keep a row has to copy
    // it before it returns.
    for (const DeliveredRow &row : out.rows) {
        EXPECT_EQ(row.rowCount, 1);
        EXPECT_TRUE(row.contextMatched && row.bitmapMatched && row.paramMatched);
        EXPECT_EQ(row.buffer, out.rows.front().buffer) << "one row buffer serves every row";
    }
    EXPECT_EQ(out.descriptor.Width, 5);
    EXPECT_EQ(out.descriptor.Height, 4);
    EXPECT_EQ(out.descriptor.BitsPerPixel, 8);
    EXPECT_EQ(out.descriptor.RowOrder, 0);
    EXPECT_EQ(out.descriptor.XResolution, 300u);
    EXPECT_EQ(out.descriptor.YResolution, 150u);

    const std::vector<std::string> journal = journalLines();
    // The fake kernel hands out 3 as the handle here, and the expected journal lines in this file
    // spell that number out.
    EXPECT_EQ(journal.front(), "krnOpen(load.wpg, 0x8000, 0x100) = 3");
    // The coded rows and the end record are what is left after the fields.
    const std::string read = "krnRead(3, 4096) = " + std::to_string(kFiveByFourCodes.size() + 2);
    // The row buffer is 4 x 5 + 16 = 36 bytes. The block read asks for 4096 but gets 15: the 13
    // coded bytes and the two of the end record. On success the read buffer is freed first, then
    // the row buffer, and the file is closed last.
    EXPECT_THAT(afterScan(), ElementsAre("krnInitBitmap(5, 4, 8)", "krnAlloc(4096)", "krnAlloc(36)",
                                         read, "krnFree(4096)", "krnFree(36)", "krnClose(3)"));
}

// With a single row the first and last bits meet in one call: 3 + 4 + 8 = 15.
TEST_F(Loader, OnlyRowOfAOneRowImageCarriesFirstAndLast) {
    const LoadOutcome out = loadFile(image(2, 1, 8, {0x82, 4}));
    ASSERT_EQ(out.status, STATUS_OK);
    EXPECT_THAT(out.flags(), ElementsAre(15));
    EXPECT_THAT(out.rowBytes(), ElementsAre(Bytes{4, 4}));
}

// Rows of 40 bytes with literals, runs, fills and repeat-row codes, 6 rows.
const Bytes kMixedCodes = [] {
    // 0x28 is a literal of 40 bytes, so row 0 takes 41 coded bytes including its code. With the 27
    // bytes that follow, the data comes to 68.
    Bytes coded{0x28};
    for (uint8_t i = 0; i < 40; ++i)
        coded.push_back(i);
    // Row 1 is a run of 20 sevens (0x94), a fill of ten 0xFF bytes (0x80 10) and a literal of ten
    // (0x0A). Row 4 begins with five literals, and its repeat-row code then supplies the other 35
    // bytes from the row before. 0xA8 0x33 is a run of 40.
    const Bytes rest{0x94, 7,   0x80, 10, 0x0A, 1,  2,    3, 4, 5, 6, 7, 8, 9, 10, // row 1
                     0x00, 2,                                                      // rows 2, 3
                     0x05, 21,  22,   23, 24,   25, 0x00, 1,                       // row 4
                     0xA8, 0x33};                                                  // row 5
    coded.insert(coded.end(), rest.begin(), rest.end());
    return coded;
}();

// The rows kMixedCodes must decode to, written out by hand so that they do not depend on any
// decoder. A change to the codes above needs the matching change here, and the other way round.
std::vector<Bytes> mixedRows() {
    Bytes row0(40), row1(40);
    for (uint8_t i = 0; i < 40; ++i)
        row0[i] = i;
    std::fill_n(row1.begin(), 20, 7);
    // Columns 0 to 19 hold the run, 20 to 29 the fill of 0xFF, and 30 to 39 the literals 1 to 10.
    std::fill_n(row1.begin() + 20, 10, 0xFF);
    for (uint8_t i = 0; i < 10; ++i)
        row1[30 + i] = static_cast<uint8_t>(i + 1);
    // Row 4 starts as a copy of row 1 because rows 2 and 3 repeat row 1, which is thus what the
    // buffer holds when the five new bytes arrive.
    Bytes row4 = row1;
    for (uint8_t i = 0; i < 5; ++i)
        row4[i] = static_cast<uint8_t>(21 + i);
    return {row0, row1, row1, row1, row4, Bytes(40, 0x33)};
}

// The parameter is the read buffer's size in bytes, which is also the size of each block read.
class ReadBufferSizes : public KernelTestWithParam<uint32_t> {};

TEST_P(ReadBufferSizes, GiveTheSameRowsWithOneBlockReadPerFullBlockTaken) {
    const uint32_t size = GetParam();
    LoadOptions options;
    options.readBufferSize = size;
    const LoadOutcome out = loadFile(image(40, 6, 8, kMixedCodes), options);
    ASSERT_EQ(out.status, STATUS_OK);
    EXPECT_EQ(out.rowBytes(), mixedRows());

    // After the buffers come only block reads of the full size, one at the
    // start and one the moment each block's last byte is taken (even the
    // last byte of the data), then the releases: no seek, no small read.
    const std::vector<std::string> calls = afterScan();
    // Three calls come before the reads (descriptor set-up and two allocations) and three releases
    // follow them. Fewer than six lines would make the iterator pair below cross, so the test has
    // to stop here in that case.
    ASSERT_GE(calls.size(), 6u);
    const std::vector<std::string> reads(calls.begin() + 3, calls.end() - 3);
    const size_t taken = kMixedCodes.size();
    // For 68 coded bytes, a size of 7 gives 1 + 9 = 10 reads and a size of 64 gives 2. The end
    // record does not count, since the loader takes none of its bytes.
    EXPECT_EQ(reads.size(), 1 + taken / size);
    EXPECT_THAT(reads, Each(::testing::StartsWith("krnRead(3, " + std::to_string(size) + ") = ")));
    EXPECT_THAT(lastLines(3), ElementsAre("krnFree(" + std::to_string(size) + ")", "krnFree(176)",
                                          "krnClose(3)"));
}

// 1 to 7 straddle every code; 4 divides the 68 coded bytes, so the last byte
// taken brings one more read; 64 leaves a window shorter than the longest
// code; 65536 holds the whole file.
INSTANTIATE_TEST_SUITE_P(Sizes, ReadBufferSizes,
                         ::testing::Values(1u, 2u, 3u, 4u, 7u, 64u, 65536u));

TEST_F(Loader, LastRowFollowsTheDescriptorsHeightAsItStandsAtEachRow) {
    LoadOptions options;
    // The callback shrinks the descriptor while the load is running. Row 1 then satisfies index =
    // Height - 1 and carries the last-row bit, giving 11, while row 2 is still delivered with
    // plain 3 because the number of rows comes from the file.
    options.onRow = [](int32_t index, uint8_t *, BitmapDescriptor *bitmap) {
        if (index == 0) bitmap->Height = 2;
        return STATUS_OK;
    };
    const LoadOutcome out = loadFile(image(1, 3, 8, {0x81, 1, 0x81, 2, 0x81, 3}), options);
    ASSERT_EQ(out.status, STATUS_OK);
    EXPECT_THAT(out.flags(), ElementsAre(7, 11, 3));
}

TEST_F(Loader, CallerSetDescriptorKeepsItsShapeAndMarksItsOwnLastRow) {
    // The descriptor says two rows and the file holds three. The last-row bit goes by the
    // descriptor, so it falls on row 1, and the file's third row still arrives after it.
    LoadOptions options = preparedDescriptor(5, 2, 24);
    options.rowBytes = 5; // the file's rows, whatever the descriptor says
    const LoadOutcome out = loadFile(image(5, 3, 8, {0x85, 1, 0x85, 2, 0x85, 3}), options);
    ASSERT_EQ(out.status, STATUS_OK);
    EXPECT_THAT(out.rowBytes(), ElementsAre(Bytes(5, 1), Bytes(5, 2), Bytes(5, 3)));
    EXPECT_THAT(out.flags(), ElementsAre(7, 11, 3));
    EXPECT_EQ(out.descriptor.Width, 5);
    EXPECT_EQ(out.descriptor.Height, 2);
    EXPECT_EQ(out.descriptor.BitsPerPixel, 24);
    EXPECT_THAT(journalLines(),
                ::testing::Not(::testing::Contains(::testing::StartsWith("krnInitBitmap"))));
}

// The size is 4 x max(descriptor width, file width) + 16. A width of 100 against 5 gives 416, a
// negative width loses to the file's 5 and gives 36, and two zero widths leave the 16 bytes of
// slack.
TEST_F(Loader, RowBufferHoldsFourBytesAPixelOfTheWiderWidthPlusSlack) {
    struct Case {
        int32_t descriptorWidth;
        uint16_t fileWidth;
        const char *alloc;
    };
    for (const Case c :
         {Case{100, 5, "krnAlloc(416)"}, Case{-7, 5, "krnAlloc(36)"}, Case{0, 0, "krnAlloc(16)"}}) {
        // The journal is searched as a whole below, so a line left from the case before could
        // satisfy the check. The reset prevents that.
        kernel().reset();
        LoadOptions options = preparedDescriptor(c.descriptorWidth, 1, 8);
        options.rowBytes = c.fileWidth;
        // A row of width zero takes no coded bytes, so the file for that case carries none.
        const Bytes coded = c.fileWidth == 0 ? Bytes{} : Bytes{0x85, 6};
        const LoadOutcome out = loadFile(image(c.fileWidth, 1, 8, coded), options);
        EXPECT_EQ(out.status, STATUS_OK) << c.descriptorWidth;
        EXPECT_THAT(journalLines(), ::testing::Contains(c.alloc)) << c.descriptorWidth;
        EXPECT_EQ(kernel().leakReport(), "");
    }
}

TEST_F(Loader, HostDepthsPassAndTheFileDepthIsWhatTheKernelSetsUp) {
    // The depth the caller passes in is checked against this list before the load, then replaced
    // by the file's depth of 4. Three pixels at 4 bits are 12 bits, which round up to the two
    // bytes each row is compared on.
    for (int32_t depth : {1, 4, 8, 16, 24, 32}) {
        kernel().reset();
        LoadOptions options;
        options.descriptor.BitsPerPixel = depth;
        const LoadOutcome out = loadFile(image(3, 1, 4, {0x82, 0x12}), options);
        ASSERT_EQ(out.status, STATUS_OK) << depth;
        EXPECT_EQ(out.descriptor.BitsPerPixel, 4);
        EXPECT_THAT(out.rowBytes(), ElementsAre(Bytes{0x12, 0x12}));
    }
}

TEST_F(Loader, OrderModeZeroOrOneStaysAndAnyOtherBecomesOne) {
    // Each pair is the mode given and the mode expected afterwards. RowOrder starts at 2 so that
    // the check for 0 shows the loader really wrote it.
    for (auto [given, expected] : {std::pair{0, 0}, {1, 1}, {2, 1}, {5, 1}, {-1, 1}}) {
        kernel().reset();
        LoadOptions options;
        options.descriptor.OrderMode = given;
        options.descriptor.RowOrder = 2;
        const LoadOutcome out = loadFile(fiveByFour(), options);
        ASSERT_EQ(out.status, STATUS_OK);
        EXPECT_EQ(out.descriptor.OrderMode, expected) << given;
        EXPECT_EQ(out.descriptor.RowOrder, 0);
    }
}

// The first block is read before any row is asked for, so even an image without rows makes one
// read. It returns 2 bytes, which are the end record.
TEST_F(Loader, ImageOfHeightZeroReadsOneBlockAndDeliversNothing) {
    const LoadOutcome out = loadFile(image(5, 0, 8, {}));
    EXPECT_EQ(out.status, STATUS_OK);
    EXPECT_THAT(out.rows, IsEmpty());
    EXPECT_THAT(afterScan(),
                ElementsAre("krnInitBitmap(5, 0, 8)", "krnAlloc(4096)", "krnAlloc(36)",
                            "krnRead(3, 4096) = 2", "krnFree(4096)", "krnFree(36)", "krnClose(3)"));
}

TEST_F(Loader, ImageOfWidthZeroDeliversEmptyRowsWithoutTakingAByte) {
    // No coded bytes at all, not even an end record: none is needed.
    const Bytes file = WpgBuilder().header().bitmap(0, 3, 1, {}).bytes();
    const LoadOutcome out = loadFile(file);
    EXPECT_EQ(out.status, STATUS_OK);
    // The row callback still runs three times with the usual first and last bits; the rows simply
    // hold no bytes.
    EXPECT_THAT(out.flags(), ElementsAre(7, 3, 11));
    EXPECT_THAT(afterScan(), ::testing::Contains("krnAlloc(16)"));
}

TEST_F(Loader, RepeatRowInTheFirstRowLeavesZerosAndLaterRowsCopyTheBuffer) {
    LoadOptions options;
    // A row is three bytes, but the harness is told to record all 4 x 3 + 16 = 28, so the test
    // also sees what lies behind the row.
    options.rowBytes = 4 * 3 + 16; // the whole row buffer
    // Whatever the callback leaves in the row buffer is the previous row.
    options.onRow = [](int32_t index, uint8_t *row, BitmapDescriptor *) {
        if (index == 0) row[2] = 0x77;
        return STATUS_OK;
    };
    // Row 0 is one literal, 5, and then a repeat-row code with no earlier row to copy, so the
    // zeros the buffer started with remain. The second repeat code, 0x00 2, covers rows 1 and 2.
    const LoadOutcome out = loadFile(image(3, 3, 8, {0x01, 5, 0x00, 1, 0x00, 2}), options);
    ASSERT_EQ(out.status, STATUS_OK);
    ASSERT_EQ(out.rows.size(), 3u);
    Bytes first(28, 0);
    first[0] = 5;
    // The harness records a row before it runs onRow, so the 0x77 is absent from row 0 and first
    // appears in row 1.
    EXPECT_EQ(out.rows[0].bytes, first);
    first[2] = 0x77;
    EXPECT_EQ(out.rows[1].bytes, first);
    EXPECT_EQ(out.rows[2].bytes, first);
}

TEST_F(Loader, OnlyTheLastRowMayRunPastItsLength) {
    // 0x86 9 gives six bytes in a row of five.
    LoadOutcome out = loadFile(image(5, 3, 8, {0x85, 1, 0x86, 9, 0x85, 3}));
    EXPECT_EQ(out.status, STATUS_DECODE_FAILED);
    EXPECT_THAT(out.rowBytes(), ElementsAre(Bytes(5, 1)));
    EXPECT_THAT(lastLines(3), ElementsAre("krnFree(4096)", "krnFree(36)", "krnClose(3)"));

    kernel().reset();
    // The same overlong run in row 2, the last one, is accepted, and the row is delivered with its
    // five bytes.
    out = loadFile(image(5, 3, 8, {0x85, 1, 0x85, 3, 0x86, 9}));
    EXPECT_EQ(out.status, STATUS_OK);
    EXPECT_THAT(out.rowBytes(), ElementsAre(Bytes(5, 1), Bytes(5, 3), Bytes(5, 9)));
}

TEST_F(Loader, FillPastTheRowBufferStoresNothingBeyondIt) {
    // A row buffer of 20 bytes, which the fake kernel allocates exactly, and a
    // fill of 255 bytes: the sanitizer build sees any store past it.
    LoadOutcome out = loadFile(image(1, 1, 8, {0x80, 0xFF}));
    EXPECT_EQ(out.status, STATUS_OK);
    EXPECT_THAT(out.rowBytes(), ElementsAre(Bytes{0xFF}));
    EXPECT_THAT(journalLines(), ::testing::Contains("krnAlloc(20)"));

    kernel().reset();
    // With a second row to come, the same fill is an overrun in a row that is not the last, so
    // nothing is delivered.
    out = loadFile(image(1, 2, 8, {0x80, 0xFF, 0x81, 1}));
    EXPECT_EQ(out.status, STATUS_DECODE_FAILED);
    EXPECT_THAT(out.rows, IsEmpty());
}

TEST_F(Loader, DataEndingBeforeTheLastRowFailsWithoutDecodingStaleBytes) {
    // The second block comes back short; the first block's bytes are still in
    // the buffer behind it, and a run of empty fills there would never end.
    Bytes coded;
    // Each pair 0x80 0x00 is a fill of zero bytes: it uses up input without advancing the row. The
    // 16 bytes run out with row 0 still empty.
    for (int i = 0; i < 8; ++i)
        coded.insert(coded.end(), {0x80, 0x00});
    const Bytes file = WpgBuilder().header().bitmap(4, 2, 8, coded).bytes();
    // Sizes 1 and 4 divide the 16 bytes, so the data ends exactly at a block's edge. Size 6 ends
    // in a short block of 4, and 4096 takes everything in one read.
    for (uint32_t size : {1u, 4u, 6u, 4096u}) {
        kernel().reset();
        LoadOptions options;
        options.readBufferSize = size;
        const LoadOutcome out = loadFile(file, options);
        EXPECT_EQ(out.status, STATUS_DECODE_FAILED) << size;
        EXPECT_THAT(out.rows, IsEmpty());
        EXPECT_THAT(lastLines(3), ElementsAre("krnFree(" + std::to_string(size) + ")",
                                              "krnFree(32)", "krnClose(3)"));
        EXPECT_EQ(kernel().leakReport(), "");
    }
}

TEST_F(Loader, TruncatedAnywhereEndsWithAStatusAndOnlyTheRowsTheFileHolds) {
    // The colormap is there so that the cuts also fall inside a record the scan reads before the
    // bitmap.
    const Bytes full = image(40, 6, 8, kMixedCodes, {{1, 2, 3}, {4, 5, 6}});
    const std::vector<Bytes> rows = mixedRows();
    // The end record is two bytes long. A file cut inside it or just before it still has all its
    // rows, so it must load.
    const size_t codedEnd = full.size() - 2; // before the end record
    for (uint32_t size : {1u, 7u, 4096u}) {
        // Every proper prefix of the file is tried, starting with the empty file. The full file is
        // left out because the tests above load it.
        for (size_t length = 0; length < full.size(); ++length) {
            kernel().reset();
            LoadOptions options;
            options.readBufferSize = size;
            const LoadOutcome out =
                loadFile(Bytes(full.begin(), full.begin() + static_cast<long>(length)), options);
            const std::string where =
                "size " + std::to_string(size) + " length " + std::to_string(length);
            // This is checked for success and failure alike: wherever the file stops, buffers and
            // handle must have been given back.
            ASSERT_EQ(kernel().leakReport(), "") << where;
            if (length >= codedEnd) {
                EXPECT_EQ(out.status, STATUS_OK) << where;
            } else {
                // Which of the two statuses comes back depends on whether the cut stops the scan
                // of the records or the decoding of the rows, so either is accepted.
                EXPECT_THAT(out.status, ::testing::AnyOf(STATUS_BAD_FORMAT, STATUS_DECODE_FAILED))
                    << where;
            }
            ASSERT_LE(out.rows.size(), rows.size()) << where;
            // The rows delivered must be the leading rows of the full image, unchanged. A row that
            // was cut short must not reach the callback.
            EXPECT_EQ(
                out.rowBytes(),
                std::vector<Bytes>(rows.begin(), rows.begin() + static_cast<long>(out.rows.size())))
                << where;
        }
    }
}

// Palettes by depth, as (blue, green, red, 0) entries.
struct PaletteCase {
    // colors and firstColor go into the file's colormap, while colorCount and entries are what
    // must come out. colorCount includes the entries below firstColor: two colours starting at
    // index 2 make 4. A colorCount of 0 means that no palette may be created.
    const char *name;
    uint16_t depth;
    std::vector<Rgb> colors;
    uint16_t firstColor;
    int32_t colorCount;
    Bytes entries;
};

// GoogleTest finds this by argument lookup and prints the case's name in its messages instead of a
// dump of the struct's bytes.
void PrintTo(const PaletteCase &c, std::ostream *os) {
    *os << c.name;
}

class Palettes : public KernelTestWithParam<PaletteCase> {};

TEST_P(Palettes, FollowTheDepthsRules) {
    const PaletteCase &c = GetParam();
    LoadOptions options;
    // The loader writes Palette only when it makes one.
    const auto untouched = reinterpret_cast<KrnPalette>(uintptr_t{0x5A5A});
    options.descriptor.Palette = untouched;
    const LoadOutcome out =
        loadFile(image(1, 1, c.depth, {0x81, 0x0F}, c.colors, c.firstColor), options);
    ASSERT_EQ(out.status, STATUS_OK);
    EXPECT_EQ(out.descriptor.ColorCount, c.colorCount);
    // Without a palette the count is set to 0 while the Palette field keeps its old value, so the
    // count is what tells a caller whether the field means anything.
    if (c.colorCount == 0) {
        EXPECT_EQ(out.descriptor.Palette, untouched);
        EXPECT_THAT(journalLines(),
                    ::testing::Not(::testing::Contains(::testing::StartsWith("krnCreatePalette"))));
        return;
    }
    ASSERT_TRUE(out.hasPalette);
    EXPECT_EQ(out.paletteCount, c.colorCount);
    EXPECT_EQ(out.paletteEntries, c.entries);
}

const Bytes kBlackWhite{0, 0, 0, 0, 255, 255, 255, 0};
const Bytes kWhiteBlack{255, 255, 255, 0, 0, 0, 0, 0};

// At depth 1 the colormap's colours are not copied: the red of its first entry picks one of two
// fixed palettes. Red 0 gives black first even with green and blue at 255, and red 1 is enough for
// white first. At depths 4 and 8 the entries are the file's own colours, turned from
// red-green-blue into blue-green-red.
INSTANTIATE_TEST_SUITE_P(
    Depths, Palettes,
    ::testing::Values(
        PaletteCase{"OneBitRedZeroIsBlackFirst", 1, {{0, 255, 255}, {9, 9, 9}}, 0, 2, kBlackWhite},
        PaletteCase{"OneBitRedSetIsWhiteFirst", 1, {{1, 0, 0}}, 0, 2, kWhiteBlack},
        PaletteCase{"OneBitWithoutColormapIsBlackFirst", 1, {}, 0, 2, kBlackWhite},
        // Entries below the colormap's start are black.
        PaletteCase{"FourBitFromStartTwo",
                    4,
                    {{10, 20, 30}, {40, 50, 60}},
                    2,
                    4,
                    {0, 0, 0, 0, 0, 0, 0, 0, 30, 20, 10, 0, 60, 50, 40, 0}},
        PaletteCase{"EightBitGathered", 8, {{1, 2, 3}}, 0, 1, {3, 2, 1, 0}},
        PaletteCase{"EightBitWithoutColormapMakesNone", 8, {}, 0, 0, {}}),
    [](const auto &test) { return std::string(test.param.name); });

// Every failure: its status and what was released, in order.
struct FailureCase {
    // file builds the input and setUp changes the options or the kernel's faults before the load.
    // lastCalls lists just the end of the journal, as many lines as the case cares about, and
    // earlier lines are not checked.
    const char *name;
    std::function<Bytes()> file;
    std::function<void(LoadOptions &, fake::Faults &)> setUp;
    int32_t status;
    std::vector<std::string> lastCalls;
    size_t rowsDelivered;
};

void PrintTo(const FailureCase &c, std::ostream *os) {
    *os << c.name;
}

class Failures : public KernelTestWithParam<FailureCase> {};

TEST_P(Failures, ReturnTheirStatusAndReleaseInOrder) {
    const FailureCase &c = GetParam();
    LoadOptions options;
    fake::Faults faults;
    c.setUp(options, faults);
    // The file is stored under the default name whatever setUp did to the options. That is how
    // FileMissing works: it changes the name to be opened, and nothing is stored under it.
    kernel().putFile(LoadOptions().fileName, c.file());
    kernel().setFaults(faults);
    const LoadOutcome out = runLoad(options);
    EXPECT_EQ(out.status, c.status);
    EXPECT_EQ(out.rows.size(), c.rowsDelivered);
    EXPECT_THAT(lastLines(c.lastCalls.size()), ElementsAreArray(c.lastCalls));
}

void noSetUp(LoadOptions &, fake::Faults &) {}

// k counts allocations from 1 in the order the loader makes them: 1 is the read buffer, 2 the row
// buffer.
std::function<void(LoadOptions &, fake::Faults &)> failAlloc(int k) {
    return [k](LoadOptions &, fake::Faults &faults) { faults.failAllocAt = k; };
}

// Row 0 is accepted and row 1 answers with the given value, so two rows are delivered before the
// load stops. The value itself becomes the load's status, and even 0 ends the load because
// STATUS_OK is a different number.
std::function<void(LoadOptions &, fake::Faults &)> answerRowOne(int32_t result) {
    return [result](LoadOptions &options, fake::Faults &) {
        options.onRow = [result](int32_t index, uint8_t *, BitmapDescriptor *) {
            return index == 1 ? result : STATUS_OK;
        };
    };
}

// The prepared width decides the row buffer's size here. At 0x3FFFFFFB the request is 4294967292
// bytes and the fault on the second allocation refuses it. One pixel more needs 4294967296, which
// no longer fits 32 bits, so the request is not made and the fault is not reached.
std::function<void(LoadOptions &, fake::Faults &)> prepared(int32_t width) {
    return [width](LoadOptions &options, fake::Faults &faults) {
        options.descriptor.Flags = BITMAP_PREPARED;
        options.descriptor.Width = width;
        options.descriptor.Height = 4;
        faults.failAllocAt = 2;
    };
}

// The coded bytes stay the same for each depth because a refused depth ends the load before any
// buffer is allocated or any row decoded.
Bytes withDepth(uint16_t depth) {
    return image(5, 4, depth, kFiveByFourCodes);
}

// The release order once both buffers exist, whether the rows fail to decode or the callback stops
// the load. It differs from a failed row buffer allocation, where the file is closed before the
// read buffer is freed.
const std::vector<std::string> kRowsReleased{"krnFree(4096)", "krnFree(36)", "krnClose(3)"};

// Faults set by number count calls from the start of the load. failReadAt 13 hits the first block
// because the scan of this file makes twelve reads before it, so a change in how the scan reads,
// or in the records image() writes, moves that number and the seek numbers as well.
INSTANTIATE_TEST_SUITE_P(
    Table, Failures,
    ::testing::Values(
        FailureCase{"FileMissing",
                    [] { return fiveByFour(); },
                    [](LoadOptions &options, fake::Faults &) { options.fileName = "none.wpg"; },
                    STATUS_OPEN_FAILED,
                    {"krnOpen(none.wpg, 0x8000, 0x100) = -1"},
                    0},
        FailureCase{"OpenRefused",
                    [] { return fiveByFour(); },
                    [](LoadOptions &, fake::Faults &faults) { faults.failOpen = true; },
                    STATUS_OPEN_FAILED,
                    {"krnOpen(load.wpg, 0x8000, 0x100) = -1"},
                    0},
        FailureCase{"WrongMagic",
                    [] {
                        Bytes file = fiveByFour();
                        // The header keeps its full 16 bytes, so this case fails on the content,
                        // while the next one fails on the length.
                        file[1] = 'X';
                        return file;
                    },
                    noSetUp,
                    STATUS_BAD_FORMAT,
                    {"krnRead(3, 16) = 16", "krnClose(3)"},
                    0},
        FailureCase{"ShortHeader",
                    [] {
                        return Bytes{0xFF, 0x57, 0x50};
                    },
                    noSetUp,
                    STATUS_BAD_FORMAT,
                    {"krnRead(3, 16) = 3", "krnClose(3)"},
                    0},
        FailureCase{"EndBeforeBitmap",
                    [] { return WpgBuilder().header().start(1, 1).end().bytes(); },
                    noSetUp,
                    STATUS_BAD_FORMAT,
                    {"krnRead(3, 1) = 1", "krnClose(3)"},
                    0},
        FailureCase{"FileDepthTwo",
                    [] { return withDepth(2); },
                    noSetUp,
                    STATUS_BAD_FORMAT,
                    {"krnRead(3, 2) = 2", "krnClose(3)"},
                    0},
        FailureCase{"FileDepthSixteen",
                    [] { return withDepth(16); },
                    noSetUp,
                    STATUS_BAD_FORMAT,
                    {"krnRead(3, 2) = 2", "krnClose(3)"},
                    0},
        FailureCase{"FileDepthTwentyFour",
                    [] { return withDepth(24); },
                    noSetUp,
                    STATUS_BAD_FORMAT,
                    {"krnRead(3, 2) = 2", "krnClose(3)"},
                    0},
        // A skip the kernel cannot make: the start record's, then the ten
        // bytes before a second-form bitmap's fields.
        FailureCase{"RecordSkipFails",
                    [] { return fiveByFour(); },
                    [](LoadOptions &, fake::Faults &faults) { faults.failSeekAt = 2; },
                    STATUS_BAD_FORMAT,
                    {"krnSeek(3, 24, 0) = -1", "krnClose(3)"},
                    0},
        FailureCase{"PreambleSkipFails",
                    [] { return WpgBuilder().header().bitmap2(5, 4, 8, kFiveByFourCodes).bytes(); },
                    [](LoadOptions &, fake::Faults &faults) { faults.failSeekAt = 2; },
                    STATUS_BAD_FORMAT,
                    {"krnSeek(3, 10, 1) = -1", "krnClose(3)"},
                    0},
        // A block the kernel cannot read is where the data ends.
        FailureCase{"FirstBlockReadFails",
                    [] { return fiveByFour(); },
                    [](LoadOptions &, fake::Faults &faults) { faults.failReadAt = 13; },
                    STATUS_DECODE_FAILED,
                    {"krnRead(3, 4096) = -1", "krnFree(4096)", "krnFree(36)", "krnClose(3)"},
                    0},
        FailureCase{"ReadBufferNotAllocated",
                    [] { return fiveByFour(); },
                    failAlloc(1),
                    STATUS_NO_MEMORY,
                    {"krnAlloc(4096) = null", "krnClose(3)"},
                    0},
        FailureCase{"ReadBufferOfNoBytes",
                    [] { return fiveByFour(); },
                    [](LoadOptions &options, fake::Faults &) { options.readBufferSize = 0; },
                    STATUS_NO_MEMORY,
                    {"krnInitBitmap(5, 4, 8)", "krnClose(3)"},
                    0},
        FailureCase{"RowBufferNotAllocated",
                    [] { return fiveByFour(); },
                    failAlloc(2),
                    STATUS_NO_MEMORY,
                    {"krnAlloc(4096)", "krnAlloc(36) = null", "krnClose(3)", "krnFree(4096)"},
                    0},
        // 4 x 0x3FFFFFFB + 16 is the largest size a 32-bit count can ask for.
        FailureCase{
            "LargestRowBufferIsAskedForUnwrapped",
            [] { return fiveByFour(); },
            prepared(0x3FFFFFFB),
            STATUS_NO_MEMORY,
            {"krnAlloc(4096)", "krnAlloc(4294967292) = null", "krnClose(3)", "krnFree(4096)"},
            0},
        FailureCase{"RowBufferBeyond32BitsIsNotAskedFor",
                    [] { return fiveByFour(); },
                    prepared(0x3FFFFFFC),
                    STATUS_NO_MEMORY,
                    {"krnAlloc(4096)", "krnClose(3)", "krnFree(4096)"},
                    0},
        FailureCase{"MiddleRowOverrun",
                    [] {
                        // Rows 0 and 1 are good, and row 2 gets six bytes in a row of five. As row
                        // 3 is still to come, the overrun is an error and two rows have been
                        // delivered.
                        return image(5, 4, 8, {0x85, 1, 0x85, 2, 0x86, 9, 0x85, 4});
                    },
                    noSetUp, STATUS_DECODE_FAILED, kRowsReleased, 2},
        FailureCase{
            "DataEndsInsideTheLastRow",
            [] {
                // Row 0 is a run and 0x00 2 supplies rows 1 and 2. The last code promises three
                // literals but the file ends after one, so the fourth row is not delivered. No end
                // record is added, because its bytes would be taken as the missing literals.
                return WpgBuilder().header().bitmap(5, 4, 8, {0x85, 1, 0x00, 2, 0x03, 1}).bytes();
            },
            noSetUp, STATUS_DECODE_FAILED, kRowsReleased, 3},
        FailureCase{"CallbackSaysZero", [] { return fiveByFour(); }, answerRowOne(0), 0,
                    kRowsReleased, 2},
        FailureCase{"CallbackSaysFive", [] { return fiveByFour(); }, answerRowOne(5), 5,
                    kRowsReleased, 2},
        FailureCase{"CallbackSaysMinusThree", [] { return fiveByFour(); }, answerRowOne(-3), -3,
                    kRowsReleased, 2}),
    [](const auto &test) { return std::string(test.param.name); });

// The depth is checked before anything else happens: the journal stays empty and OrderMode keeps
// its 7, which a load that got further would have turned into 1.
TEST_F(Loader, DescriptorDepthOutsideTheHostsOpensNothing) {
    for (int32_t depth : {0, 2, 15, -8, 64}) {
        kernel().reset();
        LoadOptions options;
        options.descriptor.BitsPerPixel = depth;
        options.descriptor.OrderMode = 7;
        const LoadOutcome out = loadFile(fiveByFour(), options);
        EXPECT_EQ(out.status, STATUS_BAD_BITS_PER_PIXEL) << depth;
        EXPECT_THAT(kernel().journal(), IsEmpty());
        EXPECT_EQ(out.descriptor.OrderMode, 7);
    }
}

TEST_F(Loader, WhatItWroteIntoTheDescriptorStaysAfterAFailure) {
    LoadOptions options;
    options.descriptor.OrderMode = 9;
    options.descriptor.RowOrder = 2;
    const LoadOutcome out =
        loadFile(image(5, 3, 4, {0x86, 9, 0x85, 3, 0x85, 4}, {{7, 8, 9}}), options);
    ASSERT_EQ(out.status, STATUS_DECODE_FAILED);
    EXPECT_EQ(out.descriptor.Width, 5);
    EXPECT_EQ(out.descriptor.Height, 3);
    EXPECT_EQ(out.descriptor.BitsPerPixel, 4);
    EXPECT_EQ(out.descriptor.ColorCount, 1);
    // The palette exists although the load failed, so a caller has to deal with it on this path
    // too.
    EXPECT_TRUE(out.hasPalette);
    EXPECT_EQ(out.descriptor.RowOrder, 0);
    EXPECT_EQ(out.descriptor.OrderMode, 1);
    EXPECT_EQ(out.descriptor.XResolution, 300u);
    EXPECT_EQ(out.descriptor.YResolution, 150u);
}

} // namespace
