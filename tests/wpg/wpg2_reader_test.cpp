// The WPG version 2 reader on files made by the test builder: every depth,
// odd widths, uncompressed and run-length rows, the two-byte prefix, the
// colours in effect, the fields of the listing, and one refusal per kind of
// bad input, each naming its value and offset.
#include "byte_strings.hpp"
#include "decode.hpp"
#include "pictures.hpp"
#include "wpg2_builder.hpp"

#include <gmock/gmock.h>

#include <functional>

namespace {

using ::testing::HasSubstr;
using wpg::wpg2::Colour;
using wpg::wpg2::decodePicture;
using wpg::wpg2::listPictures;
using wpgtest::Bytes;
using wpgtest::concat;
using wpgtest::Rgb;
using wpgtest::Wpg2Builder;

// Pixel values of a picture: varied, with a zero stretch and a repeated row
// so that every run-length code has work.
std::vector<unsigned> samplePixels(int width, int height, int bits) {
    const unsigned mask = bits == 24 ? 0xFFFFFFu : (1u << bits) - 1;
    std::vector<unsigned> values;
    // The fixed seed gives the same pixels on every run, so a failing case can be repeated
    // exactly.
    uint32_t state = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The unsigned multiplication wraps at 32 bits, and the sequence relies on that.
            state = state * 1103515245u + 12345u;
            // The low bits of such a generator repeat after a few steps, so they are shifted away.
            // The 24 bits that remain are just enough for the widest mask.
            unsigned value = (state >> 8) & mask;
            // The values are stored row after row, so by the time row 1 is built the first width
            // entries are the whole of row 0 and x indexes straight into it.
            if (y == 1) value = values[size_t(x)];      // row 1 repeats row 0
            // At width 13 this clears pixels 0 to 6. The stretch starts at the left edge, so it
            // also gives zero bytes once the row is packed.
            if (y == 2 && x < width / 2 + 1) value = 0; // a zero stretch
            values.push_back(value);
        }
    return values;
}

// The first channel rises, the second falls and the third counts the entries, so a swapped channel
// or a shifted index shows up in a comparison. Entry 1 of 16 is {17, 238, 1}, as 1 * 255 / 15 is
// 17. The max keeps a one-entry palette from dividing by zero, and a count up to 256 fits the
// third channel.
std::vector<Rgb> greyPalette(int count) {
    std::vector<Rgb> entries;
    for (int i = 0; i < count; ++i) {
        const auto level = static_cast<uint8_t>(i * 255 / std::max(count - 1, 1));
        entries.push_back({level, static_cast<uint8_t>(255 - level), static_cast<uint8_t>(i)});
    }
    return entries;
}

// Turns the builder's entries into the reader's type so the two compare directly. An empty list
// stays empty, which is what the 24-bit cases expect of a decoded palette.
std::vector<Colour> coloursOf(const std::vector<Rgb> &entries) {
    std::vector<Colour> colours;
    for (const Rgb &rgb : entries)
        colours.push_back({rgb[0], rgb[1], rgb[2]});
    return colours;
}

// How the pixel bytes are stored. Prefixed puts 0x7D 0x01 before plain rows and still writes
// compression 0, so the reader has to tell it from Uncompressed by the bytes themselves. RunLength
// is the one that writes compression 1.
enum class Coding { Uncompressed, Prefixed, RunLength };

struct DepthCase {
    const char *name;
    int width;
    int height;
    int bits;
    // The code written in the bitmap data record, which is not the bit count: the cases pair 1 bit
    // with code 1, 4 with 3, 8 with 4 and 24 with 8.
    uint8_t depthCode;
    Coding coding;
};

class Wpg2Depths : public ::testing::TestWithParam<DepthCase> {};

