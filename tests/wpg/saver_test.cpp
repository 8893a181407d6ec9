// fltSave on the fake kernel, with the host's conversion played by the save
// harness: the file byte for byte, the calls in their order, every failure
// with its status and what it leaves behind.
#include "byte_strings.hpp"
#include "kernel_test.hpp"
#include "output_buffer.hpp"
#include "reference_encoder.hpp"
#include "save_harness.hpp"
#include "wpg_builder.hpp"
#include "wpg_filter.h"
#include "wpg_kernel.h"

#include <algorithm>
#include <gmock/gmock.h>
#include <random>
#include <string>
#include <vector>

using namespace wpgtest;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// The journal prints this name in its krnOpen entries, so the expected event strings below repeat
// it.
const std::string kOut = "out.wpg";

// The file the saver is to write for `image`, put together from the
// builder's records and the reference encoder (never the codec's own).
Bytes expectedFile(const TestImage &image) {
    const int32_t depth = image.bitsPerPixel;
    // Table sizes are 2, 16 and 256 for depths 1, 4 and 8. Below depth 8 the given count is
    // clamped to that range, so 300 colours at depth 4 become 16 and -3 becomes 0; depth 8 takes
    // 256 whatever the count.
    const int32_t indexable = depth == 1 ? 2 : depth == 4 ? 16 : 256;
    const int32_t count = depth == 8 ? 256 : std::clamp(image.colorCount, 0, indexable);
    // Colours the image does not list read as zero bytes, so a depth 8 image without colours is
    // expected to have 256 black entries.
    const auto color = [&](size_t k) { return k < image.colors.size() ? image.colors[k] : Bgr0{}; };
    // Byte 2 is red, as the entries are stored blue, green, red. The given colour count plays no
    // part in this choice.
    const bool complement = depth == 1 && color(0)[2] != 0;
    std::vector<Rgb> entries;
    for (int32_t k = 0; k < count; ++k) {
        // Inverting the rows swaps the meaning of the two bit values, so the entries swap with
        // them: entry 0 comes from table entry 1. Inversion happens at depth 1 alone, where count
        // is at most 2, so 1 - k stays at 0 or above.
        const Bgr0 c = color(static_cast<size_t>(complement ? 1 - k : k));
        entries.push_back({c[2], c[1], c[0]});
    }
    Bytes coded;
    const uint32_t length = image.rowLength();
    Bytes made(length);
    for (int32_t n = 0; n < image.height; ++n) {
        // RowOrder 2 takes the last row first: with a height of 3 the indices are 2, 1, 0. Other
        // values go upwards from 0.
        const int32_t index = image.rowOrder == 2 ? image.height - 1 - n : n;
        const uint8_t *row = made.data();
        // A row source fills the shared buffer on demand, so large images need not hold their
        // rows; otherwise the stored row is used in place.
        if (image.rowSource) {
            image.rowSource(index, made.data());
        } else {
            row = image.rows[static_cast<size_t>(index)].data();
        }
        // Rows are encoded one at a time, so no code spans two rows even when equal bytes meet at
        // the boundary.
        const Bytes out = referenceEncode(row, length, complement);
        coded.insert(coded.end(), out.begin(), out.end());
    }
    const auto w = static_cast<uint16_t>(image.width);
    const auto h = static_cast<uint16_t>(image.height);
    return WpgBuilder()
        .header()
        .start(w, h)
        .colormap(0, entries)
        .bitmap(w, h, static_cast<uint16_t>(depth), coded, static_cast<uint16_t>(image.xResolution),
                static_cast<uint16_t>(image.yResolution))
        .end()
        .bytes();
}

// What a save that ends early leaves at the length field of a bitmap record
// at `bitmap`: a long-form length of 0, so that the fields stay readable.
Bytes withLengthUnset(Bytes file, size_t bitmap) {
    // The high word comes first, with 0x8000 marking the long form, then the low word. Both words
    // are little-endian. The copy goes to bitmap + 2, past the type byte and the 0xFF that
    // announces a longer length.
    const Bytes unset = {0x00, 0x80, 0x00, 0x00};
    std::copy(unset.begin(), unset.end(), file.begin() + static_cast<ptrdiff_t>(bitmap + 2));
    return file;
}

// Makes the same image for the same seed. The alphabet sets how often neighbours are equal: 4
// gives just the bytes 0, 37, 74 and 111, hence many runs, while 256 can give every byte value, as
// 37 is odd, hence mostly literals.
TestImage randomImage(int32_t width, int32_t height, int32_t depth, uint32_t seed,
                      uint32_t alphabet = 4) {
    TestImage image = TestImage::blank(width, height, depth);
    std::mt19937 random(seed);
    for (Bytes &row : image.rows) {
        for (uint8_t &b : row)
            b = static_cast<uint8_t>(random() % alphabet * 37);
    }
    // The table is filled to what the depth can index, 2, 16 or 256 colours; tests that want
    // another count change colorCount afterwards and leave the table alone.
    const int32_t colors = depth == 8 ? 256 : 1 << depth;
    for (int32_t k = 0; k < colors; ++k) {
        image.colors.push_back({static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                                static_cast<uint8_t>(random()), 0});
    }
    image.colorCount = colors;
    return image;
}

// Rows of `width` equal bytes made on demand: each codes to `width` / 126
// repeats, so the coded size can be aimed at exactly.
TestImage uniformImage(int32_t width, int32_t height) {
    TestImage image;
    image.width = width;
    image.height = height;
    image.bitsPerPixel = 8;
    // The width is captured by value because the source is called long after this function has
    // returned.
    image.rowSource = [width](int32_t, uint8_t *row) { std::fill_n(row, width, uint8_t{0x33}); };
    return image;
}

// Runs the saver and records where conversion calls fall among kernel calls. The fake kernel keeps
// its own journal, which knows nothing of the conversion, so the fixture notes the journal's
// length at each conversion call and events() merges the two afterwards.
class Saver : public KernelTest {
protected:
    // Runs fltSave on the harness's image and logs each conversion call
    // against the kernel's journal, so that events() can interleave them.
    int32_t save(SaveHarness &harness) { return save(harness, harness.prepare()); }
    // Clears the marks but not the kernel's journal. A test that saves several times and compares
    // events() therefore resets the kernel between saves, or the earlier kernel calls would still
    // be in the merged list. The hook set here replaces any onCall the test had set on the
    // harness.
    int32_t save(SaveHarness &harness, SaveRequest *request) {
        marks_.clear();
        harness.hooks.onCall = [this](const ConversionCall &call) {
            const char *name = call.kind == ConversionKind::Begin ? "ConvertBegin"
                               : call.kind == ConversionKind::Row ? "ConvertRow"
                                                                  : "ConvertEnd";
            // The journal's size is the number of kernel calls made so far, which places this call
            // after exactly that many of them.
            marks_.push_back({kernel().journal().size(), name});
        };
        return fltSave(request);
    }

    // Kernel calls and conversion calls, in the order they happened.
    std::vector<std::string> events() const {
        // Before each mark, the journal entries that preceded it are copied. With an open and an
        // allocation between ConvertBegin and the first row, the marks are 0 for ConvertBegin and
        // 2 for the row, so the merge gives ConvertBegin, krnOpen, krnAlloc, ConvertRow.
        const std::vector<std::string> journal = kernel().journalText();
        std::vector<std::string> merged;
        size_t next = 0;
        for (const auto &[journalSize, name] : marks_) {
            while (next < journalSize)
                merged.push_back(journal[next++]);
            merged.push_back(name);
        }
        // Kernel calls after the last conversion call have no mark behind them, such as the
        // krnClose that follows ConvertEnd on success.
        while (next < journal.size())
            merged.push_back(journal[next++]);
        return merged;
    }

