// A PNG file's frame, written by hand: the signature and the chunks, each
// its length, its type, its data and the CRC-32 of type and data. The image
// data (IDAT) is a zlib stream the caller makes; libpng's writer takes only
// rows it compresses itself, so a stream compressed elsewhere (on several
// threads) is framed here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace wpgtool {

// The kinds of PNG image this writer makes.
enum class PngColorType : uint8_t { Grey = 0, Rgb = 2, Palette = 3, GreyAlpha = 4, Rgba = 6 };

struct PngColor {
    uint8_t red = 0, green = 0, blue = 0;
};

// What the header chunks say.
struct PngImageFormat {
    uint32_t width = 0;
    uint32_t height = 0;
    unsigned bitDepth = 8; // bits a sample: 1, 2, 4 or 8 (16 is not written)
    PngColorType colorType = PngColorType::Grey;
    std::vector<PngColor> palette; // for Palette: at most 2^bitDepth entries
    uint32_t xPixelsPerMetre = 0;  // 0: no pHYs chunk
    uint32_t yPixelsPerMetre = 0;

    unsigned channels() const;
    // Bytes of one row's samples, and the distance to the byte of the pixel
    // to the left as the row filters count it (at least 1).
    size_t rowBytes() const;
    unsigned filterDistance() const;
};

// Throws std::invalid_argument for a format PNG cannot hold.
void checkFormat(const PngImageFormat &format);

// Writes bytes to the file: a failed write throws PngWriteError with its
// errno.
class PngChunkWriter {
public:
    explicit PngChunkWriter(std::FILE *file) : file_(file) {}
    // The signature and IHDR, PLTE (a palette image) and pHYs (a
    // resolution).
    void begin(const PngImageFormat &format);
    void chunk(const char type[4], const uint8_t *data, size_t size);
    // IEND.
    void end();

private:
    void put(const uint8_t *bytes, size_t size);
    std::FILE *file_;
};

} // namespace wpgtool
