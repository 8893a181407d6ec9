// The image that the round-trip target saves and loads again, as it is read
// from the front of an input; the corpus builder writes seeds in this form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzz {

// Write faults and failing host functions the input can ask for.
enum class SaveFault : uint8_t {
    None,
    WritesFailFrom, // every krnWrite from the k-th on writes nothing
    ShortWrite,     // the k-th krnWrite writes at most m bytes
    RowFails,       // ConvertRow returns v for its k-th call
    NoMemory,       // the output buffer cannot be had
    CreateFails,    // krnOpen fails
    BeginFails,     // ConvertBegin returns v, made 0 or less
    BeginAboveOne,  // ConvertBegin returns 2: still success
    SeekFails,      // the k-th krnSeek fails
    Count
};

struct RoundTripImage {
    uint8_t depthChoice = 2; // 1, 4 or 8 by value % 3; bit 7: too large for the format
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t rowOrder = 0; // odd values % 4 == 1 give RowOrder 2
    uint16_t xResolution = 96, yResolution = 96;
    uint8_t resolutionHigh = 0; // bits above the 16 that the file keeps
    uint16_t colorCount = 0;    // ColorCount = value % 270 - 5
    uint8_t paletteKind = 0;    // 0: black, white; 1: white, black; else from the input
    uint8_t fault = 0;          // SaveFault by value % Count
    uint16_t faultAt = 0;
    uint16_t faultBytes = 0;
    int8_t faultValue = 0;
    uint16_t readBufferSize = 0;       // of the load that reads the file back; 0: 4096
    std::vector<uint8_t> paletteBytes; // 3 per entry: blue, green, red (16 entries)
    std::vector<uint8_t> pixels;       // cycled through the rows

    static constexpr size_t kPaletteBytes = 48;
};

RoundTripImage readRoundTripImage(const uint8_t *data, size_t size);
std::vector<uint8_t> writeRoundTripImage(const RoundTripImage &image);

} // namespace fuzz