    std::vector<std::string> lastEvents(size_t count) const {
        const std::vector<std::string> all = events();
        // Taking the smaller of the two counts keeps the start iterator inside the list when fewer
        // events happened than were asked for; the comparison then fails with a readable list.
        return {all.end() - static_cast<ptrdiff_t>(std::min(count, all.size())), all.end()};
    }

    // Every path past the depth test ends the conversion exactly once, last
    // of the conversion calls.
    static void expectConversionEndedOnce(const SaveHarness &harness) {
        EXPECT_EQ(harness.count(ConversionKind::End), 1);
        // back() on an empty list is undefined, so this stops the helper first. An ASSERT returns
        // from the helper alone, and the calling test goes on.
        ASSERT_FALSE(harness.calls().empty());
        EXPECT_EQ(harness.calls().back().kind, ConversionKind::End);
        EXPECT_THAT(harness.problems(), ElementsAre());
    }

    Bytes written() const { return kernel().file(kOut); }

private:
    // The journal's length at the time of a conversion call, and the name to show for it. Entries
    // are appended as calls happen, so the lengths never decrease, which the merge in events()
    // relies on.
    std::vector<std::pair<size_t, std::string>> marks_;
};

// ---------------------------------------------------------------------------
// The file as written

TEST_F(Saver, WritesTheOnePixelDepth8ImageByteForByte) {
    // The 820 bytes are 16 of file header, 8 of start record, 8 of colormap head and fields, 768
    // of entries, and 20 for the bitmap and end records.
    TestImage image = TestImage::blank(1, 1, 8);
    image.rows[0] = {5};
    image.xResolution = image.yResolution = 300;
    for (int k = 0; k < 256; ++k) {
        // Blue rises, green falls and red rises at half the rate, so a swapped channel order shows
        // in the entries.
        image.colors.push_back({static_cast<uint8_t>(k), static_cast<uint8_t>(255 - k),
                                static_cast<uint8_t>(k / 2), 0});
    }
    image.colorCount = 256;
    SaveHarness harness(image);
    ASSERT_EQ(save(harness), STATUS_OK);

    const Bytes file = written();
    ASSERT_EQ(file.size(), 820u);
    // The colormap's length does not fit the one-byte form: 4 bytes of fields and 256 entries of 3
    // make 772, or 0x0304, written after 0xFF as 0x04 0x03.
    EXPECT_THAT(Bytes(file.begin(), file.begin() + 32),
                ElementsAre(0xFF, 0x57, 0x50, 0x43, 0x10, 0x00, 0x00, 0x00, 0x01, 0x16, 0x01, 0x00,
                            0x00, 0x00, 0x00, 0x00,                           // file header
                            0x0F, 0x06, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00,   // start record
                            0x0E, 0xFF, 0x04, 0x03, 0x00, 0x00, 0x00, 0x01)); // colormap, 256
    // Entries as red, green, blue from the table's blue, green, red.
    for (int k = 0; k < 256; ++k) {
        const size_t at = 32 + 3 * static_cast<size_t>(k);
        EXPECT_THAT(Bytes(file.begin() + static_cast<ptrdiff_t>(at),
                          file.begin() + static_cast<ptrdiff_t>(at + 3)),
                    ElementsAre(k / 2, 255 - k, k))
            << "entry " << k;
    }
    // The record length is 12: ten bytes of fields and two of coded row. 0x2C 0x01 is 300, and
    // 0x01 0x05 is a literal of one byte. The length is in the long form although 12 would fit in
    // one byte, because its space is set aside before the coded size is known.
    EXPECT_THAT(Bytes(file.begin() + 800, file.end()),
                ElementsAre(0x0B, 0xFF, 0x00, 0x80, 0x0C, 0x00, 0x01, 0x00, 0x01, 0x00, 0x08, 0x00,
                            0x2C, 0x01, 0x2C, 0x01, 0x01, 0x05, 0x10, 0x00));
    expectConversionEndedOnce(harness);
}

// Without rows the bitmap record holds its ten bytes of fields alone, so its length is 0x0A and
// the file is two bytes shorter than the one-pixel file.
TEST_F(Saver, WritesAnImageOfHeightZeroWithoutAskingForRows) {
    SaveHarness harness(TestImage::blank(7, 0, 8));
    ASSERT_EQ(save(harness), STATUS_OK);
    const Bytes file = written();
    ASSERT_EQ(file.size(), 818u);
    EXPECT_THAT(Bytes(file.begin() + 800, file.end()),
                ElementsAre(0x0B, 0xFF, 0x00, 0x80, 0x0A, 0x00, 0x07, 0x00, 0x00, 0x00, 0x08, 0x00,
                            0x60, 0x00, 0x60, 0x00, 0x10, 0x00));
    EXPECT_EQ(harness.count(ConversionKind::Row), 0);
    expectConversionEndedOnce(harness);
}

// Height still counts here: the conversion is asked for three rows, and each adds nothing to the
// record, whose length stays 10.
TEST_F(Saver, CodesRowsOfWidthZeroToNothing) {
    SaveHarness harness(TestImage::blank(0, 3, 8));
    ASSERT_EQ(save(harness), STATUS_OK);
    const Bytes file = written();
    ASSERT_EQ(file.size(), 818u);
    // The slice starts at the four length bytes, followed by the width 0 and the height 3.
    EXPECT_THAT(Bytes(file.begin() + 802, file.begin() + 810),
                ElementsAre(0x00, 0x80, 0x0A, 0x00, 0x00, 0x00, 0x03, 0x00));
    EXPECT_THAT(harness.rowIndices(), ElementsAre(0, 1, 2));
    expectConversionEndedOnce(harness);
}

// The two-colour image of 8 x 1 pixels, row byte 0x0F, at 96 dpi.
Bytes twoColourFile(const Rgb &first, const Rgb &second, uint8_t codedRow) {
    // The colormap record has the short length 0x0A: 4 bytes of fields and two entries of 3. That
    // puts the bitmap record at 36, and with its 18 bytes and the 2 of the end record the file has
    // 56.
    Bytes file = {0xFF, 0x57, 0x50, 0x43, 0x10, 0x00, 0x00, 0x00, 0x01, 0x16,
                  0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0F, 0x06, 0x01, 0x00,
                  0x08, 0x00, 0x01, 0x00, 0x0E, 0x0A, 0x00, 0x00, 0x02, 0x00};
    file.insert(file.end(), first.begin(), first.end());
    file.insert(file.end(), second.begin(), second.end());
    const Bytes rest = {0x0B, 0xFF, 0x00, 0x80, 0x0C, 0x00, 0x08, 0x00,     0x01, 0x00,
                        0x01, 0x00, 0x60, 0x00, 0x60, 0x00, 0x01, codedRow, 0x10, 0x00};
    file.insert(file.end(), rest.begin(), rest.end());
    return file;
}

