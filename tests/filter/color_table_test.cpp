// The host's colour table as C and C++ lay it out: 8 bytes the filter does
// not read, then entries of blue, green, red and an unused byte, the same in
// every build.
#include "wpg_filter.h"

#include <gtest/gtest.h>

#include <cstddef>

extern "C" size_t wpgColorTableRedInC(unsigned index);

namespace {

TEST(ColorTable, PutsEachEntrysRedAtEightPlusFourTimesItsIndexPlusTwo) {
    for (const unsigned index : {0u, 1u, 2u, 128u, 255u}) {
        SCOPED_TRACE(testing::Message() << "entry " << index);
        const size_t expected = 8 + 4 * size_t{index} + 2;
        EXPECT_EQ(wpgColorTableRedInC(index), expected);
        EXPECT_EQ(offsetof(ColorTable, Entries) + index * sizeof(ColorTableEntry) +
                      offsetof(ColorTableEntry, Red),
                  expected);
    }
    EXPECT_EQ(offsetof(ColorTableEntry, Blue), 0u);
    EXPECT_EQ(offsetof(ColorTableEntry, Green), 1u);
    EXPECT_EQ(sizeof(ColorTable), 8u + 4u * 256u);
}

} // namespace
