// The loader on arbitrary bytes, with the read-buffer size, the descriptor's
// Flags, Width, Height, BitsPerPixel and OrderMode, a failing callback and a
// failing allocation taken from the input's tail. The header scan on the
// same bytes tells what the loader must answer; the row callback checks
// every argument of every row.
#include "codec/codec_path.hpp"
#include "fuzz_support.hpp"
#include "header_scan.hpp"
#include "load_options.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// Far above any row buffer a file can ask for (4 x 65535 + 16 bytes), but a
// caller-set Width can ask for more: the kernel then has no such block.
constexpr uint32_t kMaxAlloc = 16u << 20;
constexpr uintptr_t kContext = 0x5EED;
constexpr uintptr_t kParam = 0xCA11;
constexpr uint8_t kNeverFail = 0xFF;

struct Expectation {
    BitmapDescriptor *bitmap;
    uint64_t rowBytes; // of the file's rows
    uint32_t fileHeight;
    uint8_t failRow;
    int32_t failValue;
};

struct Observed {
    int32_t rows = 0;
    int32_t failedWith = STATUS_OK;
};

Expectation expected;
Observed observed;

int32_t checkRow(uintptr_t context, BitmapDescriptor *bitmap, uint8_t *row, int32_t flags,
                 int32_t index, int32_t rowCount, uintptr_t param) {
    FUZZ_CHECK(observed.failedWith == STATUS_OK); // no row after the callback failed
    FUZZ_CHECK_EQ(context, kContext);
    FUZZ_CHECK_EQ(param, kParam);
    FUZZ_CHECK(bitmap == expected.bitmap);
    FUZZ_CHECK_EQ(rowCount, 1);
    FUZZ_CHECK_EQ(index, observed.rows);
    FUZZ_CHECK(static_cast<uint32_t>(index) < expected.fileHeight);
    // ROW_LAST follows the descriptor's Height as it stands now.
    const bool last = static_cast<int64_t>(index) == static_cast<int64_t>(bitmap->Height) - 1;
    FUZZ_CHECK_EQ(flags, ROW_ALWAYS | (index == 0 ? ROW_FIRST : 0) | (last ? ROW_LAST : 0));
    FUZZ_CHECK(row != nullptr);
    if (expected.rowBytes != 0) {
        // The sanitizer proves that the whole row lies in one live block.
        volatile uint8_t sink = row[0];
        sink = row[expected.rowBytes - 1];
        (void)sink;
    }
    ++observed.rows;
    if (expected.failRow != kNeverFail && index == expected.failRow &&
        expected.failValue != STATUS_OK) {
        observed.failedWith = expected.failValue;
        return expected.failValue;
    }
    return STATUS_OK;
}

bool validRequestDepth(int32_t bpp) {
    return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
}

// The fields that the loader may write once the file has been accepted.
constexpr fuzz::ByteRange kLoaderWrites[] = {
    {offsetof(BitmapDescriptor, Width), 12}, // through krnInitBitmap
    {offsetof(BitmapDescriptor, ColorCount), sizeof(int32_t)},
    {offsetof(BitmapDescriptor, Palette), sizeof(KrnPalette)},
    {offsetof(BitmapDescriptor, RowOrder), sizeof(int32_t)},
    {offsetof(BitmapDescriptor, OrderMode), sizeof(int32_t)},
    {offsetof(BitmapDescriptor, XResolution), 8},
};

// The file's first bitmap record and its colours as the header scan finds
// them, gathering colormaps as the loader does (a colormap that runs past the
// end of the file fails a gathering scan but not the information query).
int32_t scanFile(wpg::ScanResult &scan) {
    fake::Kernel &kernel = fake::Kernel::instance();
    const int32_t handle = kernel.openForHost("in.wpg");
    std::memset(&scan, 0, sizeof scan);
    const int32_t status = wpg::wpgScanHeader(handle, &scan, 1);
    kernel.closeForHost(handle);
    return status;
}