TEST_F(Saver, WritesTheTwoColourImageByteForByte) {
    TestImage image = TestImage::blank(8, 1, 1);
    image.rows[0] = {0x0F};
    image.colorCount = 2;

    image.colors = {kBlack, kWhite};
    SaveHarness blackFirst(image);
    ASSERT_EQ(save(blackFirst), STATUS_OK);
    EXPECT_EQ(written(), twoColourFile({0, 0, 0}, {255, 255, 255}, 0x0F));
    EXPECT_EQ(written().size(), 56u);
    expectConversionEndedOnce(blackFirst);

    // White first: the rows are stored inverted, so that bit 0 is the darker
    // colour, and the colormap follows the stored bits: black, then white.
    image.colors = {kWhite, kBlack};
    // Both orders of the table must give the same colormap, and the row byte 0x0F becomes its
    // complement 0xF0.
    SaveHarness whiteFirst(image);
    ASSERT_EQ(save(whiteFirst), STATUS_OK);
    EXPECT_EQ(written(), twoColourFile({0, 0, 0}, {255, 255, 255}, 0xF0));
    expectConversionEndedOnce(whiteFirst);
}

// One choice of whether rows are stored inverted. The first colour is given as blue, green, red
// and a fourth byte, so cyan is {255, 255, 0, 0} and has no red.
struct ComplementCase {
    const char *name;
    int32_t depth;
    Bgr0 first;
    int32_t colorCount;
    bool inverted;
};
// GoogleTest finds this function by argument-dependent lookup and prints the name in failure
// messages instead of the struct's raw bytes.
void PrintTo(const ComplementCase &c, std::ostream *os) {
    *os << c.name;
}

class Complement : public KernelTestWithParam<ComplementCase> {};

TEST_P(Complement, FollowsTheRedByteOfTheFirstColourAtDepthOneOnly) {
    const ComplementCase c = GetParam();
    TestImage image = TestImage::blank(8, 1, c.depth);
    // The row is 1, 4 or 8 equal bytes depending on the depth, so it codes to a single literal or
    // repeat with one data byte. That byte is the third from the end, just before the two bytes of
    // the end record.
    image.rows[0].assign(image.rows[0].size(), 0x0F);
    image.colors = {c.first, {9, 8, 7, 0}};
    image.colorCount = c.colorCount;
    SaveHarness harness(image);
    ASSERT_EQ(fltSave(harness.prepare()), STATUS_OK);
    const Bytes file = kernel().file(kOut);
    const uint8_t stored = c.inverted ? 0xF0 : 0x0F;
    EXPECT_EQ(file[file.size() - 3], stored) << "the coded row's data byte";
    EXPECT_EQ(file, expectedFile(image));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Complement,
    ::testing::Values(ComplementCase{"CyanIsNotLight", 1, {255, 255, 0, 0}, 2, false},
                      ComplementCase{"RedOfOneIsLight", 1, {0, 0, 1, 0}, 2, true},
                      // Entry 0 is read even when no colour is given.
                      ComplementCase{"NoColoursStillReadsEntry0", 1, {0, 0, 200, 0}, 0, true},
                      ComplementCase{"OneColour", 1, {0, 0, 200, 0}, 1, true},
                      ComplementCase{"NeverAtDepth4", 4, {255, 255, 255, 0}, 2, false},
                      ComplementCase{"NeverAtDepth8", 8, {255, 255, 255, 0}, 2, false}),
    [](const auto &test) { return std::string(test.param.name); });

TEST_F(Saver, MatchesColormapEntriesToStoredBitsWhenInverted) {
    // One colour given: the entry that describes stored bit 0 is table entry 1.
    TestImage image = TestImage::blank(8, 1, 1);
    // The red of entry 0 is 200, so the row is inverted and stored bit 0 means table entry 1. Its
    // blue, green, red of 1, 2, 3 are written as 3, 2, 1.
    image.colors = {{10, 20, 200, 0}, {1, 2, 3, 0}};
    image.colorCount = 1;
    SaveHarness one(image);
    ASSERT_EQ(save(one), STATUS_OK);
    Bytes file = written();
    // The length 7 is 4 bytes of fields and one entry of 3, which puts the bitmap record at 24 + 2
    // + 7 = 33.
    EXPECT_THAT(Bytes(file.begin() + 24, file.begin() + 33),
                ElementsAre(0x0E, 0x07, 0x00, 0x00, 0x01, 0x00, 3, 2, 1));
    EXPECT_EQ(file[33], REC_BITMAP);

    // None given: no entry, whatever the inversion.
    image.colorCount = 0;
    // Entry 0 still decides the inversion, but a count of 0 writes no entry, and the bitmap record
    // moves up to 30.
    SaveHarness none(image);
    ASSERT_EQ(save(none), STATUS_OK);
    file = written();
    EXPECT_THAT(Bytes(file.begin() + 24, file.begin() + 31),
                ElementsAre(0x0E, 0x04, 0x00, 0x00, 0x00, 0x00, REC_BITMAP));
}

// A colour count and the record it must produce. The colormap starts at 24, so n entries with a
// one-byte length put the bitmap at 24 + 2 + 4 + 3n: 45 for five colours, 78 for sixteen. With 256
// entries the length takes three bytes and the bitmap starts at 800.
struct ColormapCase {
    const char *name;
    int32_t depth;
    int32_t colorCount;
    uint32_t bitmapOffset;
    Bytes colormapHead; // type, length and the start of the data
};
void PrintTo(const ColormapCase &c, std::ostream *os) {
    *os << c.name;
}

class ColormapRecord : public KernelTestWithParam<ColormapCase> {};

TEST_P(ColormapRecord, HoldsWhatTheDepthCanIndex) {
    const ColormapCase c = GetParam();
    TestImage image = randomImage(5, 2, c.depth, 7);
    // The count alone is changed, and the table keeps the colours randomImage gave it. A count of
    // 16 at depth 8 therefore still expects all 256 entries from the table.
    image.colorCount = c.colorCount;
    SaveHarness harness(image);
    ASSERT_EQ(fltSave(harness.prepare()), STATUS_OK);
    const Bytes file = kernel().file(kOut);
    EXPECT_THAT(
        Bytes(file.begin() + 24, file.begin() + 24 + static_cast<ptrdiff_t>(c.colormapHead.size())),
        ElementsAreArray(c.colormapHead));
    // Checks that both bytes exist before they are indexed, since an index past the end of the
    // vector is undefined.
    ASSERT_GT(file.size(), c.bitmapOffset + 1);
    EXPECT_EQ(file[c.bitmapOffset], REC_BITMAP);
    EXPECT_EQ(file[c.bitmapOffset + 1], 0xFF);
    // The head checks above cover the type, the length and the fields; this comparison covers the
    // entries and the coded rows as well.
    EXPECT_EQ(file, expectedFile(image));
    EXPECT_THAT(harness.problems(), ElementsAre());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ColormapRecord,
    ::testing::Values(
        ColormapCase{"Depth1TwoColours", 1, 2, 36, {0x0E, 0x0A, 0x00, 0x00, 0x02, 0x00}},
        ColormapCase{"Depth4SixteenColours", 4, 16, 78, {0x0E, 0x34, 0x00, 0x00, 0x10, 0x00}},
        ColormapCase{"Depth1NoColours", 1, 0, 30, {0x0E, 0x04, 0x00, 0x00, 0x00, 0x00}},
        ColormapCase{"Depth4NoColours", 4, 0, 30, {0x0E, 0x04, 0x00, 0x00, 0x00, 0x00}},
        ColormapCase{"Depth4FiveColours", 4, 5, 45, {0x0E, 0x13, 0x00, 0x00, 0x05, 0x00}},
        ColormapCase{"NegativeCountIsNone", 4, -3, 30, {0x0E, 0x04, 0x00, 0x00, 0x00, 0x00}},
        // More colours than the depth can index: only the indexable ones.
        ColormapCase{"Depth1CountAboveTwo", 1, 7, 36, {0x0E, 0x0A, 0x00, 0x00, 0x02, 0x00}},
        ColormapCase{"Depth4CountAbove16", 4, 300, 78, {0x0E, 0x34, 0x00, 0x00, 0x10, 0x00}},
        ColormapCase{
            "Depth8AlwaysAll256", 8, 16, 800, {0x0E, 0xFF, 0x04, 0x03, 0x00, 0x00, 0x00, 0x01}},
        ColormapCase{
            "Depth8NoColours", 8, 0, 800, {0x0E, 0xFF, 0x04, 0x03, 0x00, 0x00, 0x00, 0x01}}),
    [](const auto &test) { return std::string(test.param.name); });

