// The memory API through its C entry points: files built byte by byte (an
// oracle independent of the filter), the filter's saver into memory against
// the same saver writing a file, exact-size blocks, refusals and threads.
#include "scratch_directory.hpp"
#include "wp_document_builder.hpp"
#include "wpg_builder.hpp"
#include "wpg_documents.hpp"
#include "wpg_host.hpp"
#include "wpg_memory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

// Drives the WPG memory API the way a C caller would, and checks results against bytes the tests
// lay out themselves. Most tests build a file in memory, open it into a handle that a smart
// pointer closes, then list, load or extract pictures by a number that starts at 1. Blocks handed
// out by a save, an extract or a join are copied into a vector and released with wpgmFree, often
// to be opened again as a round trip. Refusal tests compare the status and the reason text, and
// check that output pointers come back null.
extern "C" int memoryHeaderCompilesAsC(void);

namespace {

using wpgtest::Bytes;
using wpgtest::Rgb;
using wpgtest::WpgBuilder;

struct Closer {
    void operator()(WpgmFile *file) const { wpgmClose(file); }
};
using FilePtr = std::unique_ptr<WpgmFile, Closer>;

// Opens the bytes and checks the outcome on the way: the returned status must be the expected one
// and must agree with the status inside the error record. After a refusal the returned pointer is
// null, which is what the refusal tests compare. The caller keeps the bytes alive for as long as
// it uses the handle.
FilePtr openBytes(const Bytes &bytes, int32_t expected = WPGM_OK, std::string *reason = nullptr) {
    WpgmFile *file = nullptr;
    WpgmError error{};
    const int32_t status = wpgmOpen(bytes.data(), bytes.size(), &file, &error);
    EXPECT_EQ(status, expected) << error.reason;
    EXPECT_EQ(error.status, status);
    // The reason is copied into a string because the error record is local and ends with this
    // call.
    if (reason != nullptr) *reason = error.reason;
    return FilePtr(file);
}

// Three pictures: 8 bits under a grey colormap, 4 bits after a colormap that
// changes two entries, then 1 bit in the second record form.
struct ThreePictures {
    // Entry i is (i, i, i), so a colour that a later colormap leaves alone can be recognised by
    // its index.
    std::vector<Rgb> grey;
    // One byte a pixel, so packed and unpacked rows are the same bytes.
    Bytes eight{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}; // 4 x 3
    // Three 4-bit pixels take 12 bits, so each row is two bytes and the low half of the second is
    // fill: 0x12 0x30 holds 1, 2, 3 and 0xF1 0x00 holds 15, 1, 0.
    Bytes four{0x12, 0x30, 0xF1, 0x00};                // 3 x 2, packed
    // Four 1-bit pixels sit in the high half of each byte, leftmost in the top bit: 0xA0 is 1, 0,
    // 1, 0.
    Bytes one{0xA0, 0x50, 0xF0};                       // 4 x 3, packed
    Bytes bytes;

