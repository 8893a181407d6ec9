/*
 * Connects the WPG2 reader to the host's types: it reads a file into memory, lists its pictures
 * with a verdict on the whole file, loads one of them into a row sink and describes it. Listing
 * and loading both start from the raw bytes and walk them anew, so an index from the list stays
 * valid only for the same bytes. Problems found while listing are returned as data, while loading
 * reports them by throwing.
 */
#include "wpg2_picture_list.hpp"

#include "decode.hpp"
#include "pictures.hpp"
#include "wpg_filter.h"
#include "wpg_kernel.h"

namespace wpghost {

namespace {

constexpr uint8_t kBitmapDataRecord = 0x0E;

std::string compressionName(uint8_t compression) {
    switch (compression) {
    case 0:
        return "Uncompressed";
    case 1:
        return "Run Length";
    default:
        return "compression " + std::to_string(compression);
    }
}

Picture pictureOf(const wpg::wpg2::Picture &listed) {
    Picture picture;
    picture.index = listed.index;
    picture.recordType = kBitmapDataRecord;
    picture.offset = static_cast<uint32_t>(listed.dataOffset);
    // The pixels' span ends where the data record does, so this is also the record's end.
    picture.end = static_cast<uint32_t>(listed.pixelsOffset + listed.pixelsLength);
    picture.width = listed.width;
    picture.height = listed.height;
    picture.bitsPerPixel = listed.bitsPerPixel;
    picture.xResolution = listed.xResolution;
    picture.yResolution = listed.yResolution;
    for (const wpg::wpg2::Colour &colour : listed.palette)
        picture.colormap.push_back({colour.red, colour.green, colour.blue});
    picture.version = kWpg2MajorVersion;
    picture.compression = compressionName(listed.compression);
    picture.refusal = listed.refusal;
    return picture;
}

} // namespace

std::vector<uint8_t> readWholeFile(int32_t file) {
    // The services give no size: blocks until one comes short.
    constexpr uint32_t kBlock = 1u << 16;
    if (krnSeek(file, 0, KRN_SEEK_SET) != 0)
        throw StatusError(STATUS_READ_FAILED, "cannot read the file");
    std::vector<uint8_t> bytes;
    for (;;) {
        const size_t done = bytes.size();
        // Room for a full block is added before each read and cut back to what arrived, so the
        // vector ends at the file's exact size.
        bytes.resize(done + kBlock);
        const int32_t got = krnRead(file, bytes.data() + done, kBlock);
        if (got < 0) throw StatusError(STATUS_READ_FAILED, "cannot read the file");
        bytes.resize(done + static_cast<size_t>(got));
        // A file of exactly 65536 bytes takes a second read, which returns 0 and ends the loop.
        if (static_cast<uint32_t>(got) < kBlock) return bytes;
    }
}

FileContents listWpg2Pictures(std::span<const uint8_t> bytes) {
    const wpg::wpg2::Listing listing = wpg::wpg2::listPictures(bytes);
    FileContents contents;
    // Byte 9 holds the file type; a file too short to have one gives 0.
    contents.fileType = bytes.size() > 9 ? bytes[9] : 0;
    contents.majorVersion = kWpg2MajorVersion;
    for (const wpg::wpg2::Picture &listed : listing.pictures)
        contents.pictures.push_back(pictureOf(listed));
    // With no picture to show, the verdict depends on how the walk ended: a refusal means damage,
    // while a complete walk means there was no bitmap to find.
    if (contents.pictures.empty()) {
        if (!listing.complete()) {
            contents.kind = FileKind::Damaged;
            contents.reason = "WPG2 file: " + listing.refusal;
        } else {
            contents.kind = FileKind::VectorOnly;
            contents.reason = listing.hasDrawingRecords
                                  ? "WPG2 drawing: not supported (its shapes are not rendered)"
                                  : "no bitmap in this WPG2 file";
        }
        return contents;
    }
    // Pictures found before the walk stopped are still offered, with the reason it stopped kept
    // beside them. It is empty when the records ran to the end.
    contents.damage = listing.refusal;
    // Starts from the pessimistic verdict with the first picture's reason; a single loadable
    // picture is enough to overturn it in the loop below.
    contents.kind = FileKind::UnsupportedDepth;
    contents.reason = contents.pictures.front().refusal;
    for (const Picture &picture : contents.pictures)
        if (picture.loadable()) {
            contents.kind = FileKind::Pictures;
            contents.reason.clear();
        }
    return contents;
}

void loadWpg2Picture(std::span<const uint8_t> bytes, int index, RowSink &sink,
                     const LoadOptions &options) {
    const wpg::wpg2::Listing listing = wpg::wpg2::listPictures(bytes);
    const size_t count = listing.pictures.size();
    // Indexes count from 1, so 0 and negative values are refused before the cast to an unsigned
    // type.
    if (index < 1 || static_cast<size_t>(index) > count)
        throw Error("the file holds " + std::to_string(count) +
                    (count == 1 ? " picture" : " pictures") + ": there is no picture " +
                    std::to_string(index));
    const wpg::wpg2::Picture &listed = listing.pictures[static_cast<size_t>(index - 1)];
    // Tested before the layout is worked out, since a refused picture may have no known depth or
    // no size.
    if (!listed.decodable()) throw StatusError(STATUS_BAD_FORMAT, listed.refusal);
    wpg::wpg2::PixelLayout layout;
    if (const std::string tooLarge = wpg::wpg2::layoutOf(listed, options.maxPixelBytes, layout);
        !tooLarge.empty())
        throw Error("a bitmap of " + std::to_string(listed.width) + " x " +
                    std::to_string(listed.height) + " pixels is larger than this host loads");
    // The buffer is sized only after the layout has passed the host's limit.
    std::vector<uint8_t> pixels(layout.totalBytes);
    // Decoding finishes before the sink sees anything, so a failure here leaves no half-delivered
    // picture.
    if (const std::string refusal = wpg::wpg2::decodePixels(bytes, listed, layout, pixels);
        !refusal.empty())
        throw StatusError(STATUS_DECODE_FAILED, refusal);

    const Picture picture = pictureOf(listed);
    ImageHeader header;
    header.width = picture.width;
    header.height = picture.height;
    header.bitsPerPixel = picture.bitsPerPixel;
    header.palette = picture.colormap;
    header.xResolution = picture.xResolution;
    header.yResolution = picture.yResolution;
    sink.begin(header);
    for (uint32_t y = 0; y < layout.height; ++y)
        sink.row(static_cast<int32_t>(y), pixels.data() + size_t{y} * layout.rowBytes);
}

FileInfo describeWpg2Picture(const Picture &picture) {
    FileInfo info;
    info.width = picture.width;
    info.height = picture.height;
    info.bitsPerPixel = picture.bitsPerPixel;
    // Rows are rounded up to whole 32-bit units: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32
    // is 4, and that makes 16 bytes. The 64-bit type keeps the products from overflowing.
    const uint64_t paddedRow =
        (uint64_t(uint32_t(picture.width)) * uint32_t(picture.bitsPerPixel) + 31) / 32 * 4;
    const uint64_t bytes = paddedRow * uint32_t(picture.height);
    // Capped instead of wrapped: 65535 x 65535 pixels at 24 bits take about 12.9 billion bytes,
    // which a 32-bit field cannot hold.
    info.imageBytes = bytes > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bytes);
    info.compression = picture.compression;
    info.xResolution = picture.xResolution;
    info.yResolution = picture.yResolution;
    return info;
}

} // namespace wpghost