TEST_F(Saver, WritesTheLowSixteenBitsOfTheResolutions) {
    TestImage image = TestImage::blank(3, 1, 8);
    image.xResolution = 0x12345;
    image.yResolution = 0xFFFF;
    SaveHarness harness(image);
    ASSERT_EQ(save(harness), STATUS_OK);
    const Bytes file = written();
    // 0x12345 loses its top digit and leaves 0x2345, written low byte first. The fields sit at
    // 812, after six bytes of type and length and six of width, height and depth.
    EXPECT_THAT(Bytes(file.begin() + 812, file.begin() + 816), ElementsAre(0x45, 0x23, 0xFF, 0xFF));
}

TEST_F(Saver, WritesLargeImagesOfEveryDepthThroughWholeBlocks) {
    // Tens of blocks of 32768, with codes cut across block ends.
    for (int32_t depth : {1, 4, 8}) {
        SCOPED_TRACE(depth);
        kernel().reset();
        // An alphabet of three gives frequent runs of varying length, so block ends fall inside
        // literals and repeats at changing places. The depth doubles as the seed, which gives each
        // depth its own pattern.
        const TestImage image = randomImage(9001, 211, depth, static_cast<uint32_t>(depth), 3);
        SaveHarness harness(image);
        ASSERT_EQ(save(harness), STATUS_OK);
        const Bytes file = written();
        ASSERT_GT(file.size(), 3u * 32768);
        EXPECT_EQ(file, expectedFile(image));
        // Every write but the last three (the rest, the end record and the
        // length) is a whole block.
        std::vector<int64_t> writes;
        // The second argument of a write is the size asked for, which shows how the buffer was
        // emptied, not just what ended up in the file.
        for (const fake::Call &call : kernel().journal()) {
            if (call.service == fake::Service::Write) writes.push_back(call.args[1]);
        }
        ASSERT_GE(writes.size(), 4u);
        // Written as i + 3 < size so that nothing is subtracted from an unsigned size.
        for (size_t i = 0; i + 3 < writes.size(); ++i)
            EXPECT_EQ(writes[i], 32768) << "write " << i;
        EXPECT_LT(writes[writes.size() - 3], 32768);
        EXPECT_EQ(writes[writes.size() - 2], 2);
        EXPECT_EQ(writes.back(), 4);
        expectConversionEndedOnce(harness);
        // The peak covers the whole save, so a temporary allocation that was freed again would
        // show up too.
        EXPECT_EQ(kernel().peakLiveBytes(), 32768u) << "one output buffer and nothing else";
        EXPECT_EQ(kernel().leakReport(), "");
    }
}

TEST_F(Saver, WritesTheLengthInTheLongFormEvenWhenItWouldFitAWord) {
    // 34995 rows that code to 2 bytes each: 10 + 69990 = 70000 bytes.
    SaveHarness harness(uniformImage(126, 34995));
    ASSERT_EQ(save(harness), STATUS_OK);
    const Bytes file = written();
    ASSERT_EQ(file.size(), 800u + 6 + 70000 + 2);
    // 70000 is 0x11170. The high word 1 with the long-form flag is 0x8001, stored as 0x01 0x80,
    // and the low word 0x1170 as 0x70 0x11.
    EXPECT_THAT(Bytes(file.begin() + 800, file.begin() + 806),
                ElementsAre(0x0B, 0xFF, 0x01, 0x80, 0x70, 0x11));
    // The last row is one repeat of 126, the flag 0x80 plus the count giving 0xFE, then its value;
    // the end record follows directly.
    EXPECT_THAT(Bytes(file.end() - 4, file.end()), ElementsAre(0xFE, 0x33, 0x10, 0x00));
}

TEST_F(Saver, WritesNothingMoreWhenTheRowsEndExactlyAtABlockEnd) {
    // 816 header bytes and 15976 rows of 2 coded bytes fill one block.
    SaveHarness harness(uniformImage(126, 15976));
    ASSERT_EQ(save(harness), STATUS_OK);
    EXPECT_EQ(written().size(), 32768u + 2);
    // The full block leaves during the last row, so the final flush has nothing left and writes 0
    // bytes. A result of 0 must count as complete there, because it equals what was asked. The
    // position 32768 then gives the record length as usual.
    EXPECT_THAT(lastEvents(10),
                ElementsAre("ConvertRow", "krnWrite(3, 32768) = 32768", "krnWrite(3, 0) = 0",
                            "krnSeek(3, 0, 1) = 32768", "krnWrite(3, 2) = 2",
                            "krnSeek(3, 802, 0) = 802", "krnWrite(3, 4) = 4", "krnFree",
                            "ConvertEnd", "krnClose(3)"));
}

TEST_F(Saver, StoresNothingPastTheBlockWhenAFullLiteralEndsAtItsEnd) {
    // 1715 rows of one value code to 18 bytes each, so the last row starts
    // at 816 + 30870 = 31686; its 478 pairs end 126 bytes before the block's
    // end, where a literal of 125 bytes then ends exactly, and a pair follows.
    TestImage image;
    image.width = 1100;
    image.height = 1716;
    image.bitsPerPixel = 8;
    image.rowSource = [](int32_t index, uint8_t *row) {
        if (index < 1715) {
            // 1100 equal bytes are eight repeats of 126 and one of 92, nine codes of two bytes.
            std::fill_n(row, 1100, uint8_t{0x40});
            return;
        }
        uint8_t *at = row;
        // Neighbouring pairs alternate between 10 and 20, as equal ones would join into longer
        // runs and shorten the coded size. 478 codes of 2 bytes reach 31686 + 956 = 32642, which
        // leaves 126.
        for (int pair = 0; pair < 478; ++pair, at += 2)
            at[0] = at[1] = pair % 2 == 0 ? 10 : 20;
        // The values 100 to 224 rise by one, so no two neighbours are equal and the bytes stay one
        // literal: a count byte and 125 data bytes, exactly the room left.
        for (int k = 0; k < 125; ++k)
            *at++ = static_cast<uint8_t>(100 + k);
        at[0] = at[1] = 250;
        at += 2;
        while (at < row + 1100)
            *at++ = 3;
    };
    SaveHarness harness(image);
    ASSERT_EQ(save(harness), STATUS_OK);
    EXPECT_EQ(written(), expectedFile(image));
    EXPECT_EQ(kernel().leakReport(), "");
}

// Each kind of code placed so that its first byte lands at every offset from
// 200 bytes before the end of the first 32768-byte block to 200 after it. The
// row is one long literal (whose coded size is tuned to the offset), a pair,
// maybe one more pair, then the shape and a tail of single bytes and pairs
// that carries the codes on past the block's end. The fake kernel's output
// block is allocated at its exact size, so a store past it stops the test
// under the sanitizer.
struct MarginCase {
    const char *name;
    Bytes shape;
};
void PrintTo(const MarginCase &c, std::ostream *os) {
    *os << c.name;
}

