/*
 * Saves an image built from the input through fltSave on the fake kernel, works out which status
 * the injected fault must give, and loads the resulting file again. The conversion callbacks play
 * the host: they hand out the buffers of a Host record and check each call's arguments and order.
 * They and the load's row callback find their records through the file-level pointers host and
 * loaded, which must be set before fltSave or fltLoad runs, so only one round trip can run at a
 * time. Faults are set before the save and cleared before the load.
 */
#include "roundtrip_run.hpp"

#include "fuzz_support.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// Arbitrary marks. The two parameters must reach convertBegin and convertRow unchanged; the state
// is given out by convertBegin and must come back in convertRow and convertEnd.
constexpr uintptr_t kParam1 = 0x1111, kParam2 = 0x2222, kState = 0x5747;
constexpr char kName[] = "out.wpg";

// The host's side of a save: the bitmap, its converted form, one row buffer
// and the colour table, and a record of the calls the saver made.
struct Host {
    fuzz::Guarded<BitmapDescriptor> bitmap;
    fuzz::Guarded<BitmapDescriptor> converted;
    std::unique_ptr<uint8_t[]> rowBuffer;   // exactly one row, so reads past it show
    std::vector<uint8_t> colorTable;        // 8 bytes, then 256 entries of 4
    std::vector<std::vector<uint8_t>> rows; // in the bitmap's own numbering
    // Below 1 means that the conversion did not begin.
    int32_t beginResult = 1;
    // The failing call is counted from 0, so -1 matches none.
    int32_t failingRowCall = -1, rowFailure = 1;

    int begins = 0, rowCalls = 0, ends = 0;
    // The row index convertRow must be asked for next, and the step to the one after it.
    int32_t nextIndex = 0, indexStep = 1;
};

// Points at a local of roundTrip, so it is good only during that call.
Host *host = nullptr;

// Hands out the pointers even when beginResult reports a failure, because convertEnd is still
// expected then and compares them.
int32_t convertBegin(BitmapDescriptor *bitmap, BitmapDescriptor **converted, int32_t bitsPerPixel,
                     uintptr_t *state, uint8_t **rowBuffer, int32_t rowCount, uintptr_t param1,
                     uintptr_t param2, uint8_t **colorTable) {
    FUZZ_CHECK(host->begins == 0 && host->ends == 0);
    ++host->begins;
    FUZZ_CHECK(bitmap == &host->bitmap.value);
    FUZZ_CHECK_EQ(bitsPerPixel, host->converted.value.BitsPerPixel);
    FUZZ_CHECK_EQ(rowCount, 1);
    FUZZ_CHECK(param1 == kParam1 && param2 == kParam2);
    // The saver must clear its out pointers before the call.
    FUZZ_CHECK(*converted == nullptr && *rowBuffer == nullptr && *colorTable == nullptr);
    *converted = &host->converted.value;
    *rowBuffer = host->rowBuffer.get();
    *colorTable = host->colorTable.data();
    *state = kState;
    return host->beginResult;
}

int32_t convertRow(BitmapDescriptor *bitmap, BitmapDescriptor *converted, uint8_t *rowBuffer,
                   int32_t index, int32_t rowCount, uintptr_t state, uintptr_t param1,
                   uintptr_t param2, uint8_t *colorTable) {
    // No row may be asked for once beginning has failed or the conversion has ended.
    FUZZ_CHECK(host->begins == 1 && host->ends == 0 && host->beginResult >= 1);
    FUZZ_CHECK(bitmap == &host->bitmap.value && converted == &host->converted.value);
    FUZZ_CHECK(rowBuffer == host->rowBuffer.get() && colorTable == host->colorTable.data());
    FUZZ_CHECK(state == kState && param1 == kParam1 && param2 == kParam2);
    FUZZ_CHECK_EQ(rowCount, 1);
    // Rows must come singly and in order, with none skipped or repeated: 0, 1, 2 or, for RowOrder
    // 2 and three rows, 2, 1, 0.
    FUZZ_CHECK_EQ(index, host->nextIndex);
    host->nextIndex += host->indexStep;
    const std::vector<uint8_t> &row = host->rows.at(static_cast<size_t>(index));
    std::copy(row.begin(), row.end(), rowBuffer);
    // Compares the count before this call, so failingRowCall 0 fails the first one. The row has
    // been copied by then; only the result tells the saver of the failure.
    return host->rowCalls++ == host->failingRowCall ? host->rowFailure : STATUS_OK;
}

