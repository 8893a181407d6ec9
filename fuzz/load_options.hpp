// The options of a load that the load target takes from the tail of its
// input; the corpus builder appends them to its seed files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzz {

struct LoadOptions {
    uint16_t readBufferSize = 4096;
    uint8_t flags = 0;       // the descriptor's Flags (bit 0: the caller set it up)
    int32_t width = 0;       // the descriptor's Width and Height, for a caller
    int32_t height = 0;      // that set it up
    uint8_t depthChoice = 2; // below 0x80: 1, 4, 8, 16, 24, 32 by value % 6; else as int8
    int8_t orderMode = 0;
    uint8_t failRow = 0xFF; // the row at which the callback fails (0xFF: none)
    int8_t failValue = 0;   // what it returns then (1 means it goes on)
    uint8_t failAlloc = 0;  // 1 or 2: that krnAlloc gives null; other values: none

    static constexpr size_t kBytes = 16;

    int32_t bitsPerPixel() const {
        static constexpr int32_t kDepths[] = {1, 4, 8, 16, 24, 32};
        return depthChoice < 0x80 ? kDepths[depthChoice % 6] : static_cast<int8_t>(depthChoice);
    }
};

// The input's last kBytes bytes, read from the end (see TailReader).
LoadOptions readLoadOptions(const uint8_t *data, size_t size, size_t *fileSize);
// Appends `options` so that readLoadOptions gives them back.
void appendLoadOptions(std::vector<uint8_t> &input, const LoadOptions &options);

} // namespace fuzz