// Packs known pixels, stores them in the case's coding and expects the decoder to give back the
// packed rows byte for byte. The prefix and the run-length codes must therefore leave no trace in
// the result.
TEST_P(Wpg2Depths, DecodesTheRowsTheBuilderPacked) {
    const DepthCase &c = GetParam();
    const std::vector<unsigned> values = samplePixels(c.width, c.height, c.bits);
    const Bytes packed = wpgtest::packRows(values, c.width, c.bits);
    // A row is rounded up to whole bytes: 13 one-bit pixels take (13 + 7) / 8 = 2 bytes, and 7
    // four-bit pixels take 28 bits, so 4 bytes.
    const size_t rowBytes = (size_t(c.width) * size_t(c.bits) + 7) / 8;
    Bytes stored = packed;
    if (c.coding == Coding::Prefixed) stored = concat({{0x7D, 0x01}, packed});
    if (c.coding == Coding::RunLength)
        stored = concat(
            {wpgtest::noOutput(1), wpgtest::runLengthRows(wpgtest::splitRows(packed, rowBytes))});
    // An indexed depth gets a full palette, 2, 16 or 256 entries, so no pixel value can point past
    // its end. A 24-bit picture holds its colours in the pixels and gets none.
    const std::vector<Rgb> entries = c.bits == 24 ? std::vector<Rgb>{} : greyPalette(1 << c.bits);
    Wpg2Builder builder;
    // The first argument is the number of records that belong to the object: palette and data for
    // an indexed picture, data alone for 24 bits. The two resolutions differ so that a swap of the
    // axes would show.
    builder.header().start().bitmapObject(c.bits == 24 ? 1 : 2, 150, 300, 7);
    if (c.bits != 24) builder.palette(0, entries);
    const Bytes file = builder
                           .bitmapData(uint16_t(c.width), uint16_t(c.height), c.depthCode,
                                       c.coding == Coding::RunLength ? 1 : 0, stored)
                           .end()
                           .bytes();

    const wpg::wpg2::Listing listing = listPictures(file);
    // These two checks stop the test, since the code below indexes the first picture.
    ASSERT_TRUE(listing.complete()) << listing.refusal;
    ASSERT_EQ(listing.pictures.size(), 1u);
    const wpg::wpg2::Picture &picture = listing.pictures[0];
    EXPECT_TRUE(picture.decodable()) << picture.refusal;
    EXPECT_EQ(picture.bitsPerPixel, c.bits);
    EXPECT_EQ(picture.compression, c.coding == Coding::RunLength ? 1 : 0);

    // decodePicture takes a picture's number counted from 1, the same number the listing gives as
    // its index.
    const wpg::wpg2::Decoding decoding = decodePicture(file, 1);
    ASSERT_TRUE(decoding.ok()) << decoding.refusal;
    EXPECT_EQ(decoding.picture.layout.width, uint32_t(c.width));
    EXPECT_EQ(decoding.picture.layout.height, uint32_t(c.height));
    EXPECT_EQ(decoding.picture.layout.rowBytes, rowBytes);
    EXPECT_EQ(decoding.picture.pixels, packed);
    EXPECT_EQ(decoding.picture.palette, coloursOf(entries));
    EXPECT_EQ(decoding.picture.xResolution, 150);
    EXPECT_EQ(decoding.picture.yResolution, 300);
}

// Each case has at least three rows, so the repeated row and the zero stretch of samplePixels both
// occur. The 301-byte row is longer than one run can cover: a count byte of n stands for n + 1
// bytes, 256 at most. The names become part of the test names, so they must be unique and hold
// only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    EveryDepth, Wpg2Depths,
    ::testing::Values(DepthCase{"OneBitOddWidth", 13, 5, 1, 1, Coding::Uncompressed},
                      DepthCase{"OneBitWholeBytes", 16, 4, 1, 1, Coding::Uncompressed},
                      DepthCase{"FourBitsOddWidth", 7, 6, 4, 3, Coding::Uncompressed},
                      DepthCase{"EightBits", 9, 5, 8, 4, Coding::Uncompressed},
                      DepthCase{"TwentyFourBits", 5, 4, 24, 8, Coding::Uncompressed},
                      DepthCase{"TwentyFourBitsWithPrefix", 5, 4, 24, 8, Coding::Prefixed},
                      DepthCase{"EightBitsWithPrefix", 3, 3, 8, 4, Coding::Prefixed},
                      DepthCase{"OneBitRunLength", 33, 6, 1, 1, Coding::RunLength},
                      DepthCase{"FourBitsRunLength", 11, 7, 4, 3, Coding::RunLength},
                      DepthCase{"EightBitsRunLength", 301, 5, 8, 4, Coding::RunLength}),
    [](const ::testing::TestParamInfo<DepthCase> &param) { return std::string(param.param.name); });

