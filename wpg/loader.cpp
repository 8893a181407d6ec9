#include "loader.hpp"

#include "codec/row_decoder.hpp"
#include "header_scan.hpp"
#include "layout.hpp"
#include "wpg_kernel.h"

#include <algorithm>
#include <cstring>

namespace wpg {
namespace {

constexpr int32_t kOpenFlags = KRN_OPEN_BINARY;
constexpr int32_t kOpenMode = KRN_MODE_READABLE;

// Room for the widest row a host may read from the buffer (four bytes a pixel)
// and some slack past it.
constexpr int64_t kRowBufferBytesPerPixel = 4;
constexpr int64_t kRowBufferSlack = 16;

constexpr size_t kPaletteEntryBytes = 4; // blue, green, red, 0

// The host may ask for any of its own depths; the file's rows are delivered in
// the file's packing whatever it asked for.
bool isHostDepth(int32_t bitsPerPixel) {
    switch (bitsPerPixel) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
        return true;
    default:
        return false;
    }
}

void setEntry(uint8_t *entry, uint8_t red, uint8_t green, uint8_t blue) {
    entry[0] = blue;
    entry[1] = green;
    entry[2] = red;
    entry[3] = 0;
}

// Two-colour files get a fixed black-and-white palette, ordered by whether
// colour 0 of the file has any red; other depths take the gathered colours.
// Returns the number of entries.
int32_t buildPalette(const ScanResult &scan, uint8_t (&palette)[kMaxColors * kPaletteEntryBytes]) {
    if (scan.bitsPerPixel == 1) {
        const bool whiteFirst = scan.colormap[0][0] != 0;
        const uint8_t first = whiteFirst ? 0xFF : 0x00;
        const uint8_t second = whiteFirst ? 0x00 : 0xFF;
        setEntry(palette, first, first, first);
        setEntry(palette + kPaletteEntryBytes, second, second, second);
        return 2;
    }
    const int32_t count = std::clamp(scan.colorCount, 0, kMaxColors);
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t *rgb = scan.colormap[i];
        setEntry(palette + static_cast<size_t>(i) * kPaletteEntryBytes, rgb[0], rgb[1], rgb[2]);
    }
    return count;
}

// 4 x max(descriptor width, file width) + 16, the widths compared as signed
// values, so a negative descriptor width counts as the smaller. Returns 0 when
// the size does not fit the allocator's 32-bit count.
uint32_t rowBufferSize(int32_t descriptorWidth, uint32_t fileWidth) {
    const int64_t width = std::max<int64_t>(descriptorWidth, fileWidth);
    const int64_t size = kRowBufferBytesPerPixel * width + kRowBufferSlack;
    return size <= int64_t{UINT32_MAX} ? static_cast<uint32_t>(size) : 0;
}

// The coded rows, read in blocks of the request's size, one krnRead a block.
// The next block is read the moment the last byte of a full block is taken; a
// block that came back short held the end of the file, so taking its last byte
// ends the data instead, and bytes left over from an earlier block are never
// decoded.
struct BlockReader {
    int32_t file;
    uint8_t *buffer;
    uint32_t size;
    uint32_t delivered = 0;

    void read(CodedInput &input) noexcept {
        const int32_t got = krnRead(file, buffer, size);
        delivered = got > 0 ? std::min(static_cast<uint32_t>(got), size) : 0;
        input.next = buffer;
        input.end = buffer + delivered;
    }

    static void refill(CodedInput &input) noexcept {
        auto &reader = *static_cast<BlockReader *>(input.context);
        if (reader.delivered == reader.size) reader.read(input);
    }
};

int32_t rowFlags(int32_t index, int32_t descriptorHeight) {
    int32_t flags = ROW_ALWAYS;
    if (index == 0) flags |= ROW_FIRST;
    if (int64_t{index} + 1 == descriptorHeight) flags |= ROW_LAST;
    return flags;
}

