#include "saver.hpp"

#include "codec/row_encoder.hpp"
#include "colormap_record.hpp"
#include "layout.hpp"
#include "little_endian.hpp"
#include "output_buffer.hpp"
#include "scope_guard.hpp"
#include "wpg_kernel.h"

#include <cstddef>
#include <cstring>

namespace wpg {
namespace {

// Create or truncate, read and write, no text translation; writable.
constexpr int32_t kCreateFlags =
    KRN_OPEN_BINARY | KRN_OPEN_TRUNCATE | KRN_OPEN_CREATE | KRN_OPEN_READ_WRITE;
constexpr int32_t kCreateMode = KRN_MODE_WRITABLE;

constexpr int32_t kOneRow = 1;           // the conversion hands over one row at a time
constexpr int32_t kRowOrderBottomUp = 2; // Bitmap's last row is the top row

// The host's colour table (ColorTable), read as the bytes it is handed as.
const uint8_t *colorEntry(const uint8_t *table, uint32_t index) {
    return table + offsetof(ColorTable, Entries) + sizeof(ColorTableEntry) * index;
}
uint8_t redOf(const uint8_t *entry) {
    return entry[offsetof(ColorTableEntry, Red)];
}
static_assert(sizeof ColorTable::Entries / sizeof(ColorTableEntry) == kMaxColors);

// Where the records of the header area stand.
constexpr uint32_t kStartRecord = 16;
constexpr uint32_t kColormapRecord = 24;
constexpr uint32_t kZeroedHeaderBytes = 40;
constexpr uint32_t kBitmapHeaderSize = 16; // type, 0xFF, two length words, five fields
constexpr uint32_t kBitmapLengthField = 2; // from the bitmap record's type byte
constexpr uint32_t kBitmapDataStart = 6;   // the record's length counts from here

// The conversion that the host sets up, with the three slots that
// ConvertBegin fills. ConvertState stays in the request: the host may change
// it through its address, so every row gets its current value.
class Conversion {
public:
    explicit Conversion(SaveRequest &request) noexcept : request_(request) {}

    int32_t begin() noexcept {
        return request_.ConvertBegin(request_.Bitmap, &descriptor, request_.BitsPerPixel,
                                     &request_.ConvertState, &rowBuffer, kOneRow,
                                     request_.ConvertParam1, request_.ConvertParam2, &colorTable);
    }
    int32_t row(int32_t index) noexcept {
        return request_.ConvertRow(request_.Bitmap, descriptor, rowBuffer, index, kOneRow,
                                   request_.ConvertState, request_.ConvertParam1,
                                   request_.ConvertParam2, colorTable);
    }
    void end() noexcept {
        request_.ConvertEnd(request_.Bitmap, &descriptor, &request_.ConvertState, &rowBuffer,
                            &colorTable);
    }