TEST(Wpg2Reader, AListingGivesTheObjectsFieldsInFileOrder) {
    const Bytes rows = wpgtest::packRows({1, 0, 1, 0, 1, 1}, 3, 1);
    Wpg2Builder builder;
    // With false the builder writes the 16-byte header. The start record announces one record in
    // its group, and the 0x35 record fills that place.
    builder.header(false).start(1).record(0x35, {0, 0}, 0, 3);
    // The four corner values are all different and one is negative, so a wrong order or an
    // unsigned read of the coordinates would fail below.
    builder.bitmapObject(2, 72, 96, 0x21, {-5, 10, 300, 400})
        .palette(0, {{0, 0, 0}, {255, 255, 255}})
        .bitmapData(3, 2, 1, 0, rows);
    // Taken now because the offset moves on with the next record the builder writes.
    const size_t firstData = builder.lastOffset();
    // No object id is passed here, which the listing must report as absent and not as an id of
    // some default value.
    builder.bitmapObject(1, 600, 600).bitmapData(1, 1, 8, 0, {1, 2, 3}).end();
    const wpg::wpg2::Listing listing = listPictures(builder.bytes());
    ASSERT_TRUE(listing.complete()) << listing.refusal;
    EXPECT_FALSE(listing.header.extended);
    // The first record follows the header directly: at 16 for this short form, at 26 for the
    // longer one the other tests use.
    EXPECT_EQ(listing.header.firstRecord, 16u);
    ASSERT_EQ(listing.pictures.size(), 2u);
    const wpg::wpg2::Picture &first = listing.pictures[0];
    EXPECT_EQ(first.index, 1);
    EXPECT_EQ(first.dataOffset, firstData);
    EXPECT_TRUE(first.hasObjectId);
    EXPECT_EQ(first.objectId, 0x21);
    EXPECT_EQ(first.left, -5);
    EXPECT_EQ(first.bottom, 10);
    EXPECT_EQ(first.right, 300);
    EXPECT_EQ(first.top, 400);
    EXPECT_EQ(first.xResolution, 72);
    EXPECT_EQ(first.yResolution, 96);
    EXPECT_EQ(first.width, 3);
    EXPECT_EQ(first.height, 2);
    EXPECT_EQ(first.palette.size(), 2u);
    const wpg::wpg2::Picture &second = listing.pictures[1];
    EXPECT_EQ(second.index, 2);
    EXPECT_FALSE(second.hasObjectId);
    EXPECT_EQ(second.bitsPerPixel, 24);
    // The first object's palette came earlier in the file and colours carry over to later bitmaps,
    // yet a 24-bit picture must list none.
    EXPECT_TRUE(second.palette.empty());
    // 0x35, a page setting of the start record's group, is among the types
    // of drawing and attribute records.
    EXPECT_TRUE(listing.hasDrawingRecords);
}

// The palette names entries 3 and 4. The byte 0x43 holds two four-bit pixels, 4 and 3, so both
// named entries are used.
TEST(Wpg2Reader, APaletteThatStartsAboveZeroLeavesTheEntriesBeforeItBlack) {
    const Bytes file = Wpg2Builder()
                           .header()
                           .start()
                           .bitmapObject(2)
                           .palette(3, {{10, 20, 30}, {40, 50, 60}})
                           .bitmapData(2, 1, 3, 0, {0x43})
                           .end()
                           .bytes();
    const wpg::wpg2::Decoding decoding = decodePicture(file, 1);
    ASSERT_TRUE(decoding.ok()) << decoding.refusal;
    // The size is the start index plus the entries given, 3 + 2 = 5. It is not filled up to the 16
    // colours that four bits could address.
    const std::vector<Colour> expected{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {10, 20, 30}, {40, 50, 60}};
    EXPECT_EQ(decoding.picture.palette, expected);
    EXPECT_EQ(decoding.picture.pixels, Bytes{0x43});
}

TEST(Wpg2Reader, EachBitmapTakesTheColoursInEffectWhenItsDataComes) {
    // The second palette names entry 1 only: entry 0 stays the first's.
    const Bytes file = Wpg2Builder()
                           .header()
                           .start()
                           .bitmapObject(2)
                           .palette(0, {{1, 2, 3}, {4, 5, 6}})
                           .bitmapData(8, 1, 1, 0, {0xF0})
                           .bitmapObject(2)
                           .palette(1, {{7, 8, 9}, {10, 11, 12}})
                           .bitmapData(8, 1, 1, 0, {0x0F})
                           .end()
                           .bytes();
    const wpg::wpg2::Listing listing = listPictures(file);
    ASSERT_TRUE(listing.complete()) << listing.refusal;
    ASSERT_EQ(listing.pictures.size(), 2u);
    // The first picture must keep the colours as they stood when its data came. A listing that
    // handed every picture the final palette would fail here.
    EXPECT_EQ(listing.pictures[0].palette, (std::vector<Colour>{{1, 2, 3}, {4, 5, 6}}));
    // The second palette starts at index 1 and holds two entries: it replaces entry 1, adds entry
    // 2 and leaves entry 0. All three are kept although a one-bit pixel can reach only two.
    EXPECT_EQ(listing.pictures[1].palette,
              (std::vector<Colour>{{1, 2, 3}, {7, 8, 9}, {10, 11, 12}}));
    // The two bitmaps hold opposite bytes, so decoding the wrong one would show.
    const wpg::wpg2::Decoding second = decodePicture(file, 2);
    ASSERT_TRUE(second.ok()) << second.refusal;
    EXPECT_EQ(second.picture.pixels, Bytes{0x0F});
}