    // Builds the expected rows and the file together, so that the tests can compare a load with a
    // member instead of decoding anything.
    ThreePictures() {
        for (int i = 0; i < 256; ++i)
            grey.push_back({uint8_t(i), uint8_t(i), uint8_t(i)});
        // Record order matters here, since a bitmap takes the colours set by the colormaps before
        // it. The second colormap starts at entry 1 and has two entries, so it replaces entries 1
        // and 2 and leaves 0 and 3 onwards grey.
        bytes =
            WpgBuilder()
                .header()
                .start(4, 3)
                .colormap(0, grey, wpgtest::LengthForm::Word)
                .bitmap(4, 3, 8, wpgtest::literalRows({{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 11}}),
                        300, 150)
                .colormap(1, {{10, 20, 30}, {40, 50, 60}})
                .bitmap(3, 2, 4, wpgtest::literalRows({{0x12, 0x30}, {0xF1, 0x00}}))
                .bitmap2(4, 3, 1, wpgtest::literalRows({{0xA0}, {0x50}, {0xF0}}))
                .end()
                .bytes();
    }
};

// Walks the three pictures in file order and checks that each one reports the colours valid at its
// place in the file, not those at the end.
TEST(MemoryApi, ListsEveryPictureWithTheColoursInEffect) {
    const ThreePictures fixture;
    const FilePtr file = openBytes(fixture.bytes);
    ASSERT_EQ(wpgmPictureCount(file.get()), 3);
    EXPECT_EQ(wpgmIsDocument(file.get()), 0);
    WpgmPicture picture{};
    ASSERT_EQ(wpgmPicture(file.get(), 1, &picture, nullptr), WPGM_OK);
    EXPECT_EQ(picture.recordType, REC_BITMAP);
    EXPECT_EQ(picture.width, 4);
    EXPECT_EQ(picture.bitsPerPixel, 8);
    EXPECT_EQ(picture.xResolution, 300u);
    EXPECT_EQ(picture.yResolution, 150u);
    EXPECT_EQ(picture.colorCount, 256);
    // The colours of the second picture mix both colormaps: entry 0 is still grey 0, entry 1 has
    // red 10, entry 2 has blue 60, and entry 3 is grey 3 from the first colormap.
    ASSERT_EQ(wpgmPicture(file.get(), 2, &picture, nullptr), WPGM_OK);
    EXPECT_EQ(picture.bitsPerPixel, 4);
    EXPECT_EQ(picture.colors[0][0], 0);
    EXPECT_EQ(picture.colors[1][0], 10);
    EXPECT_EQ(picture.colors[2][2], 60);
    EXPECT_EQ(picture.colors[3][1], 3);
    ASSERT_EQ(wpgmPicture(file.get(), 3, &picture, nullptr), WPGM_OK);
    EXPECT_EQ(picture.recordType, REC_BITMAP2);
    WpgmError error{};
    // Numbers run from 1 to the count, so 4 and 0 are both outside. The message gives the number
    // asked for and the count.
    EXPECT_EQ(wpgmPicture(file.get(), 4, &picture, &error), WPGM_BAD_ARGUMENT);
    EXPECT_STREQ(error.reason, "no picture 4 (the file holds 3)");
    EXPECT_EQ(wpgmPicture(file.get(), 0, &picture, nullptr), WPGM_BAD_ARGUMENT);
}

// One picture of ThreePictures in one row layout, with the size and depth the load must report.
struct LoadCase {
    int32_t picture;
    int32_t layout;
    int32_t width, height, bitsPerPixel;
    Bytes pixels; // expected, rows without fill
};

// Carries no state of its own; each test builds the file afresh, so one case cannot affect
// another.
class MemoryLoad : public ::testing::TestWithParam<LoadCase> {};

// Into a block of exactly the bytes needed (the sanitizer build catches a
// byte written past it), then into one byte less.
TEST_P(MemoryLoad, FillsAnExactBlockAndRefusesOneByteLess) {
    const LoadCase &c = GetParam();
    const ThreePictures fixture;
    const FilePtr file = openBytes(fixture.bytes);
    // The row length comes from the API and is checked against the hand-written pixels before
    // anything is loaded. For picture 2, a packed row is 2 bytes and two rows make 4; unpacked, a
    // row is 3 bytes and two rows make 6.
    const size_t row = wpgmRowBytes(c.width, c.bitsPerPixel, c.layout);
    ASSERT_EQ(row * static_cast<size_t>(c.height), c.pixels.size());
    auto exact = std::make_unique<uint8_t[]>(c.pixels.size());
    WpgmImage image{};
    WpgmError error{};
    ASSERT_EQ(wpgmLoad(file.get(), c.picture, c.layout, exact.get(), row, c.pixels.size(), &image,
                       &error),
              WPGM_OK)
        << error.reason;
    EXPECT_EQ(Bytes(exact.get(), exact.get() + c.pixels.size()), c.pixels);
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    EXPECT_EQ(image.bitsPerPixel, c.bitsPerPixel);

    // The block is the same but its stated size is one byte short, so the refusal has to come from
    // the size argument.
    EXPECT_EQ(wpgmLoad(file.get(), c.picture, c.layout, exact.get(), row, c.pixels.size() - 1,
                       nullptr, &error),
              WPGM_BUFFER_TOO_SMALL);
    // Now the size is right and the stride is one byte short of a row. Rows would overlap, and the
    // status is the same as for a short block.
    EXPECT_EQ(wpgmLoad(file.get(), c.picture, c.layout, exact.get(), row - 1, c.pixels.size(),
                       nullptr, &error),
              WPGM_BUFFER_TOO_SMALL);
}

// Rows of their own, each exactly a row long, and a stride wider than a row.
TEST_P(MemoryLoad, FillsSeparateRowsAndWideStrides) {
    const LoadCase &c = GetParam();
    const ThreePictures fixture;
    const FilePtr file = openBytes(fixture.bytes);
    const size_t row = wpgmRowBytes(c.width, c.bitsPerPixel, c.layout);
    std::vector<std::unique_ptr<uint8_t[]>> rows;
    std::vector<uint8_t *> pointers;
    // Each row is an allocation of its own, so a write past the end of one row cannot land
    // unnoticed in the next.
    for (int32_t y = 0; y < c.height; ++y) {
        rows.push_back(std::make_unique<uint8_t[]>(row));
        pointers.push_back(rows.back().get());
    }
    ASSERT_EQ(wpgmLoadRows(file.get(), c.picture, c.layout, pointers.data(), c.height, row, nullptr,
                           nullptr),
              WPGM_OK);
    Bytes joined;
    // The rows are put end to end so they can be compared with the same expected pixels as a
    // single block.
    for (const auto &one : rows)
        joined.insert(joined.end(), one.get(), one.get() + row);
    EXPECT_EQ(joined, c.pixels);
    // One row pointer fewer than the picture has rows is refused; the call does not settle for the
    // rows that would fit.
    EXPECT_EQ(wpgmLoadRows(file.get(), c.picture, c.layout, pointers.data(), c.height - 1, row,
                           nullptr, nullptr),
              WPGM_BUFFER_TOO_SMALL);

    const size_t stride = row + 3;
    // The last row needs no fill after it, so the smallest block is the stride times all rows but
    // one, plus one row. Picture 2 packed has rows of 2 bytes and a stride of 5, which gives 5 + 2
    // = 7 bytes. The 0xEE filling shows whether the gaps are written to.
    Bytes wide(stride * static_cast<size_t>(c.height - 1) + row, 0xEE);
    ASSERT_EQ(wpgmLoad(file.get(), c.picture, c.layout, wide.data(), stride, wide.size(), nullptr,
                       nullptr),
              WPGM_OK);
    for (int32_t y = 0; y < c.height; ++y) {
        const auto at = wide.begin() + static_cast<long>(stride) * y;
        EXPECT_EQ(Bytes(at, at + static_cast<long>(row)),
                  Bytes(c.pixels.begin() + static_cast<long>(row) * y,
                        c.pixels.begin() + static_cast<long>(row) * (y + 1)));
        // The last row ends the block, so there is no fill byte to look at after it and reading
        // one would run past the vector.
        if (y + 1 < c.height) {
            EXPECT_EQ(at[static_cast<long>(row)], 0xEE) << "fill was touched";
        }
    }
}

// Each picture appears in both layouts. At 8 bits the two are equal; at 4 and 1 bits the packed
// bytes spread out to one byte a pixel, so 0xF1 0x00 becomes 15, 1, 0 without the fill.
INSTANTIATE_TEST_SUITE_P(
    EveryDepthAndLayout, MemoryLoad,
    ::testing::Values(
        LoadCase{1, WPGM_ROWS_PACKED, 4, 3, 8, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        LoadCase{1, WPGM_ROWS_UNPACKED, 4, 3, 8, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        LoadCase{2, WPGM_ROWS_PACKED, 3, 2, 4, {0x12, 0x30, 0xF1, 0x00}},
        LoadCase{2, WPGM_ROWS_UNPACKED, 3, 2, 4, {1, 2, 3, 15, 1, 0}},
        LoadCase{3, WPGM_ROWS_PACKED, 4, 3, 1, {0xA0, 0x50, 0xF0}},
        LoadCase{3, WPGM_ROWS_UNPACKED, 4, 3, 1, {1, 0, 1, 0, 0, 1, 0, 1, 1, 1, 1, 1}}));

// A file that must not open. The name becomes part of the test's name, so it has to be unique and
// made of letters and digits.
struct RefusalCase {
    const char *name;
    Bytes bytes;
    int32_t status;
    const char *reason;
};

// An empty fixture that only ties the cases to the test below.
class MemoryRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(MemoryRefusal, GivesTheStatusAndTheReasonWpgtoolPrints) {
    const RefusalCase &c = GetParam();
    std::string reason;
    // The status is checked inside openBytes, so what remains here is the null handle and the
    // exact wording.
    const FilePtr file = openBytes(c.bytes, c.status, &reason);
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(reason, c.reason);
}

// Every case but the vector one fails on the start of the file. The empty vector may hand over a
// null data pointer with size 0, and that must still count as an empty file, not as a bad
// argument. The version 3 file differs from an accepted one in its version, and the vector file is
// well formed but has no bitmap record.
INSTANTIATE_TEST_SUITE_P(
    Files, MemoryRefusal,
    ::testing::Values(
        RefusalCase{"Empty", {}, WPGM_NOT_WPG, "empty file"},
        RefusalCase{"NotWpg", {'G', 'I', 'F', '8', '9', 'a', 0, 0}, WPGM_NOT_WPG, "not a WPG file"},
        RefusalCase{"Version3", WpgBuilder().header(3).end().bytes(), WPGM_UNSUPPORTED,
                    "WPG version 3 file: not supported"},
        RefusalCase{"VectorOnly",
                    WpgBuilder().header().start(1, 1).record(0x01, Bytes(8)).end().bytes(),
                    WPGM_UNSUPPORTED, "no bitmap in this file (vector graphics only)"}),
    [](const auto &param) { return std::string(param.param.name); });

// A bitmap of a depth the loader refuses is listed, as wpgtool info lists
// it; its load gives the reason wpgtool prints.
TEST(MemoryApi, ABitmapOfAnotherDepthIsListedAndItsLoadRefused) {
    const Bytes bytes = WpgBuilder().header().bitmap(1, 1, 24, {3, 0, 0, 0}).end().bytes();
    const FilePtr file = openBytes(bytes);
    ASSERT_EQ(wpgmPictureCount(file.get()), 1);
    WpgmPicture picture{};
    ASSERT_EQ(wpgmPicture(file.get(), 1, &picture, nullptr), WPGM_OK);
    EXPECT_EQ(picture.bitsPerPixel, 24);
    // Three bytes are just enough for one pixel of 24 bits, so the refusal below is about the
    // depth and not about the buffer.
    Bytes pixels(3);
    WpgmError error{};
    EXPECT_EQ(wpgmLoad(file.get(), 1, WPGM_ROWS_UNPACKED, pixels.data(), 3, 3, nullptr, &error),
              WPGM_UNSUPPORTED);
    EXPECT_STREQ(error.reason, "bitmap of 24 bits per pixel: only 1, 4 and 8 are supported");
}

TEST(MemoryApi, ADamagedPictureFailsItsLoadWithTheReasonAndNoImage) {
    // The bitmap claims three rows of four pixels but codes only one. The records themselves can
    // still be walked, so the file opens, and the fault shows up when the rows are decoded.
    const Bytes bytes =
        WpgBuilder().header().bitmap(4, 3, 8, wpgtest::literalRows({{1, 2, 3, 4}})).bytes();
    const FilePtr file = openBytes(bytes);
    Bytes pixels(12);
    WpgmError error{};
    EXPECT_EQ(wpgmLoad(file.get(), 1, WPGM_ROWS_PACKED, pixels.data(), 4, 12, nullptr, &error),
              WPGM_DAMAGED);
    EXPECT_NE(std::string(error.reason).find("damaged or truncated"), std::string::npos)
        << error.reason;
    // The error record carries the filter's own status beside the API's, so a caller can see which
    // stage failed.
    EXPECT_EQ(error.filterStatus, STATUS_DECODE_FAILED);
}

// The saver writes into memory exactly what it writes into a file: the
// sink takes its writes, the seek back and the length filled in last.
TEST(MemoryApi, SavesIntoMemoryTheBytesTheSaverWritesToAFile) {
    ScratchDirectory scratch;
    for (const int32_t depth : {1, 4, 8}) {
        // The width is 70000 / 251 = 278, so with 251 rows the picture has close to 70000 pixels.
        wpghost::Image image(70000 / 251, 251, depth); // rows of several output blocks
        for (int32_t y = 0; y < image.height; ++y)
            for (int32_t x = 0; x < image.width; ++x)
                image.setPixel(x, y, static_cast<unsigned>((x / 3 + y * y) % (1 << depth)));
        // At 1 bit the palette stays empty and the header below gets a colour count of 0. The
        // other depths get a full palette of 16 or 256 entries, with red, green and blue differing
        // so that swapped channels would show.
        if (depth != 1)
            for (int i = 0; i < (1 << depth); ++i)
                image.palette.push_back({uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)});
        image.xResolution = 123;
        const std::string path = scratch.file("d" + std::to_string(depth) + ".wpg");
        // Writes the reference file through the path-based saver; the memory save below must match
        // it byte for byte.
        wpghost::Filter::open().save(image, path, depth);

        // Describes the same image again in the API's own record, since the C interface takes a
        // fixed colour table and not the host's image type.
        WpgmImage header{};
        header.width = image.width;
        header.height = image.height;
        header.bitsPerPixel = depth;
        header.colorCount = static_cast<int32_t>(image.palette.size());
        for (size_t i = 0; i < image.palette.size(); ++i) {
            header.colors[i][0] = image.palette[i].red;
            header.colors[i][1] = image.palette[i].green;
            header.colors[i][2] = image.palette[i].blue;
        }
        header.xResolution = 123;
        // The image's vertical resolution was never set above, so this value has to equal the
        // image type's default for the two files to match.
        header.yResolution = 96;
        uint8_t *bytes = nullptr;
        size_t size = 0;
        WpgmError error{};
        // The image already holds packed rows, so its buffer and its row length are passed as they
        // are.
        ASSERT_EQ(wpgmSave(&header, WPGM_ROWS_PACKED, image.pixels.data(), image.rowBytes(), &bytes,
                           &size, &error),
                  WPGM_OK)
            << error.reason;
        // Copied so that the block can go back through wpgmFree at once, whatever the comparison
        // says.
        const Bytes inMemory(bytes, bytes + size);
        wpgmFree(bytes);
        EXPECT_EQ(inMemory, scratch.read("d" + std::to_string(depth) + ".wpg")) << depth;
    }
}

// A width of 5 at 4 bits is odd on purpose: the packed row ends in half a byte of fill, which must
// not turn up as a sixth pixel after loading.
TEST(MemoryApi, SavedUnpackedRowsLoadBackAsTheyWere) {
    WpgmImage header{};
    header.width = 5;
    header.height = 2;
    header.bitsPerPixel = 4;
    // The colour count is left at 0 here, which is what makes the saver supply grey levels.
    header.xResolution = header.yResolution = 72;
    const Bytes unpacked{0, 1, 2, 3, 15, 14, 13, 12, 11, 10};
    uint8_t *bytes = nullptr;
    size_t size = 0;
    ASSERT_EQ(wpgmSave(&header, WPGM_ROWS_UNPACKED, unpacked.data(), 5, &bytes, &size, nullptr),
              WPGM_OK);
    const Bytes file(bytes, bytes + size);
    wpgmFree(bytes);
    const FilePtr opened = openBytes(file);
    Bytes loaded(10);
    WpgmImage image{};
    ASSERT_EQ(wpgmLoad(opened.get(), 1, WPGM_ROWS_UNPACKED, loaded.data(), 5, 10, &image, nullptr),
              WPGM_OK);
    EXPECT_EQ(loaded, unpacked);
    EXPECT_EQ(image.xResolution, 72u);
    // With no colours given, the 16 possible values become a grey ramp, so the highest entry, 15,
    // is full white at 255.
    EXPECT_EQ(image.colorCount, 16) << "grey levels are written as a colormap";
    EXPECT_EQ(image.colors[15][0], 255);
}

// One save that must fail. Every pixel byte has the given value, so a case can make the pixels
// themselves the fault.
struct SaveRefusal {
    const char *name;
    int32_t width, height, depth, layout;
    size_t stride;
    uint8_t value;
    int32_t status;
    const char *reason;
};

// Ties the refused images to the single test that checks the output parameters.
class MemorySaveRefusal : public ::testing::TestWithParam<SaveRefusal> {};

TEST_P(MemorySaveRefusal, HandsOutNothing) {
    const SaveRefusal &c = GetParam();
    WpgmImage header{};
    header.width = c.width;
    header.height = c.height;
    header.bitsPerPixel = c.depth;
    // The buffer is 4096 bytes, far less than the 65536 claimed by the too-wide case, so that case
    // must be refused before its row is read.
    const Bytes pixels(4096, c.value);
    // Both outputs start with values that are not empty: a pointer that is not null and a size of
    // 99. They can only end as null and 0 if the failing save resets them, which lets a caller
    // free the pointer without looking at the status.
    uint8_t *bytes = reinterpret_cast<uint8_t *>(&header);
    size_t size = 99;
    WpgmError error{};
    EXPECT_EQ(wpgmSave(&header, c.layout, pixels.data(), c.stride, &bytes, &size, &error),
              c.status);
    EXPECT_STREQ(error.reason, c.reason);
    EXPECT_EQ(bytes, nullptr);
    EXPECT_EQ(size, 0u);
}

// The numbers sit just past a limit: 16 is the first value too large for 4 bits, 9 pixels at 1 bit
// need 2 bytes where the stride gives 1, and 65536 is one more than the largest width. Layout 7 is
// neither packed nor unpacked.
INSTANTIATE_TEST_SUITE_P(
    Images, MemorySaveRefusal,
    ::testing::Values(
        SaveRefusal{"Depth2", 4, 4, 2, WPGM_ROWS_PACKED, 4, 0, WPGM_BAD_ARGUMENT,
                    "an image of 2 bits per pixel cannot be saved (1, 4 or 8)"},
        SaveRefusal{"ValueTooWide", 4, 4, 4, WPGM_ROWS_UNPACKED, 4, 16, WPGM_BAD_ARGUMENT,
                    "pixel value 16 does not fit 4 bits per pixel"},
        SaveRefusal{"ShortStride", 9, 1, 1, WPGM_ROWS_PACKED, 1, 0, WPGM_BAD_ARGUMENT,
                    "a stride of 1 bytes is shorter than a row of 2"},
        SaveRefusal{"TooWide", 65536, 1, 8, WPGM_ROWS_PACKED, 65536, 0, WPGM_TOO_LARGE,
                    "a WPG file holds at most 65535 x 65535 pixels, not 65536 x 1"},
        SaveRefusal{"Layout", 1, 1, 8, 7, 1, 0, WPGM_BAD_ARGUMENT, "unknown row layout 7"}),
    [](const auto &param) { return std::string(param.param.name); });

// The colours in effect must travel with the picture. Picture 2 depends on two colormaps that come
// earlier in the file, so copying its bitmap record alone would lose them.
TEST(MemoryApi, ExtractGivesEachPictureAsAFileOfItsOwn) {
    const ThreePictures fixture;
    const FilePtr file = openBytes(fixture.bytes);
    for (int32_t index = 1; index <= 3; ++index) {
        uint8_t *bytes = nullptr;
        size_t size = 0;
        ASSERT_EQ(wpgmExtract(file.get(), index, &bytes, &size, nullptr), WPGM_OK);
        const Bytes alone(bytes, bytes + size);
        wpgmFree(bytes);
        // The extracted file must be closed by an end record, which is the record type followed by
        // a length of 0.
        EXPECT_EQ(Bytes(alone.end() - 2, alone.end()), (Bytes{REC_END, 0}));
        const FilePtr reopened = openBytes(alone);
        ASSERT_EQ(wpgmPictureCount(reopened.get()), 1) << index;
        WpgmPicture want{}, got{};
        wpgmPicture(file.get(), index, &want, nullptr);
        wpgmPicture(reopened.get(), 1, &got, nullptr);
        EXPECT_EQ(got.width, want.width);
        EXPECT_EQ(got.bitsPerPixel, want.bitsPerPixel);
        EXPECT_EQ(got.colorCount, want.colorCount);
        // Compares the whole colour table and not just the counted entries, so unused entries must
        // agree too.
        EXPECT_EQ(std::memcmp(got.colors, want.colors, sizeof want.colors), 0) << index;
    }
}

// Passes null for inputs, outputs and handles in turn. Functions that return a status answer with
// a bad argument, and the others have a harmless result.
TEST(MemoryApi, NullArgumentsAreRefusedNotFollowed) {
    WpgmError error{};
    EXPECT_EQ(wpgmOpen(nullptr, 5, nullptr, &error), WPGM_BAD_ARGUMENT);
    // The handle starts as a non-null address, so the null check after the call proves that a
    // refused open clears it.
    WpgmFile *file = reinterpret_cast<WpgmFile *>(&error);
    EXPECT_EQ(wpgmOpen(nullptr, 5, &file, &error), WPGM_BAD_ARGUMENT);
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(wpgmPictureCount(nullptr), 0);
    EXPECT_EQ(wpgmLoad(nullptr, 1, WPGM_ROWS_PACKED, nullptr, 0, 0, nullptr, &error),
              WPGM_BAD_ARGUMENT);
    EXPECT_EQ(wpgmSave(nullptr, WPGM_ROWS_PACKED, nullptr, 0, nullptr, nullptr, &error),
              WPGM_BAD_ARGUMENT);
    // Closing or freeing null does nothing, so cleanup code can run after a failed call without a
    // test of its own.
    wpgmClose(nullptr);
    wpgmFree(nullptr);
    EXPECT_STREQ(wpgmStatusName(WPGM_DAMAGED), "WPGM_DAMAGED");
}

// A stream's records without the file header: what a document holds.
Bytes withoutHeader(const Bytes &file) {
    // The header is 16 bytes long, and the input must have at least that many.
    return Bytes(file.begin() + 16, file.end());
}

// Picture numbers run on through the whole document, while each picture also tells which stream it
// came from. The three streams give 1, 1 and 3 pictures, five in all.
TEST(MemoryApi, ADocumentListsTheBitmapsOfEveryStreamAndLoadsThem) {
    const Bytes vector = WpgBuilder().header().start(1, 1).record(0x01, Bytes(8)).end().bytes();
    const Bytes first = WpgBuilder()
                            .header()
                            .colormap(0, {{1, 2, 3}, {4, 5, 6}})
                            .bitmap(2, 2, 8, wpgtest::literalRows({{0, 1}, {1, 0}}))
                            .end()
                            .bytes();
    const ThreePictures three;
    // The first packet is not a picture stream and must not shift the numbering: the first stream
    // added is still stream 1.
    const wpgtest::BuiltDocument document = wpgtest::WpDocumentBuilder()
                                                .packet(0x01, Bytes(20, 7))
                                                .stream(withoutHeader(first))
                                                .stream(withoutHeader(vector))
                                                .stream(withoutHeader(three.bytes))
                                                .build();
    const FilePtr file = openBytes(document.bytes);
    EXPECT_EQ(wpgmIsDocument(file.get()), 1);
    // As wpgtool info lists them: the vector stream is a picture too, with
    // no bitmap record.
    ASSERT_EQ(wpgmPictureCount(file.get()), 5);
    // Expected values by picture number less one. The record type 0 marks the vector stream, and
    // the three bitmaps of the last stream share stream number 3.
    const int32_t streams[] = {1, 2, 3, 3, 3};
    const int32_t recordTypes[] = {0x0B, 0, 0x0B, 0x0B, 0x14};
    for (int32_t index = 1; index <= 5; ++index) {
        WpgmPicture picture{};
        ASSERT_EQ(wpgmPicture(file.get(), index, &picture, nullptr), WPGM_OK);
        EXPECT_EQ(picture.index, index);
        EXPECT_EQ(picture.stream, streams[index - 1]) << index;
        EXPECT_EQ(picture.recordType, recordTypes[index - 1]) << index;
    }
    WpgmError error{};
    Bytes none(4);
    // A vector picture has a number like the others, but loading it is refused with a reason that
    // names it.
    EXPECT_EQ(wpgmLoad(file.get(), 2, WPGM_ROWS_PACKED, none.data(), 2, 4, nullptr, &error),
              WPGM_UNSUPPORTED);
    EXPECT_STREQ(error.reason, "picture 2: vector graphics only (nothing to decode)");
    uint8_t *stream = nullptr;
    size_t streamSize = 0;
    ASSERT_EQ(wpgmExtract(file.get(), 2, &stream, &streamSize, nullptr), WPGM_OK);
    // Extracting a vector picture still works: its records are handed out unchanged behind a fresh
    // file header.
    Bytes expected = wpghost::streamHeader();
    const Bytes records = withoutHeader(vector);
    expected.insert(expected.end(), records.begin(), records.end());
    EXPECT_EQ(Bytes(stream, stream + streamSize), expected) << "the stream behind a header";
    wpgmFree(stream);
    Bytes pixels(4);
    WpgmImage image{};
    ASSERT_EQ(wpgmLoad(file.get(), 1, WPGM_ROWS_PACKED, pixels.data(), 2, 4, &image, nullptr),
              WPGM_OK);
    // Picture 1 is the 2 x 2 bitmap of the first stream, with colours from that stream's own
    // colormap: entry 1 is (4, 5, 6), so its blue is 6.
    EXPECT_EQ(pixels, (Bytes{0, 1, 1, 0}));
    EXPECT_EQ(image.colors[1][2], 6);
    Bytes four(4);
    // Picture 4 is the second bitmap of the third stream, so the load has to find its way past two
    // streams and one bitmap.
    ASSERT_EQ(wpgmLoad(file.get(), 4, WPGM_ROWS_PACKED, four.data(), 2, 4, nullptr, nullptr),
              WPGM_OK);
    EXPECT_EQ(four, three.four);

    // Each picture extracted is a WPG file of that picture alone.
    uint8_t *bytes = nullptr;
    size_t size = 0;
    // Picture 5 is the last bitmap of the third stream. In the extracted file it becomes picture
    // 1.
    ASSERT_EQ(wpgmExtract(file.get(), 5, &bytes, &size, nullptr), WPGM_OK);
    const Bytes alone(bytes, bytes + size);
    wpgmFree(bytes);
    const FilePtr reopened = openBytes(alone);
    ASSERT_EQ(wpgmPictureCount(reopened.get()), 1);
    Bytes one(3);
    ASSERT_EQ(wpgmLoad(reopened.get(), 1, WPGM_ROWS_PACKED, one.data(), 1, 3, nullptr, nullptr),
              WPGM_OK);
    EXPECT_EQ(one, three.one);
}

TEST(MemoryApi, ADocumentWithoutPicturesOrWithABrokenIndexIsRefused) {
    std::string reason;
    const Bytes vector = WpgBuilder().header().start(1, 1).record(0x01, Bytes(8)).end().bytes();
    // A document of vector graphics only opens, as wpgtool lists it: one
    // picture, with nothing to decode.
    const Bytes drawingBytes =
        wpgtest::WpDocumentBuilder().stream(withoutHeader(vector)).build().bytes;
    const FilePtr drawing = openBytes(drawingBytes);
    ASSERT_EQ(wpgmPictureCount(drawing.get()), 1);
    // This document has a packet but no stream, so unlike the drawing above there is nothing to
    // list and the open fails.
    EXPECT_EQ(openBytes(wpgtest::WpDocumentBuilder().packet(7, Bytes(9, 1)).build().bytes,
                        WPGM_UNSUPPORTED, &reason),
              nullptr);
    EXPECT_EQ(reason, "a WordPerfect document with no pictures");

    wpgtest::BuiltDocument broken =
        wpgtest::WpDocumentBuilder().stream(withoutHeader(ThreePictures().bytes)).build();
    // Overwrites a 32-bit field six bytes into the stream's index entry with a value far larger
    // than the document.
    wpgtest::putLe32(broken.bytes, broken.entries.at(0) + 6, 0x7FFFFFF0); // past the end
    EXPECT_EQ(openBytes(broken.bytes, WPGM_DAMAGED, &reason), nullptr);
    // Searching backwards from position 0 can only match at the start, so this checks the prefix
    // and leaves the rest of the message free.
    EXPECT_EQ(reason.rfind("damaged document index: ", 0), 0u) << reason;
}

// A 3 x 5 8-bit picture whose coded rows stop after `kept` rows, in a
// record whose length still claims all five.
Bytes cutAfterRows(int kept) {
    // Row y is filled with 10 + y, so a row that lands in the wrong place has the wrong value.
    std::vector<Bytes> rows;
    for (int y = 0; y < 5; ++y)
        rows.push_back(Bytes(3, static_cast<uint8_t>(10 + y)));
    Bytes coded = wpgtest::literalRows(rows);
    // All rows have the same length and are coded alike, so the division is exact and the cut
    // falls between two rows.
    const size_t perRow = coded.size() / rows.size();
    const Bytes whole = WpgBuilder().header().start(3, 5).bitmap(3, 5, 8, coded).end().bytes();
    // With all five rows kept, the file stays whole, end record included.
    if (kept == 5) return whole;
    // The end record goes with the rows: the file stops inside the bitmap.
    return Bytes(whole.begin(), whole.end() - 2 - static_cast<long>((5 - kept) * perRow));
}

// How many coded rows are left in the file, and the status and row count the partial load must
// give for it.
struct PartialCase {
    int kept;
    int32_t status;
    int32_t rows;
};

// Has no members; each case cuts its own file.
class PartialLoad : public ::testing::TestWithParam<PartialCase> {};

TEST_P(PartialLoad, GivesTheRowsDecodedBeforeTheFaultAndLeavesTheRestUntouched) {
    const PartialCase &c = GetParam();
    const Bytes bytes = cutAfterRows(c.kept); // kept while the file is open
    const FilePtr file = openBytes(bytes);
    // 0xEE is none of the row values 10 to 14, so a row that was not written can be told from a
    // decoded one.
    Bytes pixels(15, 0xEE); // exactly the picture's block
    WpgmImage image{};
    WpgmError error{};
    // Starts at -1 so that a count of 0, expected when no row is left, must have been written by
    // the call.
    int32_t rows = -1;
    EXPECT_EQ(wpgmLoadPartial(file.get(), 1, WPGM_ROWS_UNPACKED, pixels.data(), 3, pixels.size(),
                              &image, &rows, &error),
              c.status)
        << error.reason;
    EXPECT_EQ(rows, c.rows);
    for (int y = 0; y < 5; ++y) {
        // With two rows kept, rows 0 and 1 must hold 10 and 11, and rows 2 to 4 must still be
        // 0xEE.
        EXPECT_EQ(Bytes(pixels.begin() + 3 * y, pixels.begin() + 3 * y + 3),
                  Bytes(3, y < c.rows ? static_cast<uint8_t>(10 + y) : 0xEE))
            << "row " << y;
    }
    if (c.status != WPGM_OK) {
        EXPECT_NE(std::string(error.reason).find("damaged"), std::string::npos);
    }
    // The image record describes the picture as declared, so its height is 5 even when fewer rows
    // were decoded. It is not looked at when there were none.
    if (c.rows > 0) {
        EXPECT_EQ(image.height, 5);
    }
}

INSTANTIATE_TEST_SUITE_P(MemoryApi, PartialLoad,
                         ::testing::Values(PartialCase{5, WPGM_OK, 5},
                                           PartialCase{4, WPGM_DAMAGED, 4},
                                           PartialCase{2, WPGM_DAMAGED, 2},
                                           PartialCase{0, WPGM_DAMAGED, 0}));

// Two saved files become one, and the second picture must not inherit anything from the first.
// Width, depth and colours differ between the two for that reason.
TEST(MemoryApi, JoinedFilesListAndLoadEachPictureWithItsOwnColours) {
    WpgmImage first{};
    first.width = 2;
    first.height = 1;
    first.bitsPerPixel = 8;
    first.colorCount = 2;
    first.colors[1][0] = 200;
    WpgmImage second = first;
    second.width = 3;
    second.bitsPerPixel = 4;
    // The copy brought red 200 along, so it is cleared and blue is set instead. If the first
    // file's colours leaked into the second picture, red would show it.
    second.colors[1][0] = 0;
    second.colors[1][2] = 90;
    const Bytes firstRow{0, 1}, secondRow{1, 0, 1};
    uint8_t *saved[2] = {nullptr, nullptr};
    size_t sizes[2] = {0, 0};
    ASSERT_EQ(
        wpgmSave(&first, WPGM_ROWS_UNPACKED, firstRow.data(), 2, &saved[0], &sizes[0], nullptr),
        WPGM_OK);
    ASSERT_EQ(
        wpgmSave(&second, WPGM_ROWS_UNPACKED, secondRow.data(), 3, &saved[1], &sizes[1], nullptr),
        WPGM_OK);
    uint8_t *joined = nullptr;
    size_t size = 0;
    ASSERT_EQ(wpgmJoin(saved, sizes, 2, &joined, &size, nullptr), WPGM_OK);
    const Bytes bytes(joined, joined + size);
    // The joined block is separate from its inputs, so all three blocks are released by the
    // caller.
    wpgmFree(joined);
    wpgmFree(saved[0]);
    wpgmFree(saved[1]);
    const FilePtr file = openBytes(bytes);
    ASSERT_EQ(wpgmPictureCount(file.get()), 2);
    const WpgmImage *originals[2] = {&first, &second};
    const Bytes *rows[2] = {&firstRow, &secondRow};
    for (int32_t index = 1; index <= 2; ++index) {
        Bytes pixels(rows[index - 1]->size());
        WpgmImage loaded{};
        // Each picture is a single unpacked row, so the same number serves as stride and as size.
        ASSERT_EQ(wpgmLoad(file.get(), index, WPGM_ROWS_UNPACKED, pixels.data(), pixels.size(),
                           pixels.size(), &loaded, nullptr),
                  WPGM_OK);
        EXPECT_EQ(pixels, *rows[index - 1]) << index;
        EXPECT_EQ(loaded.bitsPerPixel, originals[index - 1]->bitsPerPixel);
        // Entry 1 is the one that differs between the two pictures; three bytes cover its red,
        // green and blue.
        EXPECT_EQ(std::memcmp(loaded.colors[1], originals[index - 1]->colors[1], 3), 0) << index;
    }
}

TEST(MemoryApi, JoinRefusesBytesThatAreNotASavedFile) {
    const Bytes notSaved = WpgBuilder().header().bitmap(1, 1, 8, Bytes{1, 0}).bytes(); // no end
    const uint8_t *files[1] = {notSaved.data()};
    const size_t sizes[1] = {notSaved.size()};
    uint8_t *joined = nullptr;
    size_t size = 0;
    WpgmError error{};
    // The file lacks its end record. The join must refuse it, leave the output null and name the
    // file by its place in the list, counting from 1.
    EXPECT_EQ(wpgmJoin(files, sizes, 1, &joined, &size, &error), WPGM_BAD_ARGUMENT);
    EXPECT_EQ(joined, nullptr);
    EXPECT_NE(std::string(error.reason).find("file 1 to join"), std::string::npos) << error.reason;
}

TEST(MemoryApi, HeaderIsUsableFromC) {
    EXPECT_EQ(memoryHeaderCompilesAsC(), 1);
}

// Threads each on their own buffers, and several on one open file.
TEST(MemoryApi, ThreadsLoadAndSaveAtOnce) {
    const ThreePictures fixture;
    // One handle used by all the threads at once, and only for loading.
    const FilePtr shared = openBytes(fixture.bytes);
    std::vector<std::thread> threads;
    // One counter for each thread, so no two threads write the same element and no lock is needed.
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 40; ++round) {
                // A fresh copy every round, so that opening and closing also run on memory no
                // other thread uses.
                const Bytes own = fixture.bytes;
                WpgmFile *file = nullptr;
                if (wpgmOpen(own.data(), own.size(), &file, nullptr) != WPGM_OK) {
                    ++failures[static_cast<size_t>(t)];
                    continue;
                }
                Bytes pixels(12);
                // Even rounds load from the thread's own handle and odd rounds from the shared
                // one, which mixes both kinds of use.
                const WpgmFile *from = round % 2 == 0 ? file : shared.get();
                if (wpgmLoad(from, 1, WPGM_ROWS_PACKED, pixels.data(), 4, 12, nullptr, nullptr) !=
                        WPGM_OK ||
                    pixels != fixture.eight)
                    ++failures[static_cast<size_t>(t)];
                // Closed only after the load, since the load may have been reading from this
                // handle.
                wpgmClose(file);
                WpgmImage header{};
                header.width = 4;
                header.height = 3;
                header.bitsPerPixel = 8;
                uint8_t *bytes = nullptr;
                size_t size = 0;
                if (wpgmSave(&header, WPGM_ROWS_PACKED, fixture.eight.data(), 4, &bytes, &size,
                             nullptr) != WPGM_OK)
                    ++failures[static_cast<size_t>(t)];
                wpgmFree(bytes);
            }
        });
    // All threads must end before the counters are read, and before the shared handle and the
    // fixture they refer to go away.
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(failures, std::vector<int>(8, 0));
}

} // namespace

