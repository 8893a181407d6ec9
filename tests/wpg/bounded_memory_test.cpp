// Memory does not grow with the image: a save holds its one output buffer, a
// load its read buffer and row buffer, whatever the height, here for an
// image of 30000 x 20000 pixels at 8 bits per pixel (600 MB of rows) that
// goes out through fltSave and comes back through fltLoad.
#include "kernel_test.hpp"
#include "wpg_filter.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t kWidth = 30000;
constexpr int32_t kHeight = 20000;
constexpr uint32_t kOutputBuffer = 32768;
constexpr uint32_t kReadBufferSize = 4096;

// Mostly runs of 100 equal bytes, with a stretch of 50 bytes that no run
// covers at a place that moves from row to row, so that every row codes
// both kinds.
void fillRow(uint8_t *row, int32_t index) {
    for (int32_t x = 0; x < kWidth; ++x)
        row[x] = static_cast<uint8_t>(x / 100 + index);
    const int32_t literalAt = (index * 37) % (kWidth - 50);
    for (int32_t x = literalAt; x < literalAt + 50; ++x)
        row[x] = static_cast<uint8_t>(x * 3);
}

struct LargeImage {
    BitmapDescriptor bitmap{};
    BitmapDescriptor converted{};
    std::vector<uint8_t> row = std::vector<uint8_t>(kWidth);
    std::vector<uint8_t> colorTable = std::vector<uint8_t>(8 + 4 * 256);
    int32_t rowsAsked = 0;
};

int32_t begin(BitmapDescriptor *bitmap, BitmapDescriptor **converted, int32_t, uintptr_t *,
              uint8_t **rowBuffer, int32_t, uintptr_t param1, uintptr_t, uint8_t **colorTable) {
    auto &image = *reinterpret_cast<LargeImage *>(param1);
    image.converted = *bitmap;
    image.converted.BitsPerPixel = 8;
    image.converted.ColorCount = 256;
    *converted = &image.converted;
    *rowBuffer = image.row.data();
    *colorTable = image.colorTable.data();
    return STATUS_OK;
}

int32_t convertRow(BitmapDescriptor *, BitmapDescriptor *, uint8_t *rowBuffer, int32_t index,
                   int32_t, uintptr_t, uintptr_t param1, uintptr_t, uint8_t *) {
    auto &image = *reinterpret_cast<LargeImage *>(param1);
    ++image.rowsAsked;
    fillRow(rowBuffer, index);
    return STATUS_OK;
}

int32_t end(BitmapDescriptor *, BitmapDescriptor **, uintptr_t *, uint8_t **, uint8_t **) {
    return 1;
}

// Compares every row delivered with the one that was saved.
struct RowCheck {
    std::vector<uint8_t> expected = std::vector<uint8_t>(kWidth);
    int32_t rows = 0;
    int32_t mismatches = 0;
};

int32_t checkRow(uintptr_t context, BitmapDescriptor *, uint8_t *row, int32_t, int32_t index,
                 int32_t, uintptr_t) {
    auto &check = *reinterpret_cast<RowCheck *>(context);
    fillRow(check.expected.data(), index);
    if (index != check.rows || std::memcmp(row, check.expected.data(), kWidth) != 0) {
        ++check.mismatches;
    }
    ++check.rows;
    return STATUS_OK;
}

class BoundedMemory : public KernelTest {
protected:
    // Saves the large image as out.wpg, returning fltSave's status.
    int32_t saveLargeImage() {
        image.bitmap.Width = kWidth;
        image.bitmap.Height = kHeight;
        image.bitmap.BitsPerPixel = 8;
        SaveRequest request{};
        request.FileName = "out.wpg";
        request.Bitmap = &image.bitmap;
        request.BitsPerPixel = 8;
        request.ConvertParam1 = reinterpret_cast<uintptr_t>(&image);
        request.ConvertBegin = begin;
        request.ConvertRow = convertRow;
        request.ConvertEnd = end;
        return fltSave(&request);
    }

    LargeImage image;
};

TEST_F(BoundedMemory, SaveAndLoadHoldNoMoreThanTheirBuffers) {
    kernel().setJournaling(false); // millions of calls; the journal is not the point
    ASSERT_EQ(saveLargeImage(), STATUS_OK);
    EXPECT_EQ(image.rowsAsked, kHeight);
    EXPECT_LE(kernel().peakLiveBytes(), kOutputBuffer);
    EXPECT_GT(kernel().peakLiveBytes(), 0u);

    // Load it again from a fresh account of memory.
    const std::vector<uint8_t> file = kernel().file("out.wpg");
    kernel().reset();
    kernel().setJournaling(false);
    kernel().putFile("in.wpg", file);
    BitmapDescriptor bitmap{};
    bitmap.BitsPerPixel = 8;
    RowCheck check;
    LoadRequest request{};
    request.FileName = "in.wpg";
    request.Bitmap = &bitmap;
    request.RowCallback = checkRow;
    request.CallbackContext = reinterpret_cast<uintptr_t>(&check);
    request.ReadBufferSize = kReadBufferSize;
    ASSERT_EQ(fltLoad(&request), STATUS_OK);
    EXPECT_EQ(check.rows, kHeight);
    EXPECT_EQ(check.mismatches, 0);
    EXPECT_EQ(bitmap.Width, kWidth);
    EXPECT_EQ(bitmap.Height, kHeight);
    // The read buffer, and a row buffer of four bytes a pixel and 16 more.
    EXPECT_LE(kernel().peakLiveBytes(), kReadBufferSize + 4u * kWidth + 16u);
}

} // namespace
