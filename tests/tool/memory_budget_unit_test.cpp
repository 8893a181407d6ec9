// The memory budget's accounting on its own: what a share and the draws on
// it take from the budget, and that all of it comes back.
#include "batch/memory_budget.hpp"

#include <gmock/gmock.h>

namespace {

using wpgtool::MemoryDraw;
using wpgtool::memoryInUse;
using wpgtool::MemoryShare;

constexpr uint64_t kMiB = uint64_t{1} << 20;

class MemoryBudgetUnit : public ::testing::Test {
protected:
    // The budget is one setting shared by the whole process, so each test gets 8 MiB, small enough
    // to fill with a few draws, and TearDown puts the default back for tests that run later.
    void SetUp() override { wpgtool::setMemoryBudget(8 * kMiB); }
    void TearDown() override { wpgtool::setMemoryBudget(wpgtool::kDefaultMaxMemory); }
};

TEST_F(MemoryBudgetUnit, DrawsWithinAShareTakeNothingMore) {
    {
        MemoryShare share;
        share.take(3 * kMiB, "a job");
        EXPECT_EQ(memoryInUse(), 3 * kMiB);
        // 2 + 1 MiB fill the 3 MiB share exactly, so the count stays at what the share took.
        const MemoryDraw a(2 * kMiB), b(kMiB);
        EXPECT_EQ(memoryInUse(), 3 * kMiB);
    }
    EXPECT_EQ(memoryInUse(), 0u);
}

TEST_F(MemoryBudgetUnit, DrawsBeyondAShareTakeWhatIsFreeAndGiveItBack) {
    {
        MemoryShare share;
        share.take(6 * kMiB, "a job");
        MemoryDraw a(5 * kMiB);
        {
            // The draw of 5 left 1 MiB of the share; the other 2 come from the budget, and 6 + 2
            // fills all 8.
            const MemoryDraw b(3 * kMiB); // 2 MiB beyond the share
            EXPECT_EQ(memoryInUse(), 8 * kMiB);
            // Nothing is free: refused at once, never waited for.
            EXPECT_THROW(MemoryDraw{kMiB}, std::runtime_error);
            EXPECT_EQ(memoryInUse(), 8 * kMiB);
        }
        EXPECT_EQ(memoryInUse(), 6 * kMiB);
        // Emptying this draw frees its 5 MiB within the share, which keeps its 6 MiB until it is
        // destroyed.
        a = MemoryDraw();
        EXPECT_EQ(memoryInUse(), 6 * kMiB);
    }
    EXPECT_EQ(memoryInUse(), 0u);
}

TEST_F(MemoryBudgetUnit, AShareLargerThanTheBudgetIsRefusedNamingTheOption) {
    MemoryShare share;
    try {
        share.take(9 * kMiB, "an interlaced PNG of 2 x 2 pixels");
        FAIL() << "taken";
    } catch (const std::runtime_error &error) {
        EXPECT_STREQ(error.what(), "an interlaced PNG of 2 x 2 pixels needs 9 MiB, more than "
                                   "--max-memory allows (8 MiB)");
    }
    // The share is still alive here, so zero means the refused take reserved nothing.
    EXPECT_EQ(memoryInUse(), 0u);
}

TEST(MemorySizes, AreBytesOrBinaryUnits) {
    using wpgtool::parseMemorySize;
    EXPECT_EQ(parseMemorySize("512M"), 512 * kMiB);
    EXPECT_EQ(parseMemorySize("2g"), 2048 * kMiB);
    EXPECT_EQ(parseMemorySize("4096k"), 4 * kMiB);
    EXPECT_EQ(parseMemorySize("4194304"), 4 * kMiB);
    EXPECT_EQ(parseMemorySize("1T"), 1024 * 1024 * kMiB);
    // 4194303 and 4095k fall just under the 4 MiB minimum; the last two have digits that fit in 64
    // bits, but their product with the unit, about 1.1e20 bytes, does not.
    for (const char *bad : {"", "4194303", "4095k", "1M", "3m", "M", "1MB", "-1M", " 4M",
                            "99999999999G", "99999999T"})
        EXPECT_EQ(parseMemorySize(bad), std::nullopt) << bad;
}

} // namespace