// Steps 13 and 14: the block reads, and every row decoded and delivered.
int32_t deliverRows(const LoadRequest &request, const ScanResult &scan, int32_t file,
                    uint8_t *readBuffer, uint8_t *rowBuffer, uint32_t rowBufferBytes) noexcept {
    BitmapDescriptor *bitmap = request.Bitmap;
    BlockReader reader{file, readBuffer, request.ReadBufferSize};
    CodedInput input;
    input.refill = &BlockReader::refill;
    input.context = &reader;
    reader.read(input);

    RowDecoder decoder;
    decoder.row = rowBuffer;
    decoder.rowLength = wpgRowLength(scan.width, scan.bitsPerPixel);
    decoder.capacity = rowBufferBytes;

    const int32_t height = static_cast<int32_t>(scan.height);
    for (int32_t index = 0; index < height; ++index) {
        const RowStatus status = decodeRow(decoder, input);
        if (status == RowStatus::OutOfData) return STATUS_DECODE_FAILED;
        // Only the image's last row may run past its length: nothing follows
        // it that the stray bytes could belong to.
        if (status == RowStatus::Overrun && index != height - 1) return STATUS_DECODE_FAILED;
        const int32_t result =
            request.RowCallback(request.CallbackContext, bitmap, rowBuffer,
                                rowFlags(index, bitmap->Height), index, 1, request.CallbackParam);
        if (result != STATUS_OK) return result;
    }
    return STATUS_OK;
}

} // namespace

int32_t loadBitmap(const LoadRequest &request) noexcept {
    BitmapDescriptor *bitmap = request.Bitmap;
    const int32_t orderMode = bitmap->OrderMode;
    uint8_t palette[kMaxColors * kPaletteEntryBytes] = {};

    if (!isHostDepth(bitmap->BitsPerPixel)) return STATUS_BAD_BITS_PER_PIXEL;

    const int32_t file = krnOpen(request.FileName, kOpenFlags, kOpenMode);
    if (file < 0) return STATUS_OPEN_FAILED;

    // Zeroed first: the scan writes only the colours the file gives, and the
    // palette reads entry 0 and the entries below a colormap's start as well.
    ScanResult scan{};
    if (wpgScanHeader(file, &scan, 1) != STATUS_OK || !wpgIsSupportedDepth(scan.bitsPerPixel)) {
        krnClose(file);
        return STATUS_BAD_FORMAT;
    }

    if ((bitmap->Flags & BITMAP_PREPARED) == 0) {
        krnInitBitmap(bitmap, static_cast<int32_t>(scan.width), static_cast<int32_t>(scan.height),
                      static_cast<int32_t>(scan.bitsPerPixel));
    }
    bitmap->ColorCount = buildPalette(scan, palette);
    if (bitmap->ColorCount > 0) {
        bitmap->Palette = krnCreatePalette(palette, bitmap->ColorCount);
    }
    bitmap->RowOrder = 0;
    bitmap->OrderMode = orderMode == 0 || orderMode == 1 ? orderMode : 1;
    bitmap->XResolution = scan.xResolution;
    bitmap->YResolution = scan.yResolution;

    // A read buffer of no bytes could never hold a coded byte.
    auto *readBuffer = request.ReadBufferSize != 0
                           ? static_cast<uint8_t *>(krnAlloc(request.ReadBufferSize))
                           : nullptr;
    if (readBuffer == nullptr) {
        krnClose(file);
        return STATUS_NO_MEMORY;
    }
    const uint32_t rowBufferBytes = rowBufferSize(bitmap->Width, scan.width);
    auto *rowBuffer =
        rowBufferBytes != 0 ? static_cast<uint8_t *>(krnAlloc(rowBufferBytes)) : nullptr;
    if (rowBuffer == nullptr) {
        krnClose(file);
        krnFree(readBuffer);
        return STATUS_NO_MEMORY;
    }
    // The first row has no previous row: what a repeat-row code leaves of it,
    // and whatever the host reads past it, is zeros.
    std::memset(rowBuffer, 0, rowBufferBytes);

    const int32_t status = deliverRows(request, scan, file, readBuffer, rowBuffer, rowBufferBytes);
    krnFree(readBuffer);
    krnFree(rowBuffer);
    krnClose(file);
    return status;
}

} // namespace wpg