// Depth 1: black and white, white first when the red byte of colormap entry
// 0 is nonzero. Depths 4 and 8: the gathered colormap, as blue, green, red, 0.
void checkPalette(const BitmapDescriptor &bitmap, const wpg::ScanResult &scan) {
    if (scan.bitsPerPixel == 1) {
        FUZZ_CHECK_EQ(bitmap.ColorCount, 2);
    } else {
        FUZZ_CHECK_EQ(bitmap.ColorCount, scan.colorCount);
    }
    if (bitmap.ColorCount <= 0) return;
    const fake::Palette *palette = fake::Kernel::instance().palette(bitmap.Palette);
    FUZZ_CHECK(palette != nullptr);
    FUZZ_CHECK_EQ(palette->count, bitmap.ColorCount);
    for (int32_t i = 0; i < palette->count; ++i) {
        const uint8_t *entry = &palette->entries[4 * static_cast<size_t>(i)];
        const uint8_t *rgb = scan.colormap[i];
        if (scan.bitsPerPixel == 1) {
            const uint8_t white = (scan.colormap[0][0] != 0) == (i == 0) ? 255 : 0;
            FUZZ_CHECK(entry[0] == white && entry[1] == white && entry[2] == white);
        } else {
            FUZZ_CHECK(entry[0] == rgb[2] && entry[1] == rgb[1] && entry[2] == rgb[0]);
        }
        FUZZ_CHECK_EQ(entry[3], 0);
    }
}

