// The pictures of a WPG file: the host's own walk of the records, with the
// filter's framing (wpg/record_walker.hpp) and the filter's colormap and
// bitmap-field readers, so that what it lists is what the filter's header
// scan finds on a view of the file that begins with each picture.
#include "document_index.hpp"
#include "filter_library.hpp"
#include "picture_walk.hpp"

#include "header_scan.hpp"
#include "layout.hpp"
#include "record_walker.hpp"
#include "wpg_kernel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace wpghost {

namespace {

// A list of this many pictures ends the walk: each costs a palette of memory,
// and a file of a few megabytes could otherwise claim millions.
constexpr size_t kMaxPictures = 65535;

// A plain C string, so each use wraps it in std::string before adding to it; two pointers can't be
// joined with +.
constexpr const char *kDamaged = "damaged or truncated";

// Builds the common message form, such as "damaged or truncated: the record at offset 16 is cut
// short".
std::string atOffset(const char *what, int64_t offset, const char *problem) {
    return std::string(kDamaged) + ": " + what + " at offset " + std::to_string(offset) + " " +
           problem;
}

// Why no type byte came at `at`, the position the record at `previous`
// pointed to: the file ends right there (without an end record), or before,
// in which case that record ran past the end.
std::string endOfRecords(int32_t file, int32_t at, int32_t previous) {
    // Tells the two cases apart by reading the byte just before `at`. In a file of 100 bytes, `at`
    // = 100 finds byte 99, so the last record ended exactly with the file. With `at` = 150 the
    // read at 149 gets nothing, so the record at `previous` claimed more bytes than there are.
    uint8_t byte;
    const bool endsHere =
        krnSeek(file, at - 1, KRN_SEEK_SET) == at - 1 && krnRead(file, &byte, 1) == 1;
    if (endsHere) return std::string(kDamaged) + ": the file ends without an end record";
    return atOffset("the record", previous, "runs past the end of the file");
}

// Copies the scan's fields and the first ColorCount colours into a Picture. It leaves `end` alone,
// because only walkRecords knows where the next record begins; the caller must set it.
Picture pictureOf(const wpg::ScanResult &scan, uint8_t type, int32_t offset, size_t index) {
    Picture picture;
    picture.index = static_cast<int>(index);
    picture.recordType = type;
    picture.offset = static_cast<uint32_t>(offset);
    picture.width = static_cast<int32_t>(scan.Width);
    picture.height = static_cast<int32_t>(scan.Height);
    picture.bitsPerPixel = static_cast<int32_t>(scan.BitsPerPixel);
    picture.xResolution = scan.XResolution;
    picture.yResolution = scan.YResolution;
    for (int32_t i = 0; i < scan.ColorCount; ++i)
        picture.colormap.push_back({scan.Colormap[i][0], scan.Colormap[i][1], scan.Colormap[i][2]});
    return picture;
}

// Walks the records from offset 16. Returns true when an end record ended
// the walk; otherwise `damage` says why it stopped.
bool walkRecords(int32_t file, FileContents &contents) {
    // The colours gathered so far, zeroed first as the loader zeroes its own.
    wpg::ScanResult colours{};
    int32_t previous = static_cast<int32_t>(wpg::kFileHeaderSize);
    for (;;) {
        // A seek by 0 only reports the position. It is taken before the type byte is read, so `at`
        // is where the record itself begins, which is the offset that pictures and messages carry.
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
        // Worked out before the record's data is read but acted on only after it, so that a bitmap
        // whose length leads out of range is still listed before the walk stops.
        int32_t next = 0;
        const bool reachable = wpg::nextRecordPosition(frame, next);
        if (type == REC_BITMAP || type == REC_BITMAP2) {
            // Tested before the append, so the list stays at the limit and the walk stops at the
            // bitmap after it. The pictures already gathered are kept, with `damage` saying that
            // the list is not complete.
            if (contents.pictures.size() == kMaxPictures) {
                contents.damage = "the walk stopped after " + std::to_string(kMaxPictures) +
                                  " pictures; those after are not listed";
                return false;
            }
            // A REC_BITMAP2 record has a preamble ahead of the fields that both types share;
            // without this skip its bytes would be read as the width and the fields after it.
            if (type == REC_BITMAP2) krnSeek(file, wpg::kBitmap2Preamble, KRN_SEEK_CUR);
            // A copy, so that one picture's fields never reach the next one. It starts with the
            // colours of the colormap records met so far; a colormap that comes later changes only
            // the pictures after it.
            wpg::ScanResult fields = colours;
            if (!wpg::readBitmapFields(file, fields)) {
                contents.damage = atOffset("the bitmap record", at, "is cut short");
                return false;
            }
            contents.pictures.push_back(pictureOf(fields, type, at, contents.pictures.size() + 1));
            // UINT32_MAX stands for an end that can't be reached. The walk returns just below in
            // that case, so only the last picture of a list can have it.
            contents.pictures.back().end = reachable ? static_cast<uint32_t>(next) : UINT32_MAX;
        } else if (type == REC_COLORMAP && !wpg::gatherColormap(file, colours)) {
            contents.damage = atOffset("the colormap record", at, "is cut short");
            return false;
        }
        if (!reachable) {
            contents.damage =
                atOffset("the record", at, "reaches past the 2 GiB that 32-bit offsets address");
            return false;
        }
        // An absolute seek to the position the frame gave, so it doesn't matter how much of the
        // record the readers above consumed, or whether they read any of it.
        krnSeek(file, next, KRN_SEEK_SET);
        previous = at;
    }
}

} // namespace