namespace {

// An image of no columns has rows of no bytes: no pixels need be given, and
// none is read (under the sanitizer a copy from null would fail the test).
TEST(MemoryApi, SavesAnImageOfNoColumnsWithoutPixels) {
    for (const int32_t layout : {WPGM_ROWS_PACKED, WPGM_ROWS_UNPACKED}) {
        WpgmImage image{};
        image.width = 0;
        image.height = 3;
        image.bitsPerPixel = 8;
        image.xResolution = image.yResolution = 96;
        uint8_t *bytes = nullptr;
        size_t size = 0;
        WpgmError error{};
        // Null pixels and a stride of 0 are accepted here because a row of width 0 is 0 bytes long
        // in either layout.
        ASSERT_EQ(wpgmSave(&image, layout, nullptr, 0, &bytes, &size, &error), WPGM_OK)
            << error.reason;
        const Bytes saved(bytes, bytes + size);
        wpgmFree(bytes);
        const FilePtr file = openBytes(saved);
        WpgmPicture picture{};
        ASSERT_EQ(wpgmPicture(file.get(), 1, &picture, nullptr), WPGM_OK);
        // The height survives the round trip even though there is not a single pixel.
        EXPECT_EQ(picture.width, 0);
        EXPECT_EQ(picture.height, 3);
    }
}

} // namespace