    BitmapDescriptor *descriptor = nullptr;
    uint8_t *rowBuffer = nullptr;
    uint8_t *colorTable = nullptr;

private:
    SaveRequest &request_;
};

// The image as the file will describe it, taken from the converted
// descriptor once it has been checked.
struct ImageLayout {
    uint16_t width;
    uint16_t height;
    uint16_t bitsPerPixel;
    uint16_t xResolution;
    uint16_t yResolution;
    uint32_t colorCount; // colormap entries written
    uint32_t rowLength;
    bool complement; // depth-1 rows are stored inverted
};

bool fitsDimension(int32_t value) {
    return value >= 0 && static_cast<uint32_t>(value) <= kMaxDimension;
}

// At depths 1 and 4 the colormap holds the image's entries, as many as the
// depth can index; at depth 8 always all 256.
uint32_t colormapEntries(int32_t bitsPerPixel, int32_t colorCount) {
    if (bitsPerPixel == 8) return kMaxColors;
    const int32_t indexable = bitsPerPixel == 1 ? 2 : 16;
    if (colorCount < 0) return 0;
    return static_cast<uint32_t>(colorCount < indexable ? colorCount : indexable);
}

// Refuses what a WPG file cannot hold: another depth than the one asked for,
// or a width or height outside the 16-bit fields.
int32_t describeImage(const Conversion &conversion, int32_t depth, ImageLayout &layout) {
    if (conversion.descriptor == nullptr || conversion.rowBuffer == nullptr ||
        conversion.colorTable == nullptr) {
        return STATUS_BAD_FORMAT;
    }
    const BitmapDescriptor &converted = *conversion.descriptor;
    if (converted.BitsPerPixel != depth) return STATUS_BAD_BITS_PER_PIXEL;
    if (!fitsDimension(converted.Width) || !fitsDimension(converted.Height)) {
        return STATUS_BAD_FORMAT;
    }
    layout.width = static_cast<uint16_t>(converted.Width);
    layout.height = static_cast<uint16_t>(converted.Height);
    layout.bitsPerPixel = static_cast<uint16_t>(depth);
    layout.xResolution = static_cast<uint16_t>(converted.XResolution);
    layout.yResolution = static_cast<uint16_t>(converted.YResolution);
    layout.colorCount = colormapEntries(depth, converted.ColorCount);
    layout.rowLength = wpgRowLength(layout.width, layout.bitsPerPixel);
    // Two-colour images whose first colour is light are stored inverted, so
    // that bit 0 stands for the darker colour as readers that ignore the
    // colormap expect.
    layout.complement = depth == 1 && redOf(colorEntry(conversion.colorTable, 0)) != 0;
    return STATUS_OK;
}

// The record length in the long form: bit 15 of the high word marks it. The
// length is known only after the rows, so the bitmap record always takes
// this form, whose size does not depend on the value.
void putLongLength(uint8_t *field, uint32_t length) {
    writeLe16(field, (length >> 16) | kLongFormBit);
    writeLe16(field + 2, length & 0xFFFF);
}

// Colormap entry k describes the pixels stored with value k. Inverted rows
// swap the two colours of a two-colour image, so their entries swap too.
void putColormapEntries(uint8_t *out, const uint8_t *table, const ImageLayout &layout) {
    for (uint32_t k = 0; k < layout.colorCount; ++k) {
        const uint8_t *entry = colorEntry(table, layout.complement ? 1 - k : k);
        out[kColormapEntrySize * k] = entry[offsetof(ColorTableEntry, Red)];
        out[kColormapEntrySize * k + 1] = entry[offsetof(ColorTableEntry, Green)];
        out[kColormapEntrySize * k + 2] = entry[offsetof(ColorTableEntry, Blue)];
    }
}

// Lays out the file header, start record, colormap record and the bitmap
// record's header at the start of the buffer. Returns the offset of the
// bitmap record; the header area ends 16 bytes after it.
uint32_t putHeaderArea(uint8_t *out, const ImageLayout &layout, const uint8_t *table) {
    std::memset(out, 0, kZeroedHeaderBytes);
    std::memcpy(out, kFileHeaderAsWritten.data(), kFileHeaderAsWritten.size());

    uint8_t *start = out + kStartRecord;
    start[0] = REC_START;
    start[1] = 6;
    start[2] = 0x01;
    start[3] = 0x00;
    writeLe16(start + 4, layout.width);
    writeLe16(start + 6, layout.height);

    // At depth 8 the 256 entries take the word form of the length; at most
    // 16 entries fit the one-byte length.
    uint8_t *entries = putColormapHead(out + kColormapRecord, layout.colorCount);
    putColormapEntries(entries, table, layout);
    const auto bitmap =
        static_cast<uint32_t>(entries - out) + kColormapEntrySize * layout.colorCount;

    uint8_t *record = out + bitmap;
    record[0] = REC_BITMAP;
    record[1] = kLongerLength;
    // A save that ends early leaves this in the file: a long-form length of
    // 0 keeps the record's fields where a reader looks for them.
    putLongLength(record + kBitmapLengthField, 0);
    writeLe16(record + 6, layout.width);
    writeLe16(record + 8, layout.height);
    writeLe16(record + 10, layout.bitsPerPixel);
    writeLe16(record + 12, layout.xResolution);
    writeLe16(record + 14, layout.yResolution);
    return bitmap;
}

// Asks for every row in the order Bitmap gives and codes it into the
// output buffer.
int32_t writeRows(Conversion &conversion, const BitmapDescriptor &bitmap, const ImageLayout &layout,
                  OutputBuffer &output) {
    const int32_t rows = bitmap.Height;
    const bool bottomUp = bitmap.RowOrder == kRowOrderBottomUp;
    for (int32_t n = 0; n < rows; ++n) {
        const int32_t result = conversion.row(bottomUp ? rows - 1 - n : n);
        if (result != STATUS_OK) return result;
        encodeRow(conversion.rowBuffer, layout.rowLength, layout.complement, output);
        if (output.failed()) return STATUS_WRITE_FAILED;
    }
    return STATUS_OK;
}

// Writes the rest of the buffer and the end record, then goes back to fill
// in the bitmap record's length. Each step that fails makes the save fail;
// the rest still runs as far as it can.
int32_t finishFile(int32_t file, OutputBuffer &output, uint32_t bitmap) {
    int32_t status = output.writeRest() ? STATUS_OK : STATUS_WRITE_FAILED;
    const int32_t end = krnSeek(file, 0, KRN_SEEK_CUR);
    if (end < 0) status = STATUS_WRITE_FAILED;

    uint8_t *scratch = output.data();
    scratch[0] = REC_END;
    scratch[1] = 0;
    if (krnWrite(file, scratch, 2) != 2) status = STATUS_WRITE_FAILED;

    const auto lengthField = static_cast<int32_t>(bitmap + kBitmapLengthField);
    if (krnSeek(file, lengthField, KRN_SEEK_SET) != lengthField) return STATUS_WRITE_FAILED;
    // Without the end position there is no length to write.
    if (end < 0) return status;
    // The ten field bytes and every coded byte, not the end record.
    putLongLength(scratch, static_cast<uint32_t>(end) - (bitmap + kBitmapDataStart));
    if (krnWrite(file, scratch, 4) != 4) status = STATUS_WRITE_FAILED;
    return status;
}

} // namespace

int32_t saveBitmap(SaveRequest &request) noexcept {
    if (!wpgIsSupportedDepth(static_cast<uint32_t>(request.BitsPerPixel))) {
        return STATUS_BAD_BITS_PER_PIXEL;
    }

    // Guards run in the reverse order of their declaration. The file's comes
    // first, though the file is opened after the conversion begins, because a
    // save releases the buffer, then the conversion, and the file last.
    int32_t file = -1;
    ScopeGuard closeFile([&file] {
        if (file >= 0) krnClose(file);
    });
    Conversion conversion(request);
    ScopeGuard endConversion([&conversion] { conversion.end(); });

    const int32_t begun = conversion.begin();
    if (begun < 1) return begun;
    ImageLayout layout;
    if (const int32_t status = describeImage(conversion, request.BitsPerPixel, layout);
        status != STATUS_OK) {
        return status;
    }

    file = krnOpen(request.FileName, kCreateFlags, kCreateMode);
    if (file < 0) return STATUS_CREATE_FAILED;

    auto *block = static_cast<uint8_t *>(krnAlloc(OutputBuffer::kSize));
    if (block == nullptr) {
        // The file goes before the conversion here; it stays, created and empty.
        closeFile.releaseNow();
        return STATUS_NO_MEMORY;
    }
    ScopeGuard freeBlock([block] { krnFree(block); });

    OutputBuffer output(file, block);
    const uint32_t bitmap = putHeaderArea(block, layout, conversion.colorTable);
    output.setFill(bitmap + kBitmapHeaderSize);

    if (const int32_t status = writeRows(conversion, *request.Bitmap, layout, output);
        status != STATUS_OK) {
        return status;
    }
    return finishFile(file, output, bitmap);
}

} // namespace wpg