int32_t convertEnd(BitmapDescriptor *bitmap, BitmapDescriptor **converted, uintptr_t *state,
                   uint8_t **rowBuffer, uint8_t **colorTable) {
    // Requires one begin but not a successful one: the end is due after a failed begin too.
    FUZZ_CHECK(host->begins == 1 && host->ends == 0);
    ++host->ends;
    FUZZ_CHECK(bitmap == &host->bitmap.value);
    FUZZ_CHECK(*converted == &host->converted.value && *rowBuffer == host->rowBuffer.get() &&
               *colorTable == host->colorTable.data() && *state == kState);
    *state = 0;
    return 1;
}

// The rows as the load gives them back.
struct Loaded {
    std::vector<std::vector<uint8_t>> rows;
    uint64_t rowBytes = 0;
};
// Set to a local record before each load; keepRow appends to it.
Loaded *loaded = nullptr;

// Copies the row, taking its length from loaded->rowBytes, which must therefore be set before the
// load. With 0 there, rows are counted but none of their bytes are read.
int32_t keepRow(uintptr_t, BitmapDescriptor *, uint8_t *row, int32_t, int32_t, int32_t, uintptr_t) {
    loaded->rows.emplace_back(row, row + loaded->rowBytes);
    return STATUS_OK;
}

int32_t load(BitmapDescriptor &bitmap, uint32_t readBufferSize) {
    LoadRequest request{};
    request.FileName = kName;
    request.Bitmap = &bitmap;
    request.RowCallback = keepRow;
    request.ReadBufferSize = readBufferSize;
    // The load is asked for depth 8 whatever was saved; on success checkLoadsBack expects the
    // file's own depth in this field.
    bitmap.BitsPerPixel = 8;
    return fltLoad(&request);
}

// Skips the table's 8 leading bytes and leaves out the entry's fourth byte: entry 1 is bytes 12 to
// 14.
std::array<uint8_t, 3> tableEntry(const std::vector<uint8_t> &table, int k) {
    const size_t at = 8 + 4 * static_cast<size_t>(k);
    return {table[at], table[at + 1], table[at + 2]};
}

std::array<uint8_t, 3> paletteEntry(const fake::Palette &palette, int k) {
    const size_t at = 4 * static_cast<size_t>(k);
    return {palette.entries[at], palette.entries[at + 1], palette.entries[at + 2]};
}