// The 200 x 200 picture gives 40000 bytes of pixels, and its record uses the Long length form. The
// file has no palette record at all, so this also shows that an 8-bit picture decodes without one.
TEST(Wpg2Reader, LongLengthAndExtensionFormsFrameTheSameRecords) {
    const Bytes rows = wpgtest::packRows(samplePixels(200, 200, 8), 200, 8);
    // The bitmap object is written by hand because its length forms are chosen here. Its 14 bytes
    // are two of flags, eight for the corners and two little-endian resolutions of 75.
    const Bytes file = Wpg2Builder()
                           .header()
                           .start()
                           .record(0x1B, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 75, 0, 75, 0}, 1, 4,
                                   wpgtest::LengthForm::Word, wpgtest::LengthForm::Long)
                           .bitmapData(200, 200, 4, 0, rows, wpgtest::LengthForm::Long)
                           .end()
                           .bytes();
    const wpg::wpg2::Decoding decoding = decodePicture(file, 1);
    ASSERT_TRUE(decoding.ok()) << decoding.refusal;
    EXPECT_EQ(decoding.picture.pixels, rows);
}

// A group's extension counts the records after it, including those of groups inside it. The outer
// 3 covers 0x10, 0x11 and 0x12, and the inner 2 covers 0x11 and 0x12, so both close on the same
// record. NestedGroupOverrunsItsEnclosingGroup below is the counterpart with an inner count that
// is too large.
TEST(Wpg2Reader, NestedGroupsInsideTheirEnclosingGroupAreRead) {
    // A group of 3 holding a group of 2 that ends with it; the bitmap after.
    const Bytes file = Wpg2Builder()
                           .header()
                           .start()
                           .record(0x1C, {}, 3)
                           .record(0x10, {}, 2)
                           .record(0x11, {})
                           .record(0x12, {})
                           .bitmapObject(1)
                           .bitmapData(1, 1, 8, 0, {9, 9, 9})
                           .end()
                           .bytes();
    const wpg::wpg2::Listing listing = listPictures(file);
    EXPECT_TRUE(listing.complete()) << listing.refusal;
    EXPECT_EQ(listing.pictures.size(), 1u);
    EXPECT_TRUE(listing.hasDrawingRecords);
}

// Finding no bitmap is not a refusal: the walk completes, the list is empty and hasDrawingRecords
// tells the caller that the file held something else.
TEST(Wpg2Reader, AFileOfDrawingRecordsOnlyListsNoPicture) {
    const Bytes file = Wpg2Builder()
                           .header()
                           .start()
                           .record(0x25, {0, 0, 0, 0})
                           .record(0x16, {1, 2})
                           .end()
                           .bytes();
    const wpg::wpg2::Listing listing = listPictures(file);
    EXPECT_TRUE(listing.complete()) << listing.refusal;
    EXPECT_TRUE(listing.pictures.empty());
    EXPECT_TRUE(listing.hasDrawingRecords);
}

// Bad input: where the refusal comes (the walk, the picture's own reason in
// the listing, or its decode) and what it must say.
enum class Stage { Header, Walk, Picture, Decode };

// One bad file and the refusal expected for it. The stage decides where
// IsRefusedOnceWithItsValueAndOffset looks for the reason, so a case with the wrong stage fails
// even when the wording is right.
struct BadCase {
    const char *name;
    Stage stage;
    // Builds the file and the words the refusal must hold (the offsets come
    // from the builder).
    std::function<std::pair<Bytes, std::vector<std::string>>()> build;
};

// Adds a bitmap object whose group holds just the data record, so there is no palette. It returns
// the same builder, which lets a case go on chaining.
Wpg2Builder &objectAndData(Wpg2Builder &builder, uint16_t width, uint16_t height, uint8_t depth,
                           uint8_t compression, const Bytes &pixels) {
    return builder.bitmapObject(1).bitmapData(width, height, depth, compression, pixels);
}

// Where the last record and its data began, taken before the end record.
struct Marks {
    size_t record;
    // For a bitmap data record the cases count from here: width at 0, height at 2, depth code at
    // 4, compression at 5 and the pixel bytes from 6.
    size_t data;
};

// Call it right after the record under test, since it reports on the last one written, and before
// bytes(), since it also closes the file.
Marks endAfter(Wpg2Builder &builder) {
    const Marks marks{builder.lastOffset(), builder.lastDataOffset()};
    builder.end();
    return marks;
}

std::string offset(size_t at) {
    return "offset " + std::to_string(at);
}