namespace {

// What could not be read is said, and the pictures listed still load.
TEST(MemoryApi, DamageNamesWhatCouldNotBeRead) {
    // Built without a file header, since a document stream holds only records.
    const Bytes whole =
        WpgBuilder().start(2, 1).bitmap(2, 1, 8, wpgtest::literalRows({{1, 2}})).end().bytes();
    // The record claims 6 bytes of content but only 2 follow, so it runs past the end of its
    // stream.
    const Bytes broken = {0x0F, 0x06, 0x01, 0x00};
    const FilePtr document =
        openBytes(wpgtest::WpDocumentBuilder().stream(broken).stream(whole).build().bytes);
    // The offset counts the 16-byte file header put before the stream's records, so the very first
    // record is at 16.
    EXPECT_STREQ(wpgmDamage(document.get()), "stream 1: damaged or truncated: the record at "
                                             "offset 16 runs past the end of the file");
    // The broken stream is listed as picture 1, as wpgtool lists it; the
    // whole one's bitmap is picture 2.
    EXPECT_EQ(wpgmPictureCount(document.get()), 2);
    const FilePtr clean =
        openBytes(wpgtest::WpDocumentBuilder().stream(whole).stream(whole).build().bytes);
    // Without damage the result is still a string and not null, so a caller can print it
    // unchecked; the same holds for a null handle.
    EXPECT_STREQ(wpgmDamage(clean.get()), "");
    EXPECT_STREQ(wpgmDamage(nullptr), "");
}

} // namespace
