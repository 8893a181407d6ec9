#include "header_scan.hpp"

#include "layout.hpp"
#include "record_walker.hpp"
#include "wpg_kernel.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace wpg {

// Applies one colormap record: entries from `start` on, as far as index 255.
// The colour count grows to cover start + count even where no entry is read.
// The entries are stored in index order, as the result's colormap holds
// them, so they are read in one piece: the same bytes land in the same places
// as entry by entry, and a record whose length is shorter than its entries is
// read past its end all the same (the caller then goes back to where the
// length says).
bool gatherColormap(int32_t file, ScanResult &result) noexcept {
    uint16_t start;
    uint16_t count;
    if (!readWord(file, start) || !readWord(file, count)) return false;
    if (start < kMaxColors) {
        const uint32_t entries = std::min<uint32_t>(count, kMaxColors - start);
        if (entries > 0 &&
            !readExactly(file, result.colormap + start, entries * sizeof result.colormap[0])) {
            return false;
        }
    }
    const int32_t covered = static_cast<int32_t>(start) + count;
    result.colorCount = std::min(kMaxColors, std::max(result.colorCount, covered));
    return true;
}

bool readBitmapFields(int32_t file, ScanResult &result) noexcept {
    uint16_t width, height, depth, xResolution, yResolution;
    if (!readWord(file, width) || !readWord(file, height) || !readWord(file, depth) ||
        !readWord(file, xResolution) || !readWord(file, yResolution)) {
        return false;
    }
    result.width = width;
    result.height = height;
    result.bitsPerPixel = depth;
    result.xResolution = xResolution;
    result.yResolution = yResolution;
    return true;
}

int32_t wpgScanHeader(int32_t file, ScanResult *result, int32_t gather) noexcept {
    uint8_t header[kFileHeaderSize];
    if (!readExactly(file, header, sizeof header)) return STATUS_READ_FAILED;
    if (std::memcmp(header, kMagic, sizeof kMagic) != 0 ||
        header[kMajorVersionOffset] != kMajorVersion) {
        return STATUS_BAD_FORMAT;
    }
    // The header's own offset field is not trusted: records start right here.
    result->colorCount = 0;
    for (;;) {
        uint8_t type;
        if (!readRecordType(file, type) || type == REC_END) return STATUS_BAD_FORMAT;
        RecordFrame frame;
        if (!readRecordFrame(file, type, frame)) return STATUS_BAD_FORMAT;

        if (type == REC_BITMAP) break;
        // A seek that fails leaves the file where it was, and the fields read
        // from there would be other bytes taken for them: the scan ends.
        if (type == REC_BITMAP2) {
            if (krnSeek(file, kBitmap2Preamble, KRN_SEEK_CUR) < 0) return STATUS_BAD_FORMAT;
            break;
        }
        if (gather != 0 && type == REC_COLORMAP && !gatherColormap(file, *result)) {
            return STATUS_BAD_FORMAT;
        }
        // The next record is found by the length alone, whatever part of a
        // colormap's entries was read. A record reaching past the offsets the
        // 32-bit file services can address reaches past the end of the file.
        if (!seekNextRecord(file, frame)) return STATUS_BAD_FORMAT;
    }
    return readBitmapFields(file, *result) ? STATUS_OK : STATUS_BAD_FORMAT;
}

} // namespace wpg