// The values run through 90 steps and start again. From 100 they stay between 100 and 189, so a
// filler made this way cannot run into the 0xEE pair placed after it.
Bytes distinct(size_t count, uint8_t first) {
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(first + i % 90); // no two neighbours equal
    return bytes;
}

class CodesAtTheBlockEnd : public KernelTestWithParam<MarginCase> {};

TEST_P(CodesAtTheBlockEnd, AreStoredWhole) {
    constexpr size_t kHeader = 816; // depth 8: the bitmap's rows start here
    constexpr size_t kBlock = 32768;
    const Bytes pair = {0xEE, 0xEE}, extraPair = {0x22, 0x22};
    // Each group of a single byte and a pair codes to two codes of two bytes, so the 60 groups
    // give 240 coded bytes. That is enough to pass the block's end even when the shape starts 200
    // bytes before it.
    const Bytes tail = [] {
        Bytes bytes;
        for (uint8_t k = 0; k < 60; ++k)
            bytes.insert(bytes.end(), {uint8_t(1 + k), 0xCC, 0xCC});
        return bytes;
    }();
    for (int offset = -200; offset <= 200; ++offset) {
        SCOPED_TRACE(offset);
        // The filler: a literal of f bytes codes to f + ceil(f / 125), which
        // misses only the sizes 126k + 1; one more pair covers those.
        const size_t before = kBlock + static_cast<size_t>(offset) - kHeader - pair.size();
        // The first guess uses the ratio of a full literal, 125 data bytes in 126 coded ones. At
        // offset 0, before is 31950, the guess is 31696, and 31696 + 254 count bytes meet it
        // exactly.
        size_t filler = before * 125 / 126;
        while (filler + (filler + 124) / 125 > before)
            --filler;
        // At offset -71, before is 31879 = 126 * 253 + 1. A filler of 31625 codes to 31878 and one
        // of 31626 would code to 31880, so neither fits.
        const bool needsExtraPair = filler + (filler + 124) / 125 != before;
        if (needsExtraPair) {
            // Aims two bytes lower to leave space for the extra pair's code. At offset -71 the
            // filler drops to 31624, which codes to 31877, and the pair brings it to 31879.
            while (filler + (filler + 124) / 125 > before - extraPair.size())
                --filler;
        }
        ASSERT_EQ(filler + (filler + 124) / 125 + (needsExtraPair ? 2 : 0), before);
        // The pair ends the filler's literal, so the shape starts a new code whatever its first
        // byte is. The extra pair has another value, because an equal one would merge into a
        // repeat of four and add no bytes.
        const Bytes row = concat({distinct(filler, 100), pair, needsExtraPair ? extraPair : Bytes{},
                                  GetParam().shape, tail});

        kernel().reset();
        TestImage image = TestImage::blank(static_cast<int32_t>(row.size()), 1, 8);
        image.rows[0] = row;
        SaveHarness harness(image);
        // The image has a single row, so each block end met here falls within a row and not
        // between two.
        ASSERT_EQ(fltSave(harness.prepare()), STATUS_OK);
        const Bytes file = kernel().file(kOut);
        const Bytes expected = expectedFile(image);
        ASSERT_EQ(file.size(), expected.size());
        ASSERT_EQ(file, expected);
        // The shape's first code is where it was aimed.
        const Bytes shapeCodes = referenceEncode(GetParam().shape, false);
        // Encoding the shape alone gives the same first code as inside the row, since the pair
        // before it closes the previous code. Its first two bytes, the code byte and a data byte,
        // must stand at the aimed offset.
        ASSERT_TRUE(std::equal(shapeCodes.begin(), shapeCodes.begin() + 2,
                               file.begin() + static_cast<ptrdiff_t>(kBlock) + offset));
        ASSERT_EQ(kernel().leakReport(), "");
    }
}

// The sizes sit around the limits of a code: a literal holds up to 125 bytes and a repeat up to
// 126. Runs of 127 and 253 leave one byte over after one or two full repeats, and the literal of
// 124 stops one short of full.
INSTANTIATE_TEST_SUITE_P(
    Cases, CodesAtTheBlockEnd,
    ::testing::Values(MarginCase{"FullLiteral", distinct(125, 1)},
                      MarginCase{"FullLiteralThenPair", concat({distinct(125, 1), {0x55, 0x55}})},
                      MarginCase{"PairAfter124Literal", concat({distinct(124, 1), {0x55, 0x55}})},
                      MarginCase{"ShortLiteralThenPair", concat({distinct(16, 1), {0x55, 0x55}})},
                      MarginCase{"LiteralOf17ThenPair", concat({distinct(17, 1), {0x55, 0x55}})},
                      MarginCase{"Run126", Bytes(126, 0x55)},
                      MarginCase{"Run127", Bytes(127, 0x55)},
                      MarginCase{"Run253", Bytes(253, 0x55)},
                      MarginCase{"SinglesAndPairs",
                                 Bytes{1, 0x55, 0x55, 2, 0x66, 0x66, 3, 0x55, 0x55}}),
    [](const auto &test) { return std::string(test.param.name); });

// The buffer checks in every build what a caller keeps of the room it lent:
// more than the room stops it for good, and nothing more reaches the file.
TEST_F(Saver, OutputBufferRefusesToKeepMoreThanTheRoomItLent) {
    const int32_t file = krnOpen("buffer.wpg", KRN_OPEN_CREATE | KRN_OPEN_READ_WRITE, 0);
    ASSERT_GE(file, 0);
    // The test owns the block, and the output buffers only borrow it, so it is declared before
    // them and outlives both.
    Bytes block(wpg::OutputBuffer::kSize, 0);
    wpg::OutputBuffer output(file, block.data());
    // Marks the first 100 bytes as already in use, as if a header had been placed there, so the
    // room offered is the rest of the block.
    output.setFill(100);
    size_t size = 0;
    output.room(size);
    ASSERT_EQ(size, wpg::OutputBuffer::kSize - 100);
    // One byte more than was lent is the smallest excess there is, so a check that is off by one
    // would let it pass.
    output.commit(size + 1);
    EXPECT_TRUE(output.failed());
    output.room(size);
    EXPECT_EQ(size, 0u) << "no room after the refusal";
    const Bytes more(40000, 0x11);
    // 40000 bytes are more than the 32768 the saver writes at a time, so an append that still
    // worked would have to send a block to the file.
    output.append(more.data(), more.size());
    // Keeping nothing is a valid request in itself, and it must not bring the buffer back to work.
    output.commit(0);
    EXPECT_TRUE(kernel().file("buffer.wpg").empty()) << "nothing written after the refusal";

    wpg::OutputBuffer other(file, block.data());
    other.setFill(wpg::OutputBuffer::kSize + 1);
    EXPECT_TRUE(other.failed()) << "a fill past the block is refused too";
    krnClose(file);
}

// ---------------------------------------------------------------------------
// Calls and their arguments

