// One memory budget for the whole run (--max-memory): an interlaced PNG,
// which is held whole to be read, is held once, within the budget; one
// that alone needs more is refused from its header with a reason that names
// the option; and the jobs of a batch share the budget, waiting for room.
#include "tool_test.hpp"

#include <png.h>

namespace {

using ::testing::HasSubstr;

constexpr int kSide = 3072; // held whole as RGBA: 36 MiB
constexpr long kHeldKiB = long{kSide} * kSide * 4 / 1024;

class MemoryBudget : public ToolTest {
protected:
    // Black and white stripes, interlaced or not.
    void putStripes(const std::string &name, bool interlaced) const {
        PngContent content;
        content.width = content.height = kSide;
        content.colorType = PNG_COLOR_TYPE_RGB;
        content.interlaced = interlaced;
        content.rows.assign(kSide, std::vector<uint8_t>(size_t{kSide} * 3));
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                for (int c = 0; c < 3; ++c)
                    content.rows[size_t(y)][size_t(x) * 3 + size_t(c)] = (x / 7 + y) % 2 ? 255 : 0;
        writePngFile(path(name), content);
    }
};

TEST_F(MemoryBudget, AnInterlacedBombIsRefusedAtItsHeader) {
    // A few dozen bytes that claim 16384 x 16384 pixels, interlaced.
    put("bomb.png", pngHeaderOnly(16384, 16384, true));
    const ToolRun result = run({"encode", "bomb.png"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "wpgtool: bomb.png: an interlaced PNG of 16384 x 16384 pixels (held "
                          "whole to be read) needs 1.0 GiB, more than --max-memory allows (512 "
                          "MiB)\n");
    EXPECT_LT(result.maxResidentKiB, 64L * 1024) << "refused before the image was allocated";
    EXPECT_FALSE(exists("bomb.wpg"));
}

TEST_F(MemoryBudget, AnInterlacedPngIsHeldOnceWithinTheBudget) {
    putStripes("plain.png", false);
    putStripes("interlaced.png", true);
    const ToolRun plain = run({"encode", "plain.png"});
    const ToolRun interlaced = run({"encode", "interlaced.png"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(interlaced.status, 0) << interlaced.err;
    EXPECT_EQ(bytes("plain.wpg"), bytes("interlaced.wpg"));
    // Held twice would add twice the image to the plain run's peak.
    EXPECT_LT(interlaced.maxResidentKiB, plain.maxResidentKiB + kHeldKiB * 3 / 2)
        << "plain " << plain.maxResidentKiB << " KiB, interlaced " << interlaced.maxResidentKiB
        << " KiB";

    const ToolRun tooSmall = run({"encode", "-f", "--max-memory", "32M", "interlaced.png"});
    EXPECT_EQ(tooSmall.status, 1);
    EXPECT_THAT(tooSmall.err, ::testing::MatchesRegex("wpgtool: interlaced.png: an interlaced PNG "
                                                      "of 3072 x 3072 pixels \\(held whole to be "
                                                      "read\\) needs 3[6-9] MiB, more than "
                                                      "--max-memory allows \\(32 MiB\\)\n"));
}

// Room for one at a time: the others wait, and every file is converted,
// at the peak memory of one.
TEST_F(MemoryBudget, TheJobsOfABatchShareTheBudget) {
    putStripes("a.png", true);
    for (const char *name : {"b.png", "c.png"})
        std::filesystem::copy_file(path("a.png"), path(name));
    const ToolRun one = run({"encode", "--max-memory", "60M", "-d", "one", "a.png"});
    const ToolRun result = run(
        {"encode", "--jobs", "3", "--max-memory", "60M", "-d", "out", "a.png", "b.png", "c.png"});
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_THAT(result.out, HasSubstr("encoded 3 files\n"));
    EXPECT_EQ(bytes("out/a.wpg"), bytes("one/a.wpg"));
    EXPECT_EQ(bytes("out/c.wpg"), bytes("one/a.wpg"));
#ifndef __SANITIZE_ADDRESS__
    // (AddressSanitizer keeps freed blocks in quarantine: its peak counts
    // every job's image, whatever the budget.)
    EXPECT_LT(result.maxResidentKiB, one.maxResidentKiB + kHeldKiB / 2)
        << "one " << one.maxResidentKiB << " KiB, three " << result.maxResidentKiB << " KiB";
#endif
}

TEST_F(MemoryBudget, TheOptionTakesSizes) {
    put("a.wpg", noiseWpg(10, 10, 1));
    for (const char *size : {"64M", "1G", "8388608", "4096k", "4M", "1T"})
        EXPECT_EQ(run({"decode", "-f", "--max-memory", size, "a.wpg"}).status, 0) << size;
    for (const char *size : {"0", "512", "1M", "3M", "4194303", "12MB", "-1M", "M"}) {
        const ToolRun result = run({"decode", "-f", "--max-memory", size, "a.wpg"});
        EXPECT_EQ(result.status, 2) << size;
        EXPECT_THAT(result.err,
                    HasSubstr(std::string("--max-memory takes a size of at least 4M, what every "
                                          "conversion needs (as 512M or 2G), not '") +
                              size + "'"));
    }
}

} // namespace