// Checks that the file reads back as the image that was saved: the same
// size, depth, resolution, rows and colours.
void checkLoadsBack(const Host &saved, const fuzz::RoundTripImage &input, uint32_t depth,
                    uint64_t rowBytes, bool reversed) {
    fake::Kernel &kernel = fake::Kernel::instance();
    BitmapDescriptor bitmap{};
    Loaded back;
    back.rowBytes = rowBytes;
    loaded = &back;
    // Blocks of a few bytes are the load target's business; here they would
    // only slow every input down.
    const uint32_t readBufferSize = 16u + input.readBufferSize;
    FUZZ_CHECK_EQ(load(bitmap, readBufferSize), STATUS_OK);
    const BitmapDescriptor &converted = saved.converted.value;
    FUZZ_CHECK_EQ(bitmap.Width, converted.Width);
    FUZZ_CHECK_EQ(bitmap.Height, converted.Height);
    FUZZ_CHECK_EQ(bitmap.BitsPerPixel, static_cast<int32_t>(depth));
    // Only the low 16 bits survive the file: 0x10060 comes back as 0x60, which is 96.
    FUZZ_CHECK_EQ(bitmap.XResolution, converted.XResolution & 0xFFFF);
    FUZZ_CHECK_EQ(bitmap.YResolution, converted.YResolution & 0xFFFF);
    FUZZ_CHECK_EQ(back.rows.size(), saved.rows.size());

    const std::vector<uint8_t> &table = saved.colorTable;
    // At depth 1 the saver stores pixels complemented when entry 0 is the
    // lighter colour (red nonzero), and writes the colormap to match.
    const bool complement = depth == 1 && table[10] != 0;
    const uint8_t mask = complement ? 0xFF : 0x00;
    for (size_t i = 0; i < back.rows.size(); ++i) {
        // A reversed save sends its last row first, so of three rows the first one loaded is
        // saved.rows[2].
        const std::vector<uint8_t> &source = saved.rows[reversed ? saved.rows.size() - 1 - i : i];
        if (mask == 0) {
            FUZZ_CHECK(back.rows[i] == source);
            continue;
        }
        for (uint64_t x = 0; x < rowBytes; ++x)
            FUZZ_CHECK_EQ(back.rows[i][x], source[x] ^ mask);
    }

    // Can be negative or above 256, as roundTrip sets it from -5 to 264.
    const int32_t count = converted.ColorCount;
    const fake::Palette *palette = kernel.palette(bitmap.Palette);
    if (depth == 1) {
        FUZZ_CHECK_EQ(bitmap.ColorCount, 2);
        FUZZ_CHECK(palette != nullptr);
        const std::array<uint8_t, 3> black{0, 0, 0}, white{255, 255, 255};
        // At depth 1 colours are compared only if the source has two different entries, each black
        // or white. For other palettes just the pixel bits and the count of 2 are checked.
        const bool sourceTwoTone =
            count >= 2 && tableEntry(table, 0) != tableEntry(table, 1) &&
            (tableEntry(table, 0) == black || tableEntry(table, 0) == white) &&
            (tableEntry(table, 1) == black || tableEntry(table, 1) == white);
        if (sourceTwoTone) {
            // The mend: every pixel keeps its colour, whatever the order of
            // the palette. Stored bit b stands for source value b ^ complement.
            for (int b = 0; b < 2; ++b)
                FUZZ_CHECK(paletteEntry(*palette, b) ==
                           tableEntry(table, b ^ (complement ? 1 : 0)));
        }
    } else {
        // Depth 4 writes as many entries as the count allows, so -5 gives 0 and 20 gives 16. Depth
        // 8 writes the full 256 whatever the count says.
        const int32_t written = depth == 4 ? std::clamp(count, 0, 16) : 256;
        FUZZ_CHECK_EQ(bitmap.ColorCount, written);
        for (int k = 0; k < written; ++k)
            FUZZ_CHECK(paletteEntry(*palette, k) == tableEntry(table, k));
    }
}

// Asks what really happened rather than what was injected: a fault set for the 16th write never
// strikes a save that makes only five, and that save must succeed. A write counts as failed when
// its result differs from the byte count asked for.
bool journalShowsAFailedWriteOrSeek() {
    for (const fake::Call &call : fake::Kernel::instance().journal()) {
        if (call.service == fake::Service::Write && call.result != call.args[1]) return true;
        if (call.service == fake::Service::Seek && call.result < 0) return true;
    }
    return false;
}

} // namespace

