#include "bitmap_data.hpp"

#include "reasons.hpp"
#include "wpg2_format.hpp"

#include <cstdint>
#include <cstring>
#include <limits>

namespace wpg::wpg2 {

namespace {

constexpr uint8_t kLastLiteral = 0x7C;
constexpr uint8_t kNoOutput = 0x7D;
constexpr uint8_t kZeroRun = 0x7F;
constexpr uint8_t kRowRepeat = 0xFE;

// A literal copies at most 0x7C + 1 = 125 bytes and a zero run writes at
// most 0xFF + 1 = 256. Where this much room is left in the codes and in the
// picture, a literal is copied as a fixed block of kLiteralBlock bytes and a
// zero run stored as one of kZeroBlock: fixed sizes that the compiler makes
// a few vector moves of, in place of a call that must look at the count. The
// bytes past the run are written again by the codes after it, or stay
// unpromised when the decode is refused.
constexpr size_t kLiteralBlock = 128;
constexpr size_t kZeroBlock = 256;
static_assert(kLiteralBlock >= size_t{kLastLiteral} + 1);

std::string at(size_t offset) {
    return " at offset " + std::to_string(offset);
}

} // namespace

std::string pixelLayout(uint32_t width, uint32_t height, uint8_t bitsPerPixel, size_t maxBytes,
                        PixelLayout &layout) {
    // Width and height are 16-bit fields: the row's bits and the picture's
    // bytes stay far inside 64 bits (65535 x 65535 x 3 < 2^34).
    const uint64_t rowBytes = (uint64_t{width} * bitsPerPixel + 7) / 8;
    const uint64_t total = rowBytes * height;
    const uint64_t limit = std::min<uint64_t>(maxBytes, std::numeric_limits<size_t>::max());
    if (total > limit)
        return "a picture of " + std::to_string(width) + " x " + std::to_string(height) + " at " +
               std::to_string(bitsPerPixel) + " bits takes " + std::to_string(total) +
               " bytes, more than the " + std::to_string(limit) + " allowed";
    layout = {width, height, bitsPerPixel, static_cast<size_t>(rowBytes),
              static_cast<size_t>(total)};
    return {};
}

std::string uncompressedRowsStart(std::span<const uint8_t> pixels, size_t offset,
                                  const PixelLayout &layout, size_t &start) {
    const size_t size = pixels.size();
    if (size == layout.totalBytes) {
        start = 0;
        return {};
    }
    if (size >= kPrefixSize && size - kPrefixSize == layout.totalBytes &&
        pixels[0] == kPrefixMark) {
        start = kPrefixSize;
        return {};
    }
    return "the uncompressed pixels" + at(offset) + " are " + std::to_string(size) +
           " bytes, but " + std::to_string(layout.height) + " rows of " +
           std::to_string(layout.rowBytes) + " bytes take " + std::to_string(layout.totalBytes);
}

std::string decodeRunLength(std::span<const uint8_t> codes, size_t offset, size_t rowBytes,
                            std::span<uint8_t> out) {
    if (rowBytes == 0 || out.size() % rowBytes != 0)
        return "rows of " + std::to_string(rowBytes) + " bytes do not fill a picture of " +
               std::to_string(out.size());
    const uint8_t *in = codes.data();
    const uint8_t *const inEnd = in + codes.size();
    uint8_t *const outStart = out.data();
    uint8_t *put = outStart;
    uint8_t *const outEnd = outStart + out.size();
    const uint8_t *const first = in;
    const auto codeAt = [&](const uint8_t *code) {
        return "the run-length code " + hex(*code) + at(offset + size_t(code - first));
    };
    while (in != inEnd) {
        const uint8_t *const code = in;
        const uint8_t op = *in++;
        if (op <= kLastLiteral) {
            const size_t count = size_t{op} + 1;
            if (count > size_t(inEnd - in))
                return codeAt(code) + " copies " + std::to_string(count) +
                       " bytes, past the end of the bitmap data";
            if (count > size_t(outEnd - put))
                return codeAt(code) + " copies " + std::to_string(count) +
                       " bytes, past the end of the picture (" + std::to_string(outEnd - put) +
                       " bytes left)";
            if (size_t(inEnd - in) >= kLiteralBlock && size_t(outEnd - put) >= kLiteralBlock)
                std::memcpy(put, in, kLiteralBlock);
            else
                std::memcpy(put, in, count);
            put += count;
            in += count;
            continue;
        }
        if (op != kNoOutput && op != kZeroRun && op != kRowRepeat)
            return codeAt(code) + " has no known meaning";
        if (in == inEnd) return codeAt(code) + " is cut short by the end of the bitmap data";
        const uint8_t n = *in++;
        if (op == kNoOutput) continue;
        if (op == kZeroRun) {
            const size_t count = size_t{n} + 1;
            if (count > size_t(outEnd - put))
                return codeAt(code) + " gives " + std::to_string(count) +
                       " zero bytes, past the end of the picture (" + std::to_string(outEnd - put) +
                       " bytes left)";
            if (size_t(outEnd - put) >= kZeroBlock)
                std::memset(put, 0, kZeroBlock);
            else
                std::memset(put, 0, count);
            put += count;
            continue;
        }
        const size_t done = size_t(put - outStart);
        if (done == 0 || done % rowBytes != 0)
            return codeAt(code) + " repeats the previous row, but comes " +
                   (done == 0 ? std::string("before the first row")
                              : std::to_string(done % rowBytes) + " bytes into a row");
        if (n > size_t(outEnd - put) / rowBytes)
            return codeAt(code) + " repeats a row " + std::to_string(n) +
                   " times, past the end of the picture (" +
                   std::to_string(size_t(outEnd - put) / rowBytes) + " rows left)";
        for (uint8_t i = 0; i < n; ++i) {
            std::memcpy(put, put - rowBytes, rowBytes);
            put += rowBytes;
        }
    }
    if (put != outEnd)
        return "the run-length data ends" + at(offset + codes.size()) + " after " +
               std::to_string(put - outStart) + " of the picture's " + std::to_string(out.size()) +
               " bytes";
    return {};
}

} // namespace wpg::wpg2
