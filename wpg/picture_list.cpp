// The pictures of a WPG file: the host side's walk of the records, with the
// filter's framing (record_walker.hpp) and the filter's colormap and
// bitmap-field readers, so that what it lists is what the filter's header
// scan finds on a view of the file that begins with each picture.
#include "picture_list.hpp"

#include "document_index.hpp"
#include "header_scan.hpp"
#include "layout.hpp"
#include "record_walker.hpp"
#include "wpg2_picture_list.hpp"
#include "wpg_kernel.h"
#include "wpg_views.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace wpghost {

namespace {

// A list of this many pictures ends the walk. Each costs up to a palette of
// memory (768 bytes), and a bitmap record takes as little as two bytes of
// file: a file of 32 KiB could claim a list of 12 MiB, and one of a few
// megabytes millions of pictures.
constexpr size_t kMaxPictures = 16384;

constexpr const char *kDamaged = "damaged or truncated";

std::string atOffset(const char *what, int64_t offset, const char *problem) {
    return std::string(kDamaged) + ": " + what + " at offset " + std::to_string(offset) + " " +
           problem;
}

// Why no type byte came at `at`, the position the record at `previous`
// pointed to: the file ends right there (without an end record), or before,
// in which case that record ran past the end.
std::string endOfRecords(int32_t file, int32_t at, int32_t previous) {
    uint8_t byte;
    const bool endsHere =
        krnSeek(file, at - 1, KRN_SEEK_SET) == at - 1 && krnRead(file, &byte, 1) == 1;
    if (endsHere) return std::string(kDamaged) + ": the file ends without an end record";
    return atOffset("the record", previous, "runs past the end of the file");
}

Picture pictureOf(const wpg::ScanResult &scan, uint8_t type, int32_t offset, size_t index) {
    Picture picture;
    picture.index = static_cast<int>(index);
    picture.recordType = type;
    picture.offset = static_cast<uint32_t>(offset);
    picture.width = static_cast<int32_t>(scan.width);
    picture.height = static_cast<int32_t>(scan.height);
    picture.bitsPerPixel = static_cast<int32_t>(scan.bitsPerPixel);
    picture.xResolution = scan.xResolution;
    picture.yResolution = scan.yResolution;
    for (int32_t i = 0; i < scan.colorCount; ++i)
        picture.colormap.push_back({scan.colormap[i][0], scan.colormap[i][1], scan.colormap[i][2]});
    return picture;
}

// Walks the records from offset 16. Returns true when an end record ended
// the walk; otherwise `damage` says why it stopped. `shiftedFrom` becomes the
// index in the list of the first picture whose view the colours must be
// read from (see coloursThroughViews), or stays past the list's end.
bool walkRecords(int32_t file, FileContents &contents, size_t &shiftedFrom) {
    // The colours gathered so far, zeroed first as the loader zeroes its own.
    wpg::ScanResult colours{};
    int32_t previous = static_cast<int32_t>(wpg::kFileHeaderSize);
    // How far the entries of colormap records reached past their records.
    int32_t overreadReach = -1;
    for (;;) {
        const int32_t at = krnSeek(file, 0, KRN_SEEK_CUR);
        uint8_t type;
        if (!wpg::readRecordType(file, type)) {
            contents.damage = endOfRecords(file, at, previous);
            return false;
        }
        if (type == REC_END) return true;
        wpg::RecordFrame frame;
        if (!wpg::readRecordFrame(file, type, frame)) {
            contents.damage = frame.lengthField < 0
                                  ? std::string(kDamaged) +
                                        ": records reach past the 2 GiB that 32-bit offsets address"
                                  : atOffset("the record", at, "is cut short");
            return false;
        }
        int32_t next = 0;
        const bool reachable = wpg::nextRecordPosition(frame, next);
        if (type == REC_BITMAP || type == REC_BITMAP2) {
            if (contents.pictures.size() == kMaxPictures) {
                contents.damage = "the walk stopped after " + std::to_string(kMaxPictures) +
                                  " pictures; those after are not listed";
                return false;
            }
            // A colormap before it read entries from this record's bytes, which
            // the views of the pictures after it leave out.
            if (at < overreadReach && shiftedFrom > contents.pictures.size())
                shiftedFrom = contents.pictures.size() + 1;
            if (type == REC_BITMAP2) krnSeek(file, wpg::kBitmap2Preamble, KRN_SEEK_CUR);
            wpg::ScanResult fields = colours;
            if (!wpg::readBitmapFields(file, fields)) {
                contents.damage = atOffset("the bitmap record", at, "is cut short");
                return false;
            }
            contents.pictures.push_back(pictureOf(fields, type, at, contents.pictures.size() + 1));
            contents.pictures.back().end = reachable ? static_cast<uint32_t>(next) : UINT32_MAX;
        } else if (type == REC_COLORMAP) {
            if (!wpg::gatherColormap(file, colours)) {
                contents.damage = atOffset("the colormap record", at, "is cut short");
                return false;
            }
            const int32_t readTo = krnSeek(file, 0, KRN_SEEK_CUR);
            if (reachable && readTo > next) overreadReach = std::max(overreadReach, readTo);
        }
        if (!reachable) {
            contents.damage =
                atOffset("the record", at, "reaches past the 2 GiB that 32-bit offsets address");
            return false;
        }
        krnSeek(file, next, KRN_SEEK_SET);
        previous = at;
    }
}

// The bytes of picture `index`'s view up to a little past the picture's
// record start (the scan reads nothing further: the picture's fields, and
// entries of the colormaps just before it), read through `file`. Counts
// them against `budget`; false when it runs out.
bool viewBytes(int32_t file, const FileContents &contents, int index, uint64_t &budget,
               std::vector<uint8_t> &bytes) {
    constexpr uint64_t kPastPicture = 4096;
    const uint64_t start = contents.pictures[static_cast<size_t>(index - 1)].offset;
    bytes.clear();
    for (const ByteSpan &span : pictureSpans(contents, index, start + kPastPicture)) {
        if (span.size > budget) return false;
        budget -= span.size;
        const size_t at = bytes.size();
        bytes.resize(at + span.size);
        krnSeek(file, static_cast<int32_t>(span.offset), KRN_SEEK_SET);
        const int32_t got = krnRead(file, bytes.data() + at, static_cast<uint32_t>(span.size));
        bytes.resize(at + static_cast<size_t>(std::max(got, 0)));
    }
    return true;
}

// Where a colormap record is shorter than its entries, the scan reads the
// rest from the bytes after it; where a bitmap record stood among those
// bytes, the views of the pictures after it (which leave it out) give the
// scan other bytes. The colours in effect for those pictures are what the
// scan itself gathers from their views. Each costs a copy of its view up to
// it: past a budget of those, the list ends there, with the reason.
void coloursThroughViews(int32_t file, FileContents &contents, size_t shiftedFrom) {
    constexpr uint64_t kBudget = uint64_t{64} << 20;
    uint64_t budget = kBudget;
    std::vector<uint8_t> bytes;
    for (size_t i = shiftedFrom; i < contents.pictures.size(); ++i) {
        Picture &picture = contents.pictures[i];
        if (!viewBytes(file, contents, picture.index, budget, bytes)) {
            contents.damage = std::string(kDamaged) +
                              ": colormap records run past their length into the bitmaps after "
                              "them; the pictures from offset " +
                              std::to_string(picture.offset) + " on are not listed";
            contents.pictures.resize(i);
            return;
        }
        const KrnViewRange range{KRN_VIEW_MEMORY, bytes.data(), -1, nullptr, 0, bytes.size()};
        const char *view = krnRegisterView(&range, 1);
        const int32_t handle =
            view != nullptr ? krnOpen(view, KRN_OPEN_BINARY, KRN_MODE_READABLE) : -1;
        wpg::ScanResult scan{};
        const bool gathered = handle >= 0 && wpg::wpgScanHeader(handle, &scan, 1) == STATUS_OK;
        if (handle >= 0) krnClose(handle);
        if (view != nullptr) krnUnregisterView(view);
        picture.colormap.clear();
        picture.coloursFromView = true;
        // A view whose scan fails has no colours; the filter refuses it too.
        for (int32_t c = 0; gathered && c < scan.colorCount; ++c)
            picture.colormap.push_back(
                {scan.colormap[c][0], scan.colormap[c][1], scan.colormap[c][2]});
    }
}

} // namespace