namespace fuzz {

int roundTrip(const RoundTripImage &input, const RoundTripLimits &limits,
              const std::function<void(uint8_t *pixels, size_t count)> &nextPixels) {
    static constexpr uint32_t kDepths[] = {1, 4, 8};
    // Bit 7 is masked off first, so it does not influence the depth: 2 and 0x82 both give 8.
    const uint32_t depth = kDepths[(input.depthChoice & 0x7F) % 3];
    const bool tooLarge = (input.depthChoice & 0x80) != 0;

    int64_t width = input.width, height = input.height;
    const uint64_t rowBytes = fuzz::rowBytes(static_cast<uint64_t>(width), depth);
    height = std::min<int64_t>(height, limits.maxRows);
    // A width of 0 gives rows of no bytes, which must not be divided by. Otherwise 65536 bytes at
    // 1000 a row leave 65 rows.
    if (rowBytes != 0)
        height = std::min<int64_t>(height, static_cast<int64_t>(limits.maxImageBytes / rowBytes));
    // Comes after the row limits, which would otherwise pull the height back into range. rowBytes
    // still belongs to the old width, but no row is filled in this case.
    if (tooLarge) {
        // One side beyond the 16-bit fields: refused before any row.
        (input.depthChoice & 0x40 ? width : height) = 65536 + input.faultAt % 4;
        height = std::min<int64_t>(height, 65536 + 3);
    }

    Host saved;
    host = &saved;
    BitmapDescriptor &bitmap = saved.bitmap.value;
    bitmap.Height = static_cast<int32_t>(height);
    // Makes order 2 common: 1, 5 and 9 all become 2. Other values pass through as signed bytes, so
    // 255 arrives as -1.
    bitmap.RowOrder = input.rowOrder % 4 == 1 ? 2 : static_cast<int8_t>(input.rowOrder);
    BitmapDescriptor &converted = saved.converted.value;
    converted.Width = static_cast<int32_t>(width);
    converted.Height = static_cast<int32_t>(height);
    converted.BitsPerPixel = static_cast<int32_t>(depth);
    converted.ColorCount = static_cast<int32_t>(input.colorCount % 270) - 5;
    converted.XResolution = input.xResolution | static_cast<uint32_t>(input.resolutionHigh) << 16;
    converted.YResolution = input.yResolution;

    // The 8 leading bytes and each entry's fourth byte keep 0xEE, so they stand out if taken for
    // colours.
    saved.colorTable.assign(8 + 4 * 256, 0xEE);
    for (int k = 0; k < 256; ++k) {
        uint8_t *entry = &saved.colorTable[8 + 4 * static_cast<size_t>(k)];
        if (input.paletteKind <= 1 && k < 2) {
            // Kind 0 gives 0 then 255, kind 1 gives 255 then 0.
            const uint8_t value = (k == 0) == (input.paletteKind == 1) ? 255 : 0;
            entry[0] = entry[1] = entry[2] = value;
        } else if (static_cast<size_t>(3 * k + 2) < input.paletteBytes.size()) {
            std::copy_n(&input.paletteBytes[3 * static_cast<size_t>(k)], 3, entry);
        } else {
            // Fills entries the input does not supply, from 16 on when it has a palette: entry 16
            // is 80, 181, 209. The odd multipliers keep these entries distinct, so a shifted
            // palette shows.
            entry[0] = static_cast<uint8_t>(k * 37);
            entry[1] = static_cast<uint8_t>(k * 91 + 5);
            entry[2] = static_cast<uint8_t>(k * 13 + 1);
        }
    }

    const uint64_t rowsKept = tooLarge ? 0 : static_cast<uint64_t>(height);
    saved.rowBuffer.reset(new uint8_t[tooLarge ? 1 : rowBytes]);
    saved.rows.resize(rowsKept);
    // Filled from index 0 upwards for either row order, so the order changes how rows are sent but
    // not what they hold.
    for (uint64_t r = 0; r < rowsKept; ++r) {
        std::vector<uint8_t> &row = saved.rows[r];
        row.resize(rowBytes);
        nextPixels(row.data(), row.size());
    }
    const bool reversed = bitmap.RowOrder == 2;
    saved.nextIndex = reversed ? bitmap.Height - 1 : 0;
    saved.indexStep = reversed ? -1 : 1;

    fake::Faults faults;
    const auto fault =
        static_cast<fuzz::SaveFault>(input.fault % static_cast<uint8_t>(fuzz::SaveFault::Count));
    switch (fault) {
    case fuzz::SaveFault::WritesFailFrom:
        faults.failWritesFrom = 1 + input.faultAt % 16;
        break;
    case fuzz::SaveFault::ShortWrite:
        faults.shortWriteAt = 1 + input.faultAt % 16;
        faults.shortWriteBytes = input.faultBytes;
        break;
    case fuzz::SaveFault::RowFails:
        // Counted from 0, unlike the kernel faults, which start at 1. An image with fewer rows
        // never gets there, and a faultValue equal to STATUS_OK makes no failure.
        saved.failingRowCall = input.faultAt % 64;
        saved.rowFailure = input.faultValue;
        break;
    case fuzz::SaveFault::NoMemory:
        faults.failAllocAt = 1;
        break;
    case fuzz::SaveFault::CreateFails:
        faults.failOpen = true;
        break;
    case fuzz::SaveFault::BeginFails:
        // Turns 5 into -5 and keeps 0, so the result is below 1 whatever the input.
        saved.beginResult = input.faultValue > 0 ? -input.faultValue : input.faultValue;
        break;
    case fuzz::SaveFault::BeginAboveOne:
        saved.beginResult = 2 + input.faultAt % 100;
        break;
    case fuzz::SaveFault::SeekFails:
        faults.failSeekAt = 1 + input.faultAt % 3;
        break;
    default:
        break;
    }
    fake::Kernel &kernel = fake::Kernel::instance();
    kernel.setFaults(faults);

    fuzz::Guarded<SaveRequest> request;
    request.value.FileName = kName;
    request.value.Bitmap = &bitmap;
    request.value.BitsPerPixel = static_cast<int32_t>(depth);
    // convertEnd stores 0 through its state pointer, so the comparison after the save also holds
    // if that pointer leads here.
    request.value.ConvertState = 0;
    request.value.ConvertParam1 = kParam1;
    request.value.ConvertParam2 = kParam2;
    request.value.ConvertBegin = convertBegin;
    request.value.ConvertEnd = convertEnd;
    request.value.ConvertRow = convertRow;
    // Taken after the last field is set; a field filled in later would look like a write by the
    // saver.
    const fuzz::Guarded<SaveRequest> requestBefore = request;
    const BitmapDescriptor bitmapBefore = bitmap, convertedBefore = converted;

    const int32_t status = fltSave(&request.value);

    // Nothing outside the request and the host's records was written, and
    // the conversion was ended exactly once.
    FUZZ_CHECK(std::memcmp(&request, &requestBefore, sizeof request) == 0);
    FUZZ_CHECK(saved.bitmap.guardsIntact() && saved.converted.guardsIntact());
    FUZZ_CHECK(std::memcmp(&bitmap, &bitmapBefore, sizeof bitmap) == 0);
    FUZZ_CHECK(std::memcmp(&converted, &convertedBefore, sizeof converted) == 0);
    FUZZ_CHECK_EQ(saved.begins, 1);
    FUZZ_CHECK_EQ(saved.ends, 1);
    // Read before the load, so a leak found here belongs to the save.
    const std::string leaks = kernel.leakReport();
    FUZZ_CHECK(leaks.empty());

    const bool beginFailed = saved.beginResult < 1;
    // The order of these cases matters, as several causes can meet in one input and the earliest
    // decides: an image too large with CreateFails must give STATUS_BAD_FORMAT.
    if (beginFailed || tooLarge || fault == fuzz::SaveFault::CreateFails) {
        FUZZ_CHECK_EQ(status, beginFailed ? saved.beginResult
                              : tooLarge  ? STATUS_BAD_FORMAT
                                          : STATUS_CREATE_FAILED);
        FUZZ_CHECK_EQ(saved.rowCalls, 0);
        FUZZ_CHECK(!kernel.hasFile(kName));
    } else if (fault == fuzz::SaveFault::NoMemory) {
        FUZZ_CHECK_EQ(status, STATUS_NO_MEMORY);
        FUZZ_CHECK_EQ(saved.rowCalls, 0);
        // The file is created before the buffer is asked for, so it exists but is empty.
        FUZZ_CHECK(kernel.hasFile(kName) && kernel.file(kName).empty());
    } else if (saved.rowFailure != STATUS_OK && saved.failingRowCall >= 0 &&
               saved.rowCalls > saved.failingRowCall) {
        // ConvertRow failed: its result, and no row asked for after it. (A
        // failed full-buffer write would have ended the save before.)
        FUZZ_CHECK_EQ(saved.rowCalls, saved.failingRowCall + 1);
        FUZZ_CHECK_EQ(status, saved.rowFailure);
    } else if (journalShowsAFailedWriteOrSeek()) {
        FUZZ_CHECK_EQ(status, STATUS_WRITE_FAILED);
        // The failure may show at any point, even after the last row, so only an upper bound
        // holds.
        FUZZ_CHECK(saved.rowCalls <= height);
    } else {
        FUZZ_CHECK_EQ(status, STATUS_OK);
        FUZZ_CHECK_EQ(saved.rowCalls, height);
    }

    if (status == STATUS_OK) {
        // Faults left in place could strike the load as well. The journal has already been
        // consulted by now.
        kernel.setFaults({});
        kernel.setJournaling(false);
        checkLoadsBack(saved, input, depth, rowBytes, reversed);
    } else if (kernel.hasFile(kName)) {
        // Whatever a failed save left must still load, or fail, cleanly.
        kernel.setFaults({});
        kernel.setJournaling(false);
        BitmapDescriptor loadedBitmap{};
        Loaded back;
        // A failed save may leave a header whose sizes do not match the rows, so keepRow must copy
        // nothing. The load's status is ignored, as success and failure are both acceptable.
        back.rowBytes = 0;
        loaded = &back;
        load(loadedBitmap, 4096);
    }

    fuzz::checkReleasedAndReset();
    return 0;
}

} // namespace fuzz
