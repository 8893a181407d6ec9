// The kernel layer's memory, bitmap and palette services, the same on every
// platform.
#include "wpg_kernel.h"
#include "wpg_kernel_host.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Exercises block allocation, bitmap setup and the palette calls through their visible results
// alone. Each test builds its own data, so none depends on another having run. The palette tests
// take a handle from creation through its size and entries to its release, then try arguments that
// give no palette.
TEST(KernelMemory, AllocGivesUsableBlocksOfEverySize) {
    for (const uint32_t size : {0u, 1u, 4096u, 1u << 20}) {
        void *block = krnAlloc(size);
        ASSERT_NE(block, nullptr);
        std::memset(block, 0xAB, size);
        krnFree(block);
    }
}

TEST(KernelBitmap, InitSetsTheThreeFieldsAndNothingElse) {
    BitmapDescriptor bitmap;
    // The 0x5A fill makes a stray write to another field show up in the comparison below.
    std::memset(&bitmap, 0x5A, sizeof bitmap);
    BitmapDescriptor expected = bitmap;
    expected.Width = 31;
    expected.Height = 32;
    expected.BitsPerPixel = 4;
    krnInitBitmap(&bitmap, 31, 32, 4);
    EXPECT_EQ(std::memcmp(&bitmap, &expected, sizeof bitmap), 0);
}

TEST(KernelPalette, KeepsACopyOfTheEntriesUntilReleased) {
    std::vector<uint8_t> entries(256 * 4);
    // Since 7 is odd, the bytes repeat only every 256 positions: entry 0 is 0, 7, 14, 21 and entry
    // 1 starts at 28.
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i] = static_cast<uint8_t>(i * 7);
    for (const int32_t count : {0, 1, 16, 256}) {
        SCOPED_TRACE(count);
        std::vector<uint8_t> source(entries.begin(), entries.begin() + count * 4);
        source.push_back(0); // a valid pointer even for no entries
        KrnPalette palette = krnCreatePalette(source.data(), count);
        ASSERT_NE(palette, nullptr);
        std::fill(source.begin(), source.end(), 0xFF); // the palette is a copy
        EXPECT_EQ(krnPaletteSize(palette), count);
        EXPECT_EQ(std::memcmp(krnPaletteEntries(palette), entries.data(), size_t(count) * 4), 0);
        krnReleasePalette(palette);
    }
}

TEST(KernelPalette, RefusesCountsOutsideZeroTo256AndToleratesNull) {
    // Room for 300 entries keeps 257 within the vector, so only the count can be the reason for
    // refusal.
    std::vector<uint8_t> entries(300 * 4);
    EXPECT_EQ(krnCreatePalette(entries.data(), 257), nullptr);
    EXPECT_EQ(krnCreatePalette(entries.data(), -1), nullptr);
    EXPECT_EQ(krnCreatePalette(nullptr, 2), nullptr);
    EXPECT_EQ(krnPaletteSize(nullptr), 0);
    EXPECT_EQ(krnPaletteEntries(nullptr), nullptr);
    krnReleasePalette(nullptr);
}

} // namespace