FileContents walkPictures(int32_t file) {
    FileContents contents;
    uint8_t header[wpg::kFileHeaderSize];
    const int32_t got = krnRead(file, header, sizeof header);
    if (got <= 0) {
        contents.kind = got == 0 ? FileKind::Empty : FileKind::Damaged;
        contents.reason = got == 0 ? "empty file" : "cannot read the file";
        return contents;
    }
    const auto whole = static_cast<size_t>(got);
    if (std::memcmp(header, wpg::kMagic, std::min(whole, sizeof wpg::kMagic)) != 0) {
        contents.kind = FileKind::NotWpg;
        contents.reason = "not a WPG file";
        return contents;
    }
    if (whole < sizeof header) {
        contents.kind = FileKind::Damaged;
        contents.reason = std::string(kDamaged) + ": the file header is cut short";
        return contents;
    }
    contents.fileType = header[wpg::kFileTypeOffset];
    contents.majorVersion = header[wpg::kMajorVersionOffset];
    if (const WordPerfectHeader kind = classifyHeader(header);
        kind.kind != WordPerfectFile::Graphic) {
        contents.kind = FileKind::NotAGraphic;
        contents.reason = kind.kind == WordPerfectFile::Document
                              ? "a WordPerfect 5.x document, not a WPG file: its pictures are "
                                "inside it"
                              : describeOtherKind(kind);
        return contents;
    }
    // Version 2 is another format under the same header: its own reader.
    if (contents.majorVersion == kWpg2MajorVersion) return listWpg2Pictures(readWholeFile(file));
    if (contents.majorVersion != wpg::kMajorVersion) {
        contents.kind = FileKind::UnsupportedVersion;
        contents.reason =
            "WPG version " + std::to_string(contents.majorVersion) + " file: not supported";
        return contents;
    }
    size_t shiftedFrom = SIZE_MAX;
    const bool ended = walkRecords(file, contents, shiftedFrom);
    if (shiftedFrom < contents.pictures.size()) coloursThroughViews(file, contents, shiftedFrom);
    if (contents.pictures.empty()) {
        contents.kind = ended ? FileKind::VectorOnly : FileKind::Damaged;
        contents.reason = ended ? "no bitmap in this file (vector graphics only)" : contents.damage;
        return contents;
    }
    for (const Picture &picture : contents.pictures)
        if (picture.loadable()) {
            contents.kind = FileKind::Pictures;
            return contents;
        }
    contents.kind = FileKind::UnsupportedDepth;
    contents.reason = unsupportedDepthReason(contents.pictures.front().bitsPerPixel);
    return contents;
}

std::string unsupportedDepthReason(int32_t bitsPerPixel) {
    return "bitmap of " + std::to_string(bitsPerPixel) +
           " bits per pixel: only 1, 4 and 8 are supported";
}

std::vector<ByteSpan> pictureSpans(const FileContents &contents, int index, uint64_t fileSize) {
    if (index < 1 || static_cast<size_t>(index) > contents.pictures.size())
        throw Error("there is no picture " + std::to_string(index) + " among " +
                    std::to_string(contents.pictures.size()));
    std::vector<ByteSpan> spans;
    uint64_t from = 0;
    for (int i = 0; i + 1 < index; ++i) {
        const Picture &left = contents.pictures[static_cast<size_t>(i)];
        if (left.offset > from) spans.push_back({from, left.offset - from});
        from = left.end;
    }
    const uint64_t start = contents.pictures[static_cast<size_t>(index - 1)].offset;
    if (start > from) spans.push_back({from, start - from});
    if (fileSize > start) {
        if (!spans.empty() && spans.back().offset + spans.back().size == start) {
            spans.back().size += fileSize - start;
        } else {
            spans.push_back({start, fileSize - start});
        }
    }
    return spans;
}

} // namespace wpghost
