// The one row length that codec, kernel and host share: packed rows with no
// fill bytes, whatever the language that includes the header.
#include "wpg_row_length.h"

#include <gtest/gtest.h>

// Both tests call these beside the C++ functions with the same arguments, so a result that depends
// on the including language fails a check.
extern "C" uint32_t wpgRowLengthInC(uint32_t width, uint32_t bitsPerPixel);
extern "C" int wpgIsSupportedDepthInC(uint32_t bitsPerPixel);

namespace {

// Widths that do not fill a byte round up: 9 pixels at 1 bit take 2 bytes. At 0xFFFFFFFF pixels,
// adding 7 before dividing by 8 would wrap to 6 in 32 bits and give 0 instead of 0x20000000.
// Unsupported depths give 0.
TEST(RowLength, PacksEightFourOrOnePixelsAByteWithNoFill) {
    const struct {
        uint32_t width, bitsPerPixel, expected;
    } cases[] = {
        {0, 1, 0},          {1, 1, 1},         {8, 1, 1},
        {9, 1, 2},          {65535, 1, 8192},  {0xFFFFFFFF, 1, 0x20000000},
        {0, 4, 0},          {1, 4, 1},         {3, 4, 2},
        {4, 4, 2},          {65535, 4, 32768}, {0xFFFFFFFF, 4, 0x80000000},
        {0, 8, 0},          {7, 8, 7},         {0xFFFFFFFF, 8, 0xFFFFFFFF},
        {9, 2, 0},          {9, 24, 0},        {9, 0, 0},
        {9, 0xFFFFFFFF, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " pixels at " << c.bitsPerPixel);
        EXPECT_EQ(wpgRowLength(c.width, c.bitsPerPixel), c.expected);
        EXPECT_EQ(wpgRowLengthInC(c.width, c.bitsPerPixel), c.expected);
    }
    static_assert(wpgRowLength(9, 1) == 2, "usable in constant expressions");
}

// The depths whose rows have a length are the depths read and written.
TEST(RowLength, IsDefinedForTheSupportedDepthsOnly) {
    // 257 and 0x80000001 both have a low byte of 1, so narrowing the depth to a byte would wrongly
    // accept them.
    const struct {
        uint32_t bitsPerPixel;
        bool supported;
    } cases[] = {{0, false},  {1, true},   {2, false},   {3, false},          {4, true},
                 {5, false},  {7, false},  {8, true},    {9, false},          {16, false},
                 {24, false}, {32, false}, {257, false}, {0x80000001, false}, {0xFFFFFFFF, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.bitsPerPixel << " bits per pixel");
        EXPECT_EQ(wpgIsSupportedDepth(c.bitsPerPixel) != 0, c.supported);
        EXPECT_EQ(wpgIsSupportedDepthInC(c.bitsPerPixel) != 0, c.supported);
        // One pixel needs a byte at every supported depth, so a length of 0 here can only mean an
        // unsupported depth.
        EXPECT_EQ(wpgRowLength(1, c.bitsPerPixel) != 0, c.supported);
    }
    static_assert(wpgIsSupportedDepth(4) && !wpgIsSupportedDepth(2), "a constant expression");
}

} // namespace