// The cases follow the order of the stages. Each builds its own file with one thing wrong and the
// rest well formed, so that no other check can refuse it first.
std::vector<BadCase> badCases() {
    using Result = std::pair<Bytes, std::vector<std::string>>;
    return {
        {"Encrypted", Stage::Header,
         [] {
             return Result{Wpg2Builder().header(true, 0x1234).start().end().bytes(),
                           {"encrypted", "0x1234", "offset 12"}};
         }},
        {"VersionOne", Stage::Header,
         [] {
             return Result{Wpg2Builder().header(true, 0, 1).start().end().bytes(),
                           {"major version 0x01", "offset 10"}};
         }},
        {"FirstRecordBetweenTheForms", Stage::Header,
         [] {
             Bytes file = Wpg2Builder().header().start().end().bytes();
             // The byte at 4 is the low byte of the first record's offset. 20 lies inside this
             // file but matches neither header form, 16 or 26.
             file[4] = 20;
             return Result{file, {"offset 20", "at offset 4", "neither"}};
         }},
        {"FirstRecordPastTheEnd", Stage::Header,
         [] {
             Bytes file = Wpg2Builder().header(false).bytes();
             // 40 matches neither header form either, so the expected words also fix the order of
             // the checks: the end of the file comes first.
             file[4] = 40;
             return Result{file, {"offset 40", "past the end of the file (16 bytes)"}};
         }},
        {"HeaderCutShort", Stage::Header,
         [] {
             Bytes file = Wpg2Builder().header(false).bytes();
             file.resize(12);
             return Result{file, {"cut short", "12 of 16"}};
         }},
        {"RecordCutShort", Stage::Walk,
         [] {
             Wpg2Builder builder;
             builder.header().start();
             // The broken record starts where the file now ends, so its offset is the size before
             // raw adds the bytes.
             const size_t at = builder.size();
             return Result{builder.raw({4, 0x0C, 0xFF, 0x10}).bytes(), {offset(at), "cut short"}};
         }},
        {"LengthRunsPastTheFile", Stage::Walk,
         [] {
             Wpg2Builder builder;
             // The record claims 200 bytes and holds 4. The walk stops here, so no end record is
             // needed.
             builder.header().start().recordWithLength(0x0C, 200, {0, 0, 1, 0});
             return Result{builder.bytes(),
                           {"length 200", offset(builder.lastOffset()), "past the end"}};
         }},
        {"NoEndRecord", Stage::Walk,
         [] {
             Wpg2Builder builder;
             objectAndData(builder.header().start(), 1, 1, 4, 0, {5});
             return Result{builder.bytes(), {"without an end record", offset(builder.size())}};
         }},
        {"GroupOverrunsTheFile", Stage::Walk,
         [] {
             Wpg2Builder builder;
             // The group expects five records and gets one before the end record, which leaves the
             // 4 named in the refusal.
             builder.header().start().record(0x1C, {}, 5);
             const size_t group = builder.lastOffset();
             builder.record(0x10, {}).end();
             return Result{builder.bytes(),
                           {"end record", offset(group), "expects 4 more records"}};
         }},
        {"NestedGroupOverrunsItsEnclosingGroup", Stage::Walk,
         [] {
             Wpg2Builder builder;
             builder.header().start().record(0x1C, {}, 2);
             const size_t outer = builder.lastOffset();
             builder.record(0x10, {}, 3);
             // The outer group has two places and the inner group's own record takes the first,
             // leaving one. The inner group asks for three, so it runs 2 records past the outer.
             const size_t inner = builder.lastOffset();
             return Result{
                 builder.record(0x11, {}).record(0x12, {}).end().bytes(),
                 {offset(inner), "extension 3", "2 records past the group", offset(outer)}};
         }},
        {"FirstRecordIsNotStart", Stage::Walk,
         [] {
             Wpg2Builder builder;
             // The palette is a valid record in the wrong place: it stands at 26, right after the
             // longer header, where the start record must be.
             builder.header().palette(0, {{1, 2, 3}});
             builder.end();
             return Result{builder.bytes(), {"offset 26", "not a start record"}};
         }},
        {"DoublePrecision", Stage::Walk,
         [] {
             Wpg2Builder builder;
             builder.header().start(0, 1);
             const Marks marks = endAfter(builder);
             return Result{builder.bytes(),
                           {"precision 1", offset(marks.data + 4), "double-precision"}};
         }},
        {"PalettePast256Entries", Stage::Walk,
         [] {
             Wpg2Builder builder;
             // Ten entries from 250 would reach index 250 + 10 - 1 = 259, while the last allowed
             // index is 255.
             builder.header().start().palette(250, greyPalette(10));
             const Marks marks = endAfter(builder);
             return Result{builder.bytes(), {"entries 250 to 259", offset(marks.record), "256"}};
         }},
        {"PaletteLengthLies", Stage::Walk,
         [] {
             Wpg2Builder builder;
             // The payload is a start index, a count of 2 and then four bytes for each entry. That
             // needs 4 + 2 * 4 = 12 bytes, and 8 are present.
             builder.header().start().record(0x0C, {0, 0, 2, 0, 1, 2, 3, 0});
             const Marks marks = endAfter(builder);
             return Result{builder.bytes(), {offset(marks.record), "8 bytes", "2 entries take 12"}};
         }},
        {"DataOutsideABitmapObject", Stage::Walk,
         [] {
             Wpg2Builder builder;
             builder.header().start().bitmapData(1, 1, 8, 0, {1, 2, 3});
             const Marks marks = endAfter(builder);
             return Result{builder.bytes(), {offset(marks.record), "belongs to no bitmap object"}};
         }},
        {"ObjectWithoutData", Stage::Walk,
         [] {
             Wpg2Builder builder;
             // The object announces one record, and a 0x25 record takes that place instead of the
             // data. The refusal names the object, so its offset is saved before the next record
             // is added.
             builder.header().start().bitmapObject(1);
             const size_t object = builder.lastOffset();
             return Result{builder.record(0x25, {0, 0, 0, 0}).end().bytes(),
                           {offset(object), "no bitmap data record"}};
         }},
        {"UnknownDepthCode", Stage::Picture,
         [] {
             Wpg2Builder builder;
             // From here on the walk succeeds and the picture alone is refused, so a bad bitmap
             // does not hide the rest of the file.
             objectAndData(builder.header().start(), 1, 1, 5, 0, {0});
             const Marks marks = endAfter(builder);
             return Result{builder.bytes(), {"depth code 5", offset(marks.data + 4)}};
         }},
        {"UnknownCompression", Stage::Picture,
         [] {
             Wpg2Builder builder;
             objectAndData(builder.header().start(), 1, 1, 4, 2, {0});
             const Marks marks = endAfter(builder);
             return Result{builder.bytes(), {"compression 2", offset(marks.data + 5)}};
         }},
        {"CompressedTwentyFourBits", Stage::Picture,
         [] {
             Wpg2Builder builder;
             // Depth code 8 and compression 1 are each accepted on their own; it is the pair that
             // is refused, and the offset points at the compression byte.
             objectAndData(builder.header().start(), 1, 1, 8, 1, {2, 1, 2, 3});
             const Marks marks = endAfter(builder);
             return Result{builder.bytes(), {"24-bit", offset(marks.data + 5), "unknown"}};
         }},
        {"UnknownObjectFlags", Stage::Picture,
         [] {
             Wpg2Builder builder;
             builder.header().start().record(0x1B, {0x01, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                                             1);
             // Saved before the bitmap data is added. The flags are the first two bytes of the
             // object's payload, so no amount is added to this offset.
             const size_t object = builder.lastDataOffset();
             return Result{builder.bitmapData(1, 1, 4, 0, {0}).end().bytes(),
                           {"flags 0x0001", offset(object), "no known meaning"}};
         }},
        {"DoublePrecisionPaletteForAnIndexedPicture", Stage::Picture,
         [] {
             Wpg2Builder builder;
             // The palette record does not stop the walk. The refusal falls on the 8-bit picture
             // that would take its colours from it, and it names the palette's offset and not the
             // bitmap's.
             builder.header().start().record(0x0D, {0, 0, 0, 0});
             const size_t palette = builder.lastOffset();
             objectAndData(builder, 1, 1, 4, 0, {0});
             builder.end();
             return Result{builder.bytes(), {"double-precision palette", offset(palette)}};
         }},
        {"NoPixels", Stage::Picture,
         [] {
             Wpg2Builder builder;
             objectAndData(builder.header().start(), 0, 3, 4, 0, {});
             builder.end();
             return Result{builder.bytes(), {"0 x 3"}};
         }},
        {"UncompressedRowsCutShort", Stage::Picture,
         [] {
             Wpg2Builder builder;
             // Three four-bit pixels take 12 bits, so 2 bytes a row and 4 for both rows, while 3
             // are stored. The offset is where the pixel bytes begin.
             objectAndData(builder.header().start(), 3, 2, 3, 0, {1, 2, 3});
             const Marks marks = endAfter(builder);
             return Result{builder.bytes(),
                           {"3 bytes", "2 rows of 2 bytes take 4", offset(marks.data + 6)}};
         }},
        {"UncompressedRowsTwoLongerWithoutThePrefixMark", Stage::Picture,
         [] {
             Wpg2Builder builder;
             // One 24-bit pixel takes 3 bytes. Five would fit a prefixed picture, but the first
             // byte is 0x7C and not 0x7D, so the two extra bytes must not be skipped.
             objectAndData(builder.header().start(), 1, 1, 8, 0, {0x7C, 1, 1, 2, 3});
             builder.end();
             return Result{builder.bytes(), {"5 bytes", "take 3"}};
         }},
        {"UnknownRunLengthCode", Stage::Decode,
         [] {
             Wpg2Builder builder;
             // Code 0x01 copies two bytes and takes the data up to 6 + 3 = 9, where the unknown
             // code stands. The picture still lacks 14 bytes, so the decoder has to read it.
             objectAndData(builder.header().start(), 8, 2, 4, 1, {0x01, 7, 7, 0x80, 3});
             const Marks marks = endAfter(builder);
             return Result{builder.bytes(),
                           {"code 0x80", offset(marks.data + 9), "no known meaning"}};
         }},
        {"LiteralPastTheData", Stage::Decode,
         [] {
             Wpg2Builder builder;
             // Code 0x03 calls for four literal bytes and two follow. The row has room for eight,
             // so it is the input that runs out and not the picture.
             objectAndData(builder.header().start(), 8, 1, 4, 1, {0x03, 1, 2});
             const Marks marks = endAfter(builder);
             return Result{
                 builder.bytes(),
                 {"code 0x03", offset(marks.data + 6), "past the end of the bitmap data"}};
         }},
        {"ZeroRunPastThePicture", Stage::Decode,
         [] {
             Wpg2Builder builder;
             // Eight four-bit pixels take 4 bytes. The literal fills two, and 0x7F with a count of
             // 2 asks for three zero bytes where two are left.
             objectAndData(builder.header().start(), 8, 1, 3, 1, {0x01, 1, 2, 0x7F, 2});
             const Marks marks = endAfter(builder);
             return Result{builder.bytes(),
                           {"code 0x7F", offset(marks.data + 9),
                            "past the end of the picture (2 bytes left)"}};
         }},
        {"RowRepeatPastThePicture", Stage::Decode,
         [] {
             Wpg2Builder builder;
             // The literal fills the first of two rows, and the repeat code then asks for more
             // than the one row that is left.
             objectAndData(builder.header().start(), 2, 2, 4, 1, {0x01, 1, 2, 0xFE, 2});
             const Marks marks = endAfter(builder);
             return Result{builder.bytes(), {"code 0xFE", offset(marks.data + 9), "1 rows left"}};
         }},
        {"RowRepeatInsideARow", Stage::Decode,
         [] {
             Wpg2Builder builder;
             // One literal byte leaves the output 1 byte into a three-byte row. A row repeat
             // copies whole rows, so it may start only at a row boundary.
             objectAndData(builder.header().start(), 3, 2, 4, 1, {0x00, 1, 0xFE, 1});
             const Marks marks = endAfter(builder);
             return Result{builder.bytes(),
                           {"code 0xFE", offset(marks.data + 8), "1 bytes into a row"}};
         }},
        {"RowRepeatBeforeTheFirstRow", Stage::Decode,
         [] {
             Wpg2Builder builder;
             // The output stands at a row boundary here, but there is no earlier row to copy.
             objectAndData(builder.header().start(), 3, 2, 4, 1, {0xFE, 1});
             builder.end();
             return Result{builder.bytes(), {"before the first row"}};
         }},
        {"CodeCutShort", Stage::Decode,
         [] {
             Wpg2Builder builder;
             objectAndData(builder.header().start(), 3, 1, 4, 1, {0x7F});
             const Marks marks = endAfter(builder);
             return Result{builder.bytes(), {"code 0x7F", offset(marks.data + 6), "cut short"}};
         }},
        {"RunLengthDataEndsEarly", Stage::Decode,
         [] {
             Wpg2Builder builder;
             // The run gives 4 + 1 = 5 zero bytes of the 8 needed, and the data ends at 6 + 2 = 8
             // past the start of the payload.
             objectAndData(builder.header().start(), 4, 2, 4, 1, {0x7F, 4});
             const Marks marks = endAfter(builder);
             return Result{builder.bytes(),
                           {"ends", offset(marks.data + 8), "after 5 of", "8 bytes"}};
         }},
        {"PictureTooLargeForTheLimit", Stage::Decode,
         [] {
             Wpg2Builder builder;
             // 65535 * 65535 is 4294836225, which still fits in 32 bits, so it is the size limit
             // that refuses it and not an overflow. The listing accepts the picture, since the
             // limit applies at the decode.
             objectAndData(builder.header().start(), 65535, 65535, 4, 1, {0x7F, 0});
             builder.end();
             return Result{builder.bytes(), {"65535 x 65535", "4294836225 bytes"}};
         }},
    };
}

class Wpg2BadInput : public ::testing::TestWithParam<BadCase> {};

TEST_P(Wpg2BadInput, IsRefusedOnceWithItsValueAndOffset) {
    const auto [file, words] = GetParam().build();
    const wpg::wpg2::Listing listing = listPictures(file);
    std::string reason;
    switch (GetParam().stage) {
    case Stage::Header:
        EXPECT_TRUE(listing.pictures.empty());
        // A header that was refused leaves the first record's offset at 0, so a caller cannot
        // mistake it for a place to read from.
        EXPECT_EQ(listing.header.firstRecord, 0u);
        reason = listing.refusal;
        break;
    case Stage::Walk:
        ASSERT_FALSE(listing.complete());
        reason = listing.refusal;
        break;
    case Stage::Picture:
        ASSERT_TRUE(listing.complete()) << listing.refusal;
        ASSERT_EQ(listing.pictures.size(), 1u);
        reason = listing.pictures[0].refusal;
        // Decoding such a picture must repeat the listing's reason word for word and not find a
        // second one of its own.
        EXPECT_EQ(decodePicture(file, 1).refusal, reason);
        break;
    case Stage::Decode: {
        ASSERT_TRUE(listing.complete()) << listing.refusal;
        ASSERT_EQ(listing.pictures.size(), 1u);
        // The listing does not run the codes, so it still calls the picture decodable. The fault
        // appears in the decode, which must then return no pixels, not even those written before
        // it.
        EXPECT_TRUE(listing.pictures[0].decodable()) << listing.pictures[0].refusal;
        const wpg::wpg2::Decoding decoding = decodePicture(file, 1);
        EXPECT_TRUE(decoding.picture.pixels.empty());
        reason = decoding.refusal;
        break;
    }
    }
    // Stops with one clear failure when nothing was refused, before the loop reports each missing
    // word.
    ASSERT_FALSE(reason.empty());
    for (const std::string &word : words)
        EXPECT_THAT(reason, HasSubstr(word));
}

INSTANTIATE_TEST_SUITE_P(EveryRefusal, Wpg2BadInput, ::testing::ValuesIn(badCases()),
                         [](const ::testing::TestParamInfo<BadCase> &param) {
                             return std::string(param.param.name);
                         });

// A break in the walk must not discard what was read before it. The bitmap comes first and is
// whole, then a record claims 1000 bytes and holds 2: the listing carries a refusal and a usable
// picture together.
TEST(Wpg2Reader, PicturesBeforeABreakStayListed) {
    Wpg2Builder builder;
    objectAndData(builder.header().start(), 2, 1, 4, 0, {1, 2});
    builder.recordWithLength(0x0C, 1000, {0, 0});
    const wpg::wpg2::Listing listing = listPictures(builder.bytes());
    EXPECT_THAT(listing.refusal, HasSubstr("length 1000"));
    ASSERT_EQ(listing.pictures.size(), 1u);
    EXPECT_TRUE(decodePicture(builder.bytes(), listing.pictures[0]).ok());
}

// A decode into a block of exactly the picture's bytes (the sanitizer build
// catches a byte written past it).
TEST(Wpg2Reader, DecodesIntoABlockOfExactlyThePicturesBytes) {
    // A row of 21 four-bit pixels takes 84 bits, so 11 bytes, the size passed to splitRows below.
    // Nine rows make 99 bytes in all.
    const Bytes packed = wpgtest::packRows(samplePixels(21, 9, 4), 21, 4);
    Wpg2Builder builder;
    objectAndData(builder.header().start(), 21, 9, 3, 1,
                  wpgtest::runLengthRows(wpgtest::splitRows(packed, 11)))
        .end();
    const Bytes file = builder.bytes();
    const wpg::wpg2::Listing listing = listPictures(file);
    ASSERT_EQ(listing.pictures.size(), 1u);
    wpg::wpg2::PixelLayout layout;
    // layoutOf returns an empty string on success. SIZE_MAX as the limit means that size alone
    // refuses nothing here. The block below takes its size from this layout, so a failure must
    // stop the test.
    ASSERT_EQ(wpg::wpg2::layoutOf(listing.pictures[0], SIZE_MAX, layout), "");
    // The block has no spare room after the last pixel, unlike a vector that may hold extra
    // capacity, so a write one byte too far leaves the allocation.
    auto block = std::make_unique<uint8_t[]>(layout.totalBytes);
    ASSERT_EQ(wpg::wpg2::decodePixels(file, listing.pictures[0], layout,
                                      {block.get(), layout.totalBytes}),
              "");
    EXPECT_EQ(Bytes(block.get(), block.get() + layout.totalBytes), packed);
}

} // namespace
