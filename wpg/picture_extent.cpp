#include "picture_extent.hpp"

#include "codec/row_decoder.hpp"
#include "header_scan.hpp"
#include "layout.hpp"
#include "record_walker.hpp"
#include "wpg_kernel.h"
#include "wpg_row_length.h"

#include <algorithm>
#include <vector>

namespace wpghost {

namespace {

// The coded rows, read from the file in blocks, counting what was taken.
struct CountingBlocks {
    int32_t file;
    std::vector<uint8_t> buffer = std::vector<uint8_t>(64 * 1024);
    uint32_t delivered = 0;
    int64_t before = 0; // bytes of the blocks before the current one

    void read(wpg::CodedInput &input) {
        before += delivered;
        const int32_t got = krnRead(file, buffer.data(), static_cast<uint32_t>(buffer.size()));
        delivered = got > 0 ? static_cast<uint32_t>(got) : 0;
        input.next = buffer.data();
        input.end = buffer.data() + delivered;
    }

    // As the loader's blocks: a short block held the end of the data.
    static void refill(wpg::CodedInput &input) noexcept {
        auto &blocks = *static_cast<CountingBlocks *>(input.context);
        if (blocks.delivered == blocks.buffer.size()) blocks.read(input);
    }

    int64_t taken(const wpg::CodedInput &input) const {
        return before + (input.next - buffer.data());
    }
};

PictureExtent refused(std::string reason) {
    PictureExtent extent;
    extent.refusal = std::move(reason);
    return extent;
}

// Where the rows of the bitmap whose first coded byte is at the file's
// position end, or -1 when they cannot all be decoded.
int64_t codedRowsEnd(int32_t file, const wpg::ScanResult &fields, int32_t dataStart) {
    const uint32_t rowLength = wpgRowLength(fields.width, fields.bitsPerPixel);
    std::vector<uint8_t> row(rowLength + 16);
    wpg::RowDecoder decoder;
    decoder.row = row.data();
    decoder.rowLength = rowLength;
    decoder.capacity = static_cast<uint32_t>(row.size());
    CountingBlocks blocks{file};
    wpg::CodedInput input;
    input.refill = &CountingBlocks::refill;
    input.context = &blocks;
    blocks.read(input);
    for (uint32_t index = 0; index < fields.height; ++index) {
        const wpg::RowStatus status = wpg::decodeRow(decoder, input);
        if (status == wpg::RowStatus::OutOfData) return -1;
        if (status == wpg::RowStatus::Overrun && index + 1 != fields.height) return -1;
    }
    return dataStart + blocks.taken(input);
}

// The first record boundary at or past `reach`, walking on from `next`: the
// picture's file then ends where a record ends. `reach` itself when the
// records after it do not lead there.
int64_t recordBoundary(int32_t file, int32_t next, int64_t reach) {
    while (next < reach) {
        if (krnSeek(file, next, KRN_SEEK_SET) != next) return reach;
        uint8_t type;
        wpg::RecordFrame frame;
        if (!wpg::readRecordType(file, type) || type == REC_END ||
            !wpg::readRecordFrame(file, type, frame) || !wpg::nextRecordPosition(frame, next))
            return reach;
    }
    // The record that ends there lies inside the file.
    uint8_t last;
    const bool inside =
        krnSeek(file, next - 1, KRN_SEEK_SET) == next - 1 && krnRead(file, &last, 1) == 1;
    return inside ? next : reach;
}

} // namespace

PictureExtent readPictureExtent(int32_t file) {
    uint8_t header[wpg::kFileHeaderSize];
    if (krnRead(file, header, sizeof header) != static_cast<int32_t>(sizeof header))
        return refused("the file header is cut short");
    wpg::ScanResult scan{};
    int64_t reach = 0; // of the colormap entries read
    for (;;) {
        const int32_t at = krnSeek(file, 0, KRN_SEEK_CUR);
        uint8_t type;
        wpg::RecordFrame frame;
        if (!wpg::readRecordType(file, type) || type == REC_END ||
            !wpg::readRecordFrame(file, type, frame))
            return refused("no bitmap record to load");
        int32_t next = 0;
        // The scan stops at a bitmap record without going past it, so only
        // the records before one must lead somewhere.
        const bool reachable = wpg::nextRecordPosition(frame, next);
        const bool bitmap = type == REC_BITMAP || type == REC_BITMAP2;
        if (!reachable && !bitmap)
            return refused("the record at offset " + std::to_string(at) +
                           " reaches past the 2 GiB that 32-bit offsets address");
        if (type == REC_COLORMAP) {
            if (!wpg::gatherColormap(file, scan))
                return refused("the colormap record at offset " + std::to_string(at) +
                               " is cut short");
            reach = std::max<int64_t>(reach, krnSeek(file, 0, KRN_SEEK_CUR));
        } else if (bitmap) {
            if (type == REC_BITMAP2) krnSeek(file, wpg::kBitmap2Preamble, KRN_SEEK_CUR);
            if (!wpg::readBitmapFields(file, scan))
                return refused("the bitmap record at offset " + std::to_string(at) +
                               " is cut short");
            const int32_t dataStart = krnSeek(file, 0, KRN_SEEK_CUR);
            reach = std::max<int64_t>({reach, reachable ? next : 0, dataStart});
            if (wpgIsSupportedDepth(scan.bitsPerPixel) != 0) {
                const int64_t rowsEnd = codedRowsEnd(file, scan, dataStart);
                if (rowsEnd < 0) return refused("its coded rows end early or run past a row");
                reach = std::max(reach, rowsEnd);
            }
            PictureExtent extent;
            // A record past what 32-bit offsets address has no end to cut at:
            // the file is cut where the reads end.
            extent.end = reachable ? recordBoundary(file, next, reach) : reach;
            return extent;
        }
        if (krnSeek(file, next, KRN_SEEK_SET) != next)
            return refused("the record at offset " + std::to_string(at) +
                           " runs past the end of the file");
    }
}

} // namespace wpghost