// Every dispatch path of the row decoder that the processor runs gets its
// share of the inputs: the input's size picks the path, so that an input
// replays on the path that it failed on.
void forcePathFor(size_t size) {
    static const std::vector<wpg::CodecPath> paths = [] {
        std::vector<wpg::CodecPath> found;
        for (const wpg::CodecPath path : wpg::kCodecPaths)
            if (wpg::processorRuns(path)) found.push_back(path);
        return found;
    }();
    FUZZ_CHECK(wpg::forceCodecPath(paths[size % paths.size()]));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    forcePathFor(size);
    size_t fileSize = 0;
    const fuzz::LoadOptions options = fuzz::readLoadOptions(data, size, &fileSize);
    fake::Kernel &kernel = fake::Kernel::instance();
    kernel.setJournaling(false);
    kernel.putFile("in.wpg", std::vector<uint8_t>(data, data + fileSize));

    wpg::ScanResult scan;
    const int32_t scanStatus = scanFile(scan);
    const uint32_t fileDepth = scan.bitsPerPixel;
    const bool loadable =
        scanStatus == STATUS_OK && (fileDepth == 1 || fileDepth == 4 || fileDepth == 8);

    fuzz::Guarded<BitmapDescriptor> bitmap;
    bitmap.value.Flags = options.flags;
    bitmap.value.Width = options.width;
    bitmap.value.Height = options.height;
    bitmap.value.BitsPerPixel = options.bitsPerPixel();
    bitmap.value.OrderMode = options.orderMode;
    const BitmapDescriptor bitmapBefore = bitmap.value;

    static const char kName[] = "in.wpg";
    fuzz::Guarded<LoadRequest> request;
    request.value.FileName = kName;
    request.value.Bitmap = &bitmap.value;
    request.value.RowCallback = checkRow;
    request.value.CallbackParam = kParam;
    request.value.ReadBufferSize = options.readBufferSize;
    request.value.CallbackContext = kContext;
    const fuzz::Guarded<LoadRequest> requestBefore = request;

    expected = Expectation{&bitmap.value, loadable ? fuzz::rowBytes(scan.width, fileDepth) : 0,
                           loadable ? scan.height : 0, options.failRow, options.failValue};
    observed = Observed{};
    fake::Faults faults;
    faults.maxAllocBytes = kMaxAlloc;
    if (options.failAlloc == 1 || options.failAlloc == 2) faults.failAllocAt = options.failAlloc;
    kernel.setFaults(faults);

    const int32_t status = fltLoad(&request.value);

    FUZZ_CHECK(bitmap.guardsIntact());
    FUZZ_CHECK(std::memcmp(&request, &requestBefore, sizeof request) == 0);

    if (!validRequestDepth(bitmapBefore.BitsPerPixel)) {
        FUZZ_CHECK_EQ(status, STATUS_BAD_BITS_PER_PIXEL);
        FUZZ_CHECK(std::memcmp(&bitmap.value, &bitmapBefore, sizeof bitmapBefore) == 0);
        FUZZ_CHECK_EQ(kernel.peakLiveBytes(), 0u);
    } else if (!loadable) {
        FUZZ_CHECK_EQ(status, STATUS_BAD_FORMAT);
        FUZZ_CHECK(std::memcmp(&bitmap.value, &bitmapBefore, sizeof bitmapBefore) == 0);
        FUZZ_CHECK_EQ(kernel.peakLiveBytes(), 0u);
    } else {
        const BitmapDescriptor &got = bitmap.value;
        FUZZ_CHECK(fuzz::sameOutside(&got, &bitmapBefore, sizeof got, kLoaderWrites,
                                     std::size(kLoaderWrites)));
        if ((options.flags & BITMAP_PREPARED) == 0) {
            FUZZ_CHECK_EQ(got.Width, static_cast<int32_t>(scan.width));
            FUZZ_CHECK_EQ(got.Height, static_cast<int32_t>(scan.height));
            FUZZ_CHECK_EQ(got.BitsPerPixel, static_cast<int32_t>(scan.bitsPerPixel));
        } else {
            FUZZ_CHECK_EQ(got.Width, bitmapBefore.Width);
            FUZZ_CHECK_EQ(got.Height, bitmapBefore.Height);
            FUZZ_CHECK_EQ(got.BitsPerPixel, bitmapBefore.BitsPerPixel);
        }
        checkPalette(got, scan);
        FUZZ_CHECK_EQ(got.RowOrder, 0);
        FUZZ_CHECK_EQ(got.OrderMode,
                      options.orderMode == 0 || options.orderMode == 1 ? options.orderMode : 1);
        FUZZ_CHECK_EQ(got.XResolution, scan.xResolution);
        FUZZ_CHECK_EQ(got.YResolution, scan.yResolution);

        // The row buffer: four bytes per pixel of the wider of the two widths.
        const int64_t widest = std::max<int64_t>(got.Width, scan.width);
        const uint64_t rowBuffer = 4 * static_cast<uint64_t>(widest) + 16;
        const bool noMemory = options.readBufferSize == 0 || options.failAlloc == 1 ||
                              options.failAlloc == 2 || rowBuffer > kMaxAlloc;
        if (noMemory) {
            FUZZ_CHECK_EQ(status, STATUS_NO_MEMORY);
            FUZZ_CHECK_EQ(observed.rows, 0);
        } else if (observed.failedWith != STATUS_OK) {
            // The callback's own result, unchanged, and no row after it.
            FUZZ_CHECK_EQ(status, observed.failedWith);
            FUZZ_CHECK_EQ(observed.rows, options.failRow + 1);
        } else if (status == STATUS_OK) {
            FUZZ_CHECK_EQ(static_cast<uint32_t>(observed.rows), expected.fileHeight);
        } else {
            FUZZ_CHECK_EQ(status, STATUS_DECODE_FAILED);
            FUZZ_CHECK(static_cast<uint32_t>(observed.rows) < expected.fileHeight);
        }
        // A read buffer and a row buffer, nothing else, whatever the file.
        if (!noMemory) FUZZ_CHECK(kernel.peakLiveBytes() <= options.readBufferSize + rowBuffer);
    }

    fuzz::checkReleasedAndReset();
    return 0;
}
