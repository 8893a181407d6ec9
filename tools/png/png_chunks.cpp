/*
 * Frames a PNG file: begin() validates the format and writes the signature and header chunks, the
 * caller then passes its image data to chunk(), and end() closes the file. Each chunk is assembled
 * in chunk() and reaches the file through put(), where a short write becomes an exception. The
 * order of calls is the caller's to keep, as no state besides the file pointer is held.
 */
#include "png/png_chunks.hpp"

#include "png/png_io.hpp"

#include <zlib.h>

#include <cerrno>
#include <stdexcept>
#include <string>

namespace wpgtool {

namespace {

// Most significant byte first, as PNG stores integers: 300 is appended as 00 00 01 2C.
void putBig32(std::vector<uint8_t> &out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

void big32(uint8_t *out, uint32_t value) {
    out[0] = static_cast<uint8_t>(value >> 24);
    out[1] = static_cast<uint8_t>(value >> 16);
    out[2] = static_cast<uint8_t>(value >> 8);
    out[3] = static_cast<uint8_t>(value);
}

bool depthAllowed(PngColorType type, unsigned depth) {
    switch (type) {
    case PngColorType::Grey:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case PngColorType::Palette:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    default:
        return depth == 8;
    }
}

// PNG's dimensions are at most 2^31 - 1.
constexpr uint32_t kMaxDimension = 0x7FFFFFFFu;

} // namespace

unsigned PngImageFormat::channels() const {
    switch (colorType) {
    case PngColorType::Rgb:
        return 3;
    case PngColorType::GreyAlpha:
        return 2;
    case PngColorType::Rgba:
        return 4;
    default:
        return 1;
    }
}

size_t PngImageFormat::rowBytes() const {
    // Widened to 64 bits before multiplying, since a large width times 32 bits a pixel overflows
    // 32. Adding 7 rounds up to whole bytes: 10 pixels at 1 bit take 17 / 8 = 2.
    return static_cast<size_t>((uint64_t{width} * channels() * bitDepth + 7) / 8);
}

unsigned PngImageFormat::filterDistance() const {
    const unsigned bits = channels() * bitDepth;
    return bits < 8 ? 1 : bits / 8;
}

void checkFormat(const PngImageFormat &format) {
    if (format.width == 0 || format.height == 0 || format.width > kMaxDimension ||
        format.height > kMaxDimension)
        throw std::invalid_argument("a PNG cannot hold an image of " +
                                    std::to_string(format.width) + " x " +
                                    std::to_string(format.height) + " pixels");
    if (!depthAllowed(format.colorType, format.bitDepth))
        throw std::invalid_argument("a PNG of this colour type cannot have " +
                                    std::to_string(format.bitDepth) + " bits a sample");
    // The depth check above must come first: it keeps these shifts in range. At 4 bits, 1 to 16
    // colours pass.
    if (format.colorType == PngColorType::Palette &&
        (format.palette.empty() || format.palette.size() > (size_t{1} << format.bitDepth)))
        throw std::invalid_argument("a palette PNG of " + std::to_string(format.bitDepth) +
                                    " bits needs 1 to " + std::to_string(1u << format.bitDepth) +
                                    " colours, not " + std::to_string(format.palette.size()));
}

void PngChunkWriter::put(const uint8_t *bytes, size_t size) {
    // Cleared so that an earlier call's errno is not reported for this write; EIO stands in when
    // fwrite sets none.
    errno = 0;
    if (size > 0 && std::fwrite(bytes, 1, size, file_) != size)
        throw PngWriteError(errno != 0 ? errno : EIO);
}

void PngChunkWriter::chunk(const char type[4], const uint8_t *data, size_t size) {
    // Chunk lengths share the dimensions' limit, which also keeps the cast below lossless.
    if (size > kMaxDimension) throw std::logic_error("a PNG chunk of more than 2^31 - 1 bytes");
    uint8_t head[8];
    big32(head, static_cast<uint32_t>(size));
    for (int i = 0; i < 4; ++i)
        head[4 + i] = static_cast<uint8_t>(type[i]);
    // The CRC starts at the type, leaving out the length in the first four bytes.
    uLong crc = crc32_z(crc32_z(0, nullptr, 0), head + 4, 4);
    // Skipped for an empty chunk: given a null pointer, crc32_z returns its starting value and the
    // type's CRC would be lost.
    if (size > 0) crc = crc32_z(crc, data, size);
    uint8_t tail[4];
    big32(tail, static_cast<uint32_t>(crc));
    put(head, sizeof head);
    put(data, size);
    put(tail, sizeof tail);
}

void PngChunkWriter::begin(const PngImageFormat &format) {
    // Checked before the first byte, so a refused format writes nothing.
    checkFormat(format);
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    put(kSignature, sizeof kSignature);
    std::vector<uint8_t> data;
    putBig32(data, format.width);
    putBig32(data, format.height);
    // Deflate compression, adaptive filtering (method 0), no interlace.
    for (const unsigned byte : {format.bitDepth, unsigned(format.colorType), 0u, 0u, 0u})
        data.push_back(static_cast<uint8_t>(byte));
    chunk("IHDR", data.data(), data.size());
    if (format.colorType == PngColorType::Palette) {
        data.clear();
        for (const PngColor &color : format.palette)
            for (const uint8_t sample : {color.red, color.green, color.blue})
                data.push_back(sample);
        chunk("PLTE", data.data(), data.size());
    }
    // Both axes are needed; a zero in either leaves the chunk out.
    if (format.xPixelsPerMetre > 0 && format.yPixelsPerMetre > 0) {
        data.clear();
        putBig32(data, format.xPixelsPerMetre);
        putBig32(data, format.yPixelsPerMetre);
        data.push_back(1); // the unit is the metre
        chunk("pHYs", data.data(), data.size());
    }
}

void PngChunkWriter::end() {
    chunk("IEND", nullptr, 0);
}

} // namespace wpgtool
