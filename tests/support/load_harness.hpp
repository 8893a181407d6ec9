// Runs fltLoad on a file of the fake kernel and keeps everything the host
// sees: the status, the descriptor as the load left it, every row the callback
// received (copied, with its arguments) and the palette the descriptor ends up
// holding. Loader tests, round-trip tests, fuzzers and benchmarks share it.
//
//     wpgtest::LoadOptions options;
//     options.readBufferSize = 7;
//     const wpgtest::LoadOutcome out = wpgtest::loadFile(bytes, options);
//     EXPECT_EQ(out.status, STATUS_OK);
//     EXPECT_EQ(out.rowBytes(), (std::vector<wpgtest::Bytes>{{1, 2}, {3, 4}}));
//
// The file must already be in fake::Kernel::instance() (runLoad), or is put
// there under the options' file name (loadFile). The harness leaves the
// kernel's journal and accounting alone, so a test can read both afterwards.
#pragma once

#include "wpg_filter.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace wpgtest {

using Bytes = std::vector<uint8_t>;

struct LoadOptions {
    std::string fileName = "load.wpg";
    uint32_t readBufferSize = 4096;
    // The descriptor as the host hands it over. By default a fresh one at 8
    // bits per pixel, Flags bit 0 clear, so the loader sets it up itself.
    BitmapDescriptor descriptor = defaultDescriptor();
    uintptr_t callbackParam = 0x5EED;
    // Bytes copied from the row buffer for each row; 0 means the row length
    // of the descriptor's Width and BitsPerPixel as they stand at that call
    // (a caller-set descriptor of another shape needs the file's value here).
    uint32_t rowBytes = 0;
    // Called for every row after it is copied, with the live row buffer and
    // descriptor (both may be changed, as a host may); its result is the
    // callback's. Null: every row returns STATUS_OK.
    std::function<int32_t(int32_t index, uint8_t *row, BitmapDescriptor *bitmap)> onRow;

    static BitmapDescriptor defaultDescriptor();
};

// One call of the row callback.
struct DeliveredRow {
    Bytes bytes; // the first rowBytes bytes of the row buffer
    int32_t flags;
    int32_t index;
    int32_t rowCount;
    bool contextMatched;   // argument 1 was the request's CallbackContext
    bool bitmapMatched;    // argument 2 was the request's Bitmap
    bool paramMatched;     // argument 7 was the request's CallbackParam
    const uint8_t *buffer; // where the row buffer was (valid only during the call)
};

struct LoadOutcome {
    int32_t status = 0;
    BitmapDescriptor descriptor{};
    std::vector<DeliveredRow> rows;
    // The palette that descriptor.Palette names, if krnCreatePalette made it
    // (a handle the fake kernel does not know leaves these empty).
    bool hasPalette = false;
    int32_t paletteCount = 0;
    Bytes paletteEntries; // 4 bytes an entry: blue, green, red, 0

    std::vector<Bytes> rowBytes() const;
    std::vector<int32_t> flags() const;
    std::vector<int32_t> indices() const;
};

// fltLoad on a file already in the fake kernel.
LoadOutcome runLoad(const LoadOptions &options);
// Puts `file` into the fake kernel under options.fileName, then runLoad.
LoadOutcome loadFile(const Bytes &file, const LoadOptions &options = {});

// The fake kernel's journal as text, with each krnFree showing the size of
// the block it freed ("krnFree(4096)"), so that release orders can be read.
std::vector<std::string> journalLines();

// Bytes of one row of `width` pixels at a depth of 1, 4 or 8; 0 otherwise.
uint32_t packedRowLength(int32_t width, int32_t bitsPerPixel);

} // namespace wpgtest
