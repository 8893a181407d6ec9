// WPG version 2 files through the memory API: their bitmaps listed and
// loaded into exact blocks (24 bits as three bytes a pixel in both layouts),
// a refused bitmap's status and reason, and extraction refused for want of
// WPG1 records. Expected bytes come from the WPG2 test builder's inputs.
#include "wpg2_builder.hpp"
#include "wpg_memory.h"

#include <gmock/gmock.h>

#include <memory>

namespace {

using ::testing::HasSubstr;
using wpgtest::Bytes;
using wpgtest::Wpg2Builder;

// Checks the memory API on WPG2 files through one shared sample of three bitmaps: a palette
// picture, a 24-bit picture and one whose coded data is broken. Tests build the sample, open it
// into a handle that closes itself, and then list or load by picture number. The byte vector is
// declared before the handle, so it outlives it.
struct Closer {
    void operator()(WpgmFile *file) const { wpgmClose(file); }
};
using FilePtr = std::unique_ptr<WpgmFile, Closer>;

// Every byte of the three pixels is different, so swapped channels or pixels would show in a
// comparison.
const std::vector<unsigned> kRgb = {0x112233, 0x445566, 0x778899};
const std::vector<unsigned> kNibbles = {1, 2, 3};

// A 3 x 1 bitmap at 4 bits with a palette, one at 24 bits, one that fails.
Bytes threeBitmaps() {
    // Each bitmap object is followed by its data, and the palette sits between the two for the
    // first one. The last bitmap has well-formed records around data that cannot be decoded, so
    // the file still opens and lists it.
    return Wpg2Builder()
        .header()
        .start()
        .bitmapObject(2)
        .palette(0, {{9, 9, 9}, {8, 8, 8}, {7, 7, 7}, {6, 6, 6}})
        .bitmapData(3, 1, 3, 0, wpgtest::packRows(kNibbles, 3, 4))
        .bitmapObject(1, 200, 100)
        .bitmapData(3, 1, 8, 0, wpgtest::packRows(kRgb, 3, 24))
        .bitmapObject(1)
        .bitmapData(3, 1, 4, 1, {0x00, 1, 0x81, 0})
        .end()
        .bytes();
}

// Expects success, so tests of a refused file call wpgmOpen themselves.
FilePtr open(const Bytes &bytes) {
    WpgmFile *file = nullptr;
    WpgmError error{};
    EXPECT_EQ(wpgmOpen(bytes.data(), bytes.size(), &file, &error), WPGM_OK) << error.reason;
    return FilePtr(file);
}

TEST(Wpg2MemoryApi, ListsTheBitmapsWithTheirDepthsAndColours) {
    const Bytes bytes = threeBitmaps();
    const FilePtr file = open(bytes);
    ASSERT_EQ(wpgmPictureCount(file.get()), 3);
    WpgmPicture picture{};
    ASSERT_EQ(wpgmPicture(file.get(), 1, &picture, nullptr), WPGM_OK);
    EXPECT_EQ(picture.recordType, 0x0E);
    EXPECT_EQ(picture.bitsPerPixel, 4);
    // The count is that of the palette in the file, 4, and not the 16 values that 4 bits allow.
    EXPECT_EQ(picture.colorCount, 4);
    EXPECT_EQ(picture.colors[3][0], 6);
    ASSERT_EQ(wpgmPicture(file.get(), 2, &picture, nullptr), WPGM_OK);
    EXPECT_EQ(picture.bitsPerPixel, 24);
    // A 24-bit picture holds its colours in the pixels, so it reports none, even though a palette
    // comes earlier in the file.
    EXPECT_EQ(picture.colorCount, 0);
    EXPECT_EQ(picture.xResolution, 200u);
}

TEST(Wpg2MemoryApi, RowBytesOfTwentyFourBitsAreThreeAPixelInBothLayouts) {
    EXPECT_EQ(wpgmRowBytes(5, 24, WPGM_ROWS_PACKED), 15u);
    EXPECT_EQ(wpgmRowBytes(5, 24, WPGM_ROWS_UNPACKED), 15u);
    // An unknown layout has no row length; the function returns no status, so 0 is the sign of it.
    EXPECT_EQ(wpgmRowBytes(5, 24, 7), 0u);
}

// A picture of the sample, a row layout, and the bytes its only row must load as.
struct Wpg2LoadCase {
    int32_t picture;
    int32_t layout;
    Bytes expected;
};

// Needs no setup of its own; every case opens the sample anew.
class Wpg2MemoryLoad : public ::testing::TestWithParam<Wpg2LoadCase> {};

// Into a block of exactly the bytes needed, then into one byte less.
TEST_P(Wpg2MemoryLoad, FillsAnExactBlockAndRefusesOneByteLess) {
    const Wpg2LoadCase &c = GetParam();
    const Bytes bytes = threeBitmaps();
    const FilePtr file = open(bytes);
    // The pictures are one row high, so this size is also the stride.
    const size_t size = c.expected.size();
    auto block = std::make_unique<uint8_t[]>(size);
    WpgmImage image{};
    WpgmError error{};
    ASSERT_EQ(wpgmLoad(file.get(), c.picture, c.layout, block.get(), size, size, &image, &error),
              WPGM_OK)
        << error.reason;
    EXPECT_EQ(Bytes(block.get(), block.get() + size), c.expected);
    EXPECT_EQ(image.width, 3);
    // A block really one byte smaller, so a load that ignored the stated size would write outside
    // it. The stride stays a full row, which leaves the size as the only fault.
    auto smaller = std::make_unique<uint8_t[]>(size - 1);
    EXPECT_EQ(
        wpgmLoad(file.get(), c.picture, c.layout, smaller.get(), size, size - 1, nullptr, nullptr),
        WPGM_BUFFER_TOO_SMALL);
}

// Three 4-bit pixels pack into 0x12 0x30 with half a byte of fill and unpack to 1, 2, 3. At 24
// bits both layouts expect the same nine bytes.
INSTANTIATE_TEST_SUITE_P(
    Pictures, Wpg2MemoryLoad,
    ::testing::Values(Wpg2LoadCase{1, WPGM_ROWS_PACKED, {0x12, 0x30}},
                      Wpg2LoadCase{1, WPGM_ROWS_UNPACKED, {1, 2, 3}},
                      Wpg2LoadCase{2, WPGM_ROWS_PACKED, wpgtest::packRows(kRgb, 3, 24)},
                      Wpg2LoadCase{2, WPGM_ROWS_UNPACKED, wpgtest::packRows(kRgb, 3, 24)}));

TEST(Wpg2MemoryApi, ABrokenBitmapFailsItsLoadAndExtractionIsRefused) {
    const Bytes bytes = threeBitmaps();
    const FilePtr file = open(bytes);
    uint8_t pixels[2] = {};
    WpgmError error{};
    // The damage is found while decoding: opening the file and listing the picture both work.
    EXPECT_EQ(wpgmLoad(file.get(), 3, WPGM_ROWS_PACKED, pixels, 2, 2, nullptr, &error),
              WPGM_DAMAGED);
    EXPECT_THAT(error.reason, HasSubstr("the run-length code 0x81 at offset"));
    uint8_t *extracted = nullptr;
    size_t size = 0;
    // Picture 1 loads without trouble, so this refusal comes from the file's version and not from
    // damage.
    EXPECT_EQ(wpgmExtract(file.get(), 1, &extracted, &size, &error), WPGM_UNSUPPORTED);
    EXPECT_EQ(extracted, nullptr);
    EXPECT_THAT(error.reason, HasSubstr("WPG2"));
}

// A WPG2 file with drawing records but no bitmap is refused at the open, so there is no handle to
// list or close.
TEST(Wpg2MemoryApi, ADrawingDoesNotOpen) {
    const Bytes drawing =
        Wpg2Builder().header().start().record(0x1C, {}, 1).record(0x0F, {1}).end().bytes();
    WpgmFile *file = nullptr;
    WpgmError error{};
    EXPECT_EQ(wpgmOpen(drawing.data(), drawing.size(), &file, &error), WPGM_UNSUPPORTED);
    EXPECT_EQ(file, nullptr);
    EXPECT_THAT(error.reason, HasSubstr("WPG2 drawing: not supported"));
}

} // namespace