// Expects the file at its start: the header is read from the current position and walkRecords goes
// on from where that read stops. The checks run in a fixed order, and the first that fails gives
// the kind and the reason.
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
    // Compares only the bytes that came. A file of two bytes that match the start of the magic
    // passes here and is reported below as cut short, while two other bytes make it no WPG file at
    // all.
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
    // Stored before the checks that follow, so a file refused for its kind or version still
    // reports both numbers.
    contents.fileType = header[wpg::kFileTypeOffset];
    contents.majorVersion = header[wpg::kMajorVersionOffset];
    // Comes before the version check, so that another kind of WordPerfect file is named for what
    // it is and not as an unsupported WPG version.
    if (const WordPerfectHeader kind = classifyHeader(header);
        kind.kind != WordPerfectKind::Graphic) {
        contents.kind = FileKind::NotAGraphic;
        contents.reason = kind.kind == WordPerfectKind::Document
                              ? "a WordPerfect 5.x document, not a WPG file: its pictures are "
                                "inside it"
                              : describeOtherKind(kind);
        return contents;
    }
    if (contents.majorVersion != wpg::kMajorVersion) {
        contents.kind = FileKind::UnsupportedVersion;
        contents.reason =
            "WPG version " + std::to_string(contents.majorVersion) + " file: not supported";
        return contents;
    }
    // A walk that stopped early is an error only when it found no picture. Otherwise the pictures
    // before the damage stay usable and `damage` remains set beside them.
    const bool ended = walkRecords(file, contents);
    if (contents.pictures.empty()) {
        contents.kind = ended ? FileKind::VectorOnly : FileKind::Damaged;
        contents.reason = ended ? "no bitmap in this file (vector graphics only)" : contents.damage;
        return contents;
    }
    // One loadable picture is enough for the whole file. The others stay in the list, so the
    // numbering still counts every bitmap the walk met.
    for (const Picture &picture : contents.pictures)
        if (picture.loadable()) {
            contents.kind = FileKind::Pictures;
            return contents;
        }
    contents.kind = FileKind::UnsupportedDepth;
    // None can be loaded here, and they may differ in depth; the reason names the first one's.
    contents.reason = unsupportedDepthReason(contents.pictures.front().bitsPerPixel);
    return contents;
}

std::string unsupportedDepthReason(int32_t bitsPerPixel) {
    return "bitmap of " + std::to_string(bitsPerPixel) +
           " bits per pixel: only 1, 4 and 8 are supported";
}

FileContents listPictures(const std::string &file) {
    const int32_t handle = openForReading(file);
    const FileContents contents = walkPictures(handle);
    krnClose(handle);
    return contents;
}

FileContents listPictures(const View &view) {
    // krnOpen tries the name as a view before it takes it for a path, so the walk reads the view
    // through the same calls as a file.
    const int32_t handle = krnOpen(view.name(), KRN_OPEN_BINARY, KRN_MODE_READABLE);
    if (handle < 0) throw StatusError(STATUS_OPEN_FAILED, "cannot open the view");
    const FileContents contents = walkPictures(handle);
    krnClose(handle);
    return contents;
}

// Cuts the records of the pictures before `index` out of the file and keeps all else, colormaps
// included, in order. With pictures at 100 to 500 and 600 to 900 in a file of 1000 bytes, picture
// 2 gives {0, 100} and {500, 500}; picture 1 gives the whole file as {0, 1000}.
std::vector<ByteSpan> pictureSpans(const FileContents &contents, int index, uint64_t fileSize) {
    if (index < 1 || static_cast<size_t>(index) > contents.pictures.size())
        throw Error("there is no picture " + std::to_string(index) + " among " +
                    std::to_string(contents.pictures.size()));
    std::vector<ByteSpan> spans;
    uint64_t from = 0;
    for (int i = 0; i + 1 < index; ++i) {
        const Picture &left = contents.pictures[static_cast<size_t>(i)];
        // Adjacent pictures leave no gap between them, and no empty span is made for it.
        if (left.offset > from) spans.push_back({from, left.offset - from});
        from = left.end;
    }
    const uint64_t start = contents.pictures[static_cast<size_t>(index - 1)].offset;
    if (start > from) spans.push_back({from, start - from});
    // The sizes are unsigned, so the subtraction would wrap if the file were shorter than `start`.
    if (fileSize > start) {
        // Joins the tail to the gap before it when they touch: in the example {500, 100} grows to
        // {500, 500}.
        if (!spans.empty() && spans.back().offset + spans.back().size == start) {
            spans.back().size += fileSize - start;
        } else {
            spans.push_back({start, fileSize - start});
        }
    }
    return spans;
}

} // namespace wpghost