TEST_F(Saver, CallsTheKernelAndTheConversionInTheirOrder) {
    TestImage image = TestImage::blank(4, 2, 8);
    // The first row codes to a literal of 1, a repeat of two 2s and a literal of 3, six bytes; the
    // second to one repeat of four 9s, two bytes. Together with the 816 bytes before the rows,
    // that is the single write of 824.
    image.rows = {{1, 2, 2, 3}, {9, 9, 9, 9}};
    SaveHarness harness(image);
    ASSERT_EQ(save(harness), STATUS_OK);
    // The length is unknown until the rows are coded, so the saver notes the end position, adds
    // the end record, goes back to 802, past the bitmap's type and 0xFF bytes, and writes the four
    // length bytes. The buffer is freed before ConvertEnd and the file closed after it.
    EXPECT_THAT(events(),
                ElementsAre("ConvertBegin", "krnOpen(out.wpg, 0x8302, 0x80) = 3", "krnAlloc(32768)",
                            "ConvertRow", "ConvertRow", "krnWrite(3, 824) = 824",
                            "krnSeek(3, 0, 1) = 824", "krnWrite(3, 2) = 2",
                            "krnSeek(3, 802, 0) = 802", "krnWrite(3, 4) = 4", "krnFree",
                            "ConvertEnd", "krnClose(3)"));
    const Bytes file = written();
    EXPECT_THAT(Bytes(file.begin() + 816, file.end()),
                ElementsAre(0x01, 0x01, 0x82, 0x02, 0x01, 0x03, 0x84, 0x09, 0x10, 0x00));
}

TEST_F(Saver, PassesTheNineArgumentsToEachConversionFunction) {
    SaveHarness harness(TestImage::blank(5, 3, 4));
    SaveRequest *request = harness.prepare();
    // The two parameters differ, so passing them in the wrong order fails the checks below.
    request->ConvertParam1 = 0xAB01;
    request->ConvertParam2 = 0xAB02;
    // ConvertState is read afresh for every row: the host may move it on.
    harness.hooks.rowResult = [&harness](const ConversionCall &) {
        harness.request().ConvertState += 1;
        return 1;
    };
    ASSERT_EQ(save(harness, request), STATUS_OK);

    const std::vector<ConversionCall> &calls = harness.calls();
    // One ConvertBegin, three rows and one ConvertEnd.
    ASSERT_EQ(calls.size(), 5u);
    const ConversionCall &begin = calls[0];
    // ConvertBegin gets the addresses of the slots and of the state, which it may fill in. The row
    // calls below get the values held in them instead.
    EXPECT_EQ(begin.bitmap, &harness.bitmap);
    EXPECT_NE(begin.descriptorSlot, nullptr);
    EXPECT_EQ(begin.bitsPerPixel, 4);
    EXPECT_EQ(begin.stateAddress, &request->ConvertState);
    EXPECT_NE(begin.rowBufferSlot, nullptr);
    EXPECT_EQ(begin.rowCount, 1);
    EXPECT_EQ(begin.param1, 0xAB01u);
    EXPECT_EQ(begin.param2, 0xAB02u);
    EXPECT_NE(begin.colorTableSlot, nullptr);
    for (int32_t i = 0; i < 3; ++i) {
        const ConversionCall &row = calls[static_cast<size_t>(1 + i)];
        EXPECT_EQ(row.bitmap, &harness.bitmap);
        EXPECT_EQ(row.descriptor, &harness.converted);
        EXPECT_EQ(row.index, i);
        EXPECT_EQ(row.rowCount, 1);
        EXPECT_EQ(row.state, 0x5157u + static_cast<uintptr_t>(i));
        EXPECT_EQ(row.param1, 0xAB01u);
        EXPECT_EQ(row.param2, 0xAB02u);
        EXPECT_EQ(row.colorTable, harness.colorTable().data());
    }
    // The same addresses again, as the harness checks.
    EXPECT_EQ(calls[4].bitmap, &harness.bitmap);
    expectConversionEndedOnce(harness);
}

struct RowOrderCase {
    int32_t rowOrder;
    std::vector<int32_t> indices;
};
void PrintTo(const RowOrderCase &c, std::ostream *os) {
    *os << "RowOrder " << c.rowOrder;
}

class RowOrder : public KernelTestWithParam<RowOrderCase> {};

// The row values are 10 plus the index, so the file's bytes show which row was taken: order 2 must
// give 12, 11, 10. Order -2 guards against testing the magnitude alone.
TEST_P(RowOrder, TakesTheRowsInTheOrderOfTheSourceBitmap) {
    const RowOrderCase c = GetParam();
    TestImage image = TestImage::blank(1, 3, 8);
    image.rows = {{10}, {11}, {12}};
    image.rowOrder = c.rowOrder;
    SaveHarness harness(image);
    ASSERT_EQ(fltSave(harness.prepare()), STATUS_OK);
    EXPECT_EQ(harness.rowIndices(), c.indices);
    // The first row asked for is the file's top row.
    const Bytes file = kernel().file(kOut);
    Bytes expectedRows;
    for (int32_t index : c.indices)
        expectedRows.insert(expectedRows.end(), {0x01, static_cast<uint8_t>(10 + index)});
    // The rows start at 816 and stop two bytes before the end, where the end record is. A row of
    // one byte codes to a count of 1 and the byte.
    EXPECT_EQ(Bytes(file.begin() + 816, file.end() - 2), expectedRows);
}

INSTANTIATE_TEST_SUITE_P(Cases, RowOrder,
                         ::testing::Values(RowOrderCase{2, {2, 1, 0}}, RowOrderCase{0, {0, 1, 2}},
                                           RowOrderCase{1, {0, 1, 2}}, RowOrderCase{3, {0, 1, 2}},
                                           RowOrderCase{-2, {0, 1, 2}}));

TEST_F(Saver, CountsRowsFromTheSourceBitmapAndDescribesTheConvertedOne) {
    SaveHarness harness(TestImage::blank(2, 5, 8));
    SaveRequest *request = harness.prepare();
    // The two descriptors disagree on purpose. Two rows are fetched, from index 1 down to 0 as the
    // source's Height and RowOrder say, while the file's header fields keep the converted height
    // of 5.
    harness.bitmap.Height = 2;
    harness.bitmap.RowOrder = 2;
    harness.converted.RowOrder = 0; // not looked at
    ASSERT_EQ(save(harness, request), STATUS_OK);
    EXPECT_THAT(harness.rowIndices(), ElementsAre(1, 0));
    const Bytes file = written();
    EXPECT_EQ(file[808], 5) << "the converted Height";
    // The height appears twice in the file: at 22 in the start record and at 808 in the bitmap
    // record.
    EXPECT_EQ(file[22], 5);
}

// ---------------------------------------------------------------------------
// Failures

TEST_F(Saver, RefusesDepthsOtherThan1_4And8BeforeCallingAnything) {
    for (int32_t depth : {2, 16, 24, 0, -1, 32}) {
        kernel().reset();
        SaveHarness harness(TestImage::blank(4, 4, depth));
        EXPECT_EQ(save(harness), STATUS_BAD_BITS_PER_PIXEL) << depth;
        // The conversion has not begun at this point, so it must not be ended either; this is the
        // one refusal without a ConvertEnd.
        EXPECT_TRUE(harness.calls().empty()) << depth;
        EXPECT_TRUE(kernel().journal().empty()) << depth;
        EXPECT_FALSE(kernel().hasFile(kOut)) << depth;
        EXPECT_EQ(kernel().leakReport(), "");
    }
}

TEST_F(Saver, ReturnsAFailedConvertBeginAfterEndingTheConversion) {
    // The host's own result is returned unchanged, 0 included, although 0 and the negative values
    // are all failures here.
    for (int32_t result : {0, -1, -27, INT32_MIN}) {
        kernel().reset();
        SaveHarness harness(TestImage::blank(4, 4, 8));
        harness.hooks.beginResult = result;
        EXPECT_EQ(save(harness), result);
        // Neither a file nor a buffer exists yet, so ending the conversion is the sole cleanup.
        EXPECT_THAT(events(), ElementsAre("ConvertBegin", "ConvertEnd")) << result;
        expectConversionEndedOnce(harness); // with the slot addresses of ConvertBegin
        EXPECT_FALSE(kernel().hasFile(kOut));
        EXPECT_EQ(kernel().leakReport(), "");
    }
}

TEST_F(Saver, CountsAnyConvertBeginResultAboveZeroAsSuccess) {
    TestImage image = TestImage::blank(3, 2, 4);
    image.rows = {{0x12, 0x34}, {0x56, 0x78}};
    SaveHarness harness(image);
    // ConvertBegin differs from ConvertRow here: above zero is success for the first, while a 2
    // from ConvertRow ends the save.
    harness.hooks.beginResult = 2;
    EXPECT_EQ(save(harness), STATUS_OK);
    EXPECT_EQ(written(), expectedFile(image));
}

struct DescriptorCase {
    const char *name;
    int32_t bitsPerPixel, width, height;
    int32_t status;
};
void PrintTo(const DescriptorCase &c, std::ostream *os) {
    *os << c.name;
}

// The source bitmap is a fine 8-bit one in all of these cases, and just the descriptor the
// conversion hands back is changed. The checks must therefore look at the converted descriptor
// after ConvertBegin, and still before krnOpen, so that an existing file is not cut.
class ConvertedDescriptor : public KernelTestWithParam<DescriptorCase> {};

TEST_P(ConvertedDescriptor, IsRefusedBeforeTheFileIsCreatedWhenTheFormatCannotHoldIt) {
    const DescriptorCase c = GetParam();
    SaveHarness harness(TestImage::blank(4, 2, 8));
    harness.hooks.editConverted = [c](BitmapDescriptor &converted) {
        converted.BitsPerPixel = c.bitsPerPixel;
        converted.Width = c.width;
        converted.Height = c.height;
    };
    ASSERT_EQ(fltSave(harness.prepare()), c.status);
    EXPECT_FALSE(kernel().hasFile(kOut));
    EXPECT_TRUE(kernel().journal().empty());
    EXPECT_EQ(harness.count(ConversionKind::Row), 0);
    EXPECT_EQ(harness.count(ConversionKind::End), 1);
    EXPECT_THAT(harness.problems(), ElementsAre());
}

// Depth 4 is supported in itself but differs from the 8 the conversion was asked for. The width
// and height fields hold 16 bits, so 65536 is the first size that does not fit and would otherwise
// be stored as 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertedDescriptor,
    ::testing::Values(DescriptorCase{"OtherDepth", 4, 4, 2, STATUS_BAD_BITS_PER_PIXEL},
                      DescriptorCase{"UnsupportedDepth", 24, 4, 2, STATUS_BAD_BITS_PER_PIXEL},
                      DescriptorCase{"NegativeWidth", 8, -1, 2, STATUS_BAD_FORMAT},
                      DescriptorCase{"WidthAbove65535", 8, 65536, 2, STATUS_BAD_FORMAT},
                      DescriptorCase{"NegativeHeight", 8, 4, -1, STATUS_BAD_FORMAT},
                      DescriptorCase{"HeightAbove65535", 8, 4, 65536, STATUS_BAD_FORMAT},
                      DescriptorCase{"HugeHeight", 8, 4, INT32_MAX, STATUS_BAD_FORMAT}),
    [](const auto &test) { return std::string(test.param.name); });

TEST_F(Saver, SavesTheWidestRowAFileCanHold) {
    // At 1 bit, 65535 pixels take 8192 bytes, with one bit of the last byte unused.
    TestImage image = randomImage(65535, 2, 1, 3);
    SaveHarness harness(image);
    ASSERT_EQ(save(harness), STATUS_OK);
    EXPECT_EQ(written(), expectedFile(image));
}

// Success from ConvertBegin does not prove that the slots were filled. The descriptor, the row
// buffer and the colour table are emptied in turn, and each must stop the save before the file is
// created, with the conversion still ended.
TEST_F(Saver, RefusesAConversionThatLeavesASlotEmpty) {
    for (int slot = 0; slot < 3; ++slot) {
        kernel().reset();
        SaveHarness harness(TestImage::blank(4, 2, 8));
        harness.hooks.editSlots = [slot](BitmapDescriptor **converted, uint8_t **rowBuffer,
                                         uint8_t **colorTable) {
            if (slot == 0) *converted = nullptr;
            if (slot == 1) *rowBuffer = nullptr;
            if (slot == 2) *colorTable = nullptr;
        };
        EXPECT_EQ(fltSave(harness.prepare()), STATUS_BAD_FORMAT) << slot;
        EXPECT_FALSE(kernel().hasFile(kOut));
        EXPECT_EQ(harness.count(ConversionKind::End), 1);
        EXPECT_EQ(kernel().leakReport(), "");
    }
}

TEST_F(Saver, EndsTheConversionWhenTheFileCannotBeCreated) {
    kernel().setFaults({.failOpen = true});
    SaveHarness harness(TestImage::blank(4, 2, 8));
    EXPECT_EQ(save(harness), STATUS_CREATE_FAILED);
    // There is no handle after a failed open, so krnClose must not appear, and no buffer is
    // requested.
    EXPECT_THAT(events(),
                ElementsAre("ConvertBegin", "krnOpen(out.wpg, 0x8302, 0x80) = -1", "ConvertEnd"));
    expectConversionEndedOnce(harness);
}

TEST_F(Saver, ClosesTheFileBeforeEndingTheConversionWhenTheBufferCannotBeHad) {
    kernel().putFile(kOut, Bytes(100, 0xAA)); // cut to nothing
    kernel().setFaults({.failAllocAt = 1});
    SaveHarness harness(TestImage::blank(4, 2, 8));
    EXPECT_EQ(save(harness), STATUS_NO_MEMORY);
    // The order differs from that of a normal save: the file is closed before ConvertEnd. krnFree
    // is absent since the allocation gave null.
    EXPECT_THAT(events(), ElementsAre("ConvertBegin", "krnOpen(out.wpg, 0x8302, 0x80) = 3",
                                      "krnAlloc(32768) = null", "krnClose(3)", "ConvertEnd"));
    ASSERT_TRUE(kernel().hasFile(kOut));
    EXPECT_TRUE(written().empty());
    expectConversionEndedOnce(harness);
}

TEST_F(Saver, ReturnsAFailedConvertRowAndLeavesTheFileEmptyOnTheFirstRow) {
    // 1 is the sole success value of ConvertRow, so 2 fails just as 0 and the negative values do,
    // and each is returned as it came.
    for (int32_t result : {0, 2, -5, -1000}) {
        kernel().reset();
        SaveHarness harness(TestImage::blank(4, 3, 8));
        harness.hooks.rowResult = [result](const ConversionCall &) { return result; };
        EXPECT_EQ(save(harness), result);
        EXPECT_THAT(harness.rowIndices(), ElementsAre(0));
        ASSERT_TRUE(kernel().hasFile(kOut));
        // The 816 bytes before the rows are gathered in the same buffer as the rows, and a failed
        // save does not flush it.
        EXPECT_TRUE(written().empty()) << "the header area never left the buffer";
        EXPECT_THAT(lastEvents(4),
                    ElementsAre("ConvertRow", "krnFree", "ConvertEnd", "krnClose(3)"));
        expectConversionEndedOnce(harness);
        EXPECT_EQ(kernel().leakReport(), "");
    }
}

TEST_F(Saver, KeepsOnlyTheWholeBlocksWrittenBeforeAFailedRow) {
    // Rows of about 2016 coded bytes: the first block fills in row 15.
    const TestImage image = randomImage(2000, 40, 8, 11, 256);
    SaveHarness harness(image);
    harness.hooks.rowResult = [](const ConversionCall &call) { return call.index == 20 ? -3 : 1; };
    EXPECT_EQ(save(harness), -3);
    // The true length is written during the finishing steps, which a failed row skips, so the
    // block on disk still has the placeholder.
    const Bytes expected = withLengthUnset(expectedFile(image), 800);
    // By row 20 about 816 + 20 * 2016 = 41136 bytes have been coded. That is one full block, and
    // the remainder is dropped with the buffer.
    EXPECT_EQ(written(), Bytes(expected.begin(), expected.begin() + 32768));
    EXPECT_THAT(lastEvents(4), ElementsAre("ConvertRow", "krnFree", "ConvertEnd", "krnClose(3)"));
    expectConversionEndedOnce(harness);
}

TEST_F(Saver, StopsAtAShortBlockWrite) {
    const TestImage image = randomImage(2000, 40, 8, 12, 256);
    // The second write is the second whole block, which fills around row 32 of 40, so several rows
    // are left that must not be asked for.
    kernel().setFaults({.shortWriteAt = 2, .shortWriteBytes = 1000});
    SaveHarness harness(image);
    EXPECT_EQ(save(harness), STATUS_WRITE_FAILED);
    const std::vector<int32_t> rows = harness.rowIndices();
    ASSERT_FALSE(rows.empty());
    const int32_t failedIn = rows.back();
    EXPECT_LT(failedIn, 39) << "ConvertRow is not called after the failed write";
    // The first block whole, then what arrived of the second; no end record.
    const Bytes expected = withLengthUnset(expectedFile(image), 800);
    EXPECT_EQ(written(), Bytes(expected.begin(), expected.begin() + 32768 + 1000));
    EXPECT_THAT(lastEvents(5), ElementsAre("ConvertRow", "krnWrite(3, 32768) = 1000", "krnFree",
                                           "ConvertEnd", "krnClose(3)"));
    expectConversionEndedOnce(harness);
}

// The steps after the rows: the rest of the buffer (write 1), the end
// position (seek 1), the end record (write 2), the way back (seek 2) and the
// length (write 3). Any of them failing fails the save; the others still run
// and the releases are those of success.
struct FinishFaultCase {
    const char *name;
    fake::Faults faults;
    std::vector<std::string> finish; // the events from the last write of the rows on
    size_t fileSize;
};
void PrintTo(const FinishFaultCase &c, std::ostream *os) {
    *os << c.name;
}

class FinishFault : public KernelTestWithParam<FinishFaultCase> {};

TEST_P(FinishFault, FailsTheSaveAndGoesOnAsFarAsItCan) {
    const FinishFaultCase c = GetParam();
    TestImage image = TestImage::blank(1, 1, 8);
    image.rows[0] = {5};
    SaveHarness harness(image);
    std::vector<size_t> marks;
    // This fixture has no events() to merge the calls, so the test notes where ConvertEnd falls in
    // the journal and inserts it there itself.
    harness.hooks.onCall = [&marks](const ConversionCall &call) {
        if (call.kind == ConversionKind::End) marks.push_back(kernel().journal().size());
    };
    kernel().setFaults(c.faults);
    EXPECT_EQ(fltSave(harness.prepare()), STATUS_WRITE_FAILED);
    std::vector<std::string> journal = kernel().journalText();
    ASSERT_EQ(marks.size(), 1u);
    journal.insert(journal.begin() + static_cast<ptrdiff_t>(marks[0]), "ConvertEnd");
    ASSERT_GE(journal.size(), 2u);
    // The first two journal entries are krnOpen and krnAlloc, which are the same in each case, so
    // the comparison starts after them.
    EXPECT_EQ(std::vector<std::string>(journal.begin() + 2, journal.end()), c.finish);
    EXPECT_EQ(kernel().file(kOut).size(), c.fileSize);
    EXPECT_EQ(harness.count(ConversionKind::End), 1);
    EXPECT_THAT(harness.problems(), ElementsAre());
}

const std::vector<std::string> kReleases = {"krnFree", "ConvertEnd", "krnClose(3)"};

std::vector<std::string> withReleases(std::vector<std::string> events) {
    events.insert(events.end(), kReleases.begin(), kReleases.end());
    return events;
}

// A complete file has 820 bytes: 818 from the buffer and 2 of end record. The sizes follow from
// what each fault lets through: 810 + 2 = 812 after the short last write, 818 + 1 = 819 after half
// an end record, and 820 where just the length is missing.
INSTANTIATE_TEST_SUITE_P(
    Cases, FinishFault,
    ::testing::Values(
        // A short last write: the end record and the length follow what arrived.
        FinishFaultCase{
            "ShortLastWrite",
            {.shortWriteAt = 1, .shortWriteBytes = 810},
            withReleases({"krnWrite(3, 818) = 810", "krnSeek(3, 0, 1) = 810", "krnWrite(3, 2) = 2",
                          "krnSeek(3, 802, 0) = 802", "krnWrite(3, 4) = 4"}),
            812},
        // No end position: no length to write.
        FinishFaultCase{"EndPositionUnknown",
                        {.failSeekAt = 1},
                        withReleases({"krnWrite(3, 818) = 818", "krnSeek(3, 0, 1) = -1",
                                      "krnWrite(3, 2) = 2", "krnSeek(3, 802, 0) = 802"}),
                        820},
        FinishFaultCase{
            "EndRecordNotWritten",
            {.shortWriteAt = 2, .shortWriteBytes = 1},
            withReleases({"krnWrite(3, 818) = 818", "krnSeek(3, 0, 1) = 818", "krnWrite(3, 2) = 1",
                          "krnSeek(3, 802, 0) = 802", "krnWrite(3, 4) = 4"}),
            819},
        // Not back at the length field: writing there would land elsewhere.
        FinishFaultCase{"LengthFieldNotReached",
                        {.failSeekAt = 2},
                        withReleases({"krnWrite(3, 818) = 818", "krnSeek(3, 0, 1) = 818",
                                      "krnWrite(3, 2) = 2", "krnSeek(3, 802, 0) = -1"}),
                        820},
        FinishFaultCase{
            "LengthNotWritten",
            {.failWritesFrom = 3},
            withReleases({"krnWrite(3, 818) = 818", "krnSeek(3, 0, 1) = 818", "krnWrite(3, 2) = 2",
                          "krnSeek(3, 802, 0) = 802", "krnWrite(3, 4) = 0"}),
            820}),
    [](const auto &test) { return std::string(test.param.name); });

TEST_F(Saver, FillsInTheLengthFromTheEndPositionAfterAShortLastWrite) {
    TestImage image = TestImage::blank(1, 1, 8);
    image.rows[0] = {5};
    // 810 cuts the record after its width and height, four bytes into the ten bytes of fields.
    kernel().setFaults({.shortWriteAt = 1, .shortWriteBytes = 810});
    SaveHarness harness(image);
    EXPECT_EQ(save(harness), STATUS_WRITE_FAILED);
    // The length must come from the position the file really reached, not from the bytes that were
    // coded. With 4 in the field, a reader that skips the record by its length lands on the end
    // record at 810.
    const Bytes file = written();
    ASSERT_EQ(file.size(), 812u);
    // 810 - 806 = 4 bytes in the record; the end record after them.
    EXPECT_THAT(
        Bytes(file.begin() + 800, file.end()),
        ElementsAre(0x0B, 0xFF, 0x00, 0x80, 0x04, 0x00, 0x01, 0x00, 0x01, 0x00, 0x10, 0x00));
}

} // namespace
