/*
 * Turns the bytes of a WPG version 2 file into a Listing. The header is checked first, then a walk
 * pulls records from a RecordReader and handles them by type. A bitmap object is held until the
 * data record of its group arrives; the two are then joined with the colours gathered so far and
 * appended as one picture. A handler that returns false has set the listing's refusal and ends the
 * walk, while a refusal stored on a picture lets it go on. State carries over from record to
 * record, so they must be taken in file order.
 */
#include "pictures.hpp"

#include "bitmap_data.hpp"
#include "little_endian.hpp"
#include "reasons.hpp"
#include "record_reader.hpp"
#include "wpg2_format.hpp"

#include <algorithm>
#include <limits>

namespace wpg::wpg2 {

namespace {

// Reads a two's complement word: the bytes FE FF give 0xFFFE, which becomes -2.
int16_t readSigned16(const uint8_t *p) {
    return static_cast<int16_t>(readLe16(p));
}

// The walk of the records, one record at a time.
class PictureWalk {
public:
    // The listing's header must be filled in before this runs, because the reader starts at its
    // firstRecord. The file's bytes and the listing are only referred to, so both must outlive the
    // walk.
    PictureWalk(std::span<const uint8_t> file, Listing &listing)
        : file_(file), listing_(listing), records_(file, listing.header.firstRecord) {}

    // Runs to the end record; false with the listing's refusal set when the
    // records stop before it.
    bool run() {
        Record record;
        for (;;) {
            std::string refusal;
            const RecordReader::Step step = records_.next(record, refusal);
            if (step == RecordReader::Step::Refused) return refuse(std::move(refusal));
            // Running out of bytes between two records is still a refusal: only an end record
            // completes a listing.
            if (step == RecordReader::Step::EndOfFile) return refuse(endOfFileReason());
            // This comes before the record is handled, so that an object whose group is over is
            // closed first. Without it, a second bitmap object right after the first one's group
            // would be refused as nested.
            if (!closeObjectBefore(record)) return false;
            if (record.index == 0 && record.type != kStart)
                return refuse("the first record, " + recordAt(record.type, record.offset) +
                              ", is not a start record (" + hex(kStart) + ")");
            // Nothing after the end record is read, whatever bytes the file still holds.
            if (record.type == kEnd) return endRecord(record);
            if (!take(record)) return false;
        }
    }

private:
    bool refuse(std::string reason) {
        listing_.refusal = std::move(reason);
        return false;
    }

    // The reader has checked that record.length bytes lie inside the file from here, but that
    // length may be 0, so callers compare it with what they need before they read.
    const uint8_t *data(const Record &record) const { return file_.data() + record.dataOffset; }

    std::string endOfFileReason() const {
        std::string reason =
            "the file ends at offset " + std::to_string(file_.size()) + " without an end record";
        if (!records_.openGroups().empty()) {
            const OpenGroup &group = records_.openGroups().front();
            reason += ", inside the group of " + recordAt(group.type, group.offset);
        }
        return reason;
    }

    bool take(const Record &record) {
        switch (record.type) {
        case kStart:
            return start(record);
        case kColourPalette:
            return palette(record);
        case kDoublePrecisionPalette:
            // The entries cannot be read, so only the place is kept. The walk goes on because
            // 24-bit pictures need no palette; dataRefusal turns away the later pictures that do.
            // Nothing clears the flag again, not even a colour palette that follows.
            unknownPaletteAt_ = record.offset;
            hasUnknownPalette_ = true;
            return true;
        case kBitmapObject:
            return bitmapObject(record);
        case kBitmapData:
            return bitmapData(record);
        default:
            // Other types are passed over without a refusal, and their data is not looked at.
            if (isDrawingRecord(record.type)) listing_.hasDrawingRecords = true;
            return true;
        }
    }

    bool start(const Record &record) {
        if (record.index != 0)
            return refuse(recordAt(record.type, record.offset) +
                          " is a second start record: one file holds one");
        // The precision is the fifth byte, so a length of 4 is still one byte short. Longer
        // records are accepted.
        if (record.length <= kPrecisionAt)
            return refuse(recordAt(record.type, record.offset) + " is " +
                          std::to_string(record.length) +
                          " bytes, too short for its precision at " + std::to_string(kPrecisionAt));
        const uint8_t precision = data(record)[kPrecisionAt];
        if (precision != kSinglePrecision)
            return refuse("precision " + std::to_string(precision) + " at offset " +
                          std::to_string(record.dataOffset + kPrecisionAt) + " of " +
                          recordAt(record.type, record.offset) +
                          (precision == 1
                               ? ": double-precision coordinates, whose layout is unknown"
                               : ": no known meaning"));
        return true;
    }

    bool palette(const Record &record) {
        const std::string name = recordAt(record.type, record.offset);
        if (record.length < kPaletteFieldsSize)
            return refuse(name + " is " + std::to_string(record.length) +
                          " bytes, too short for its first entry and count");
        const uint8_t *bytes = data(record);
        const uint32_t first = readLe16(bytes);
        const uint32_t count = readLe16(bytes + 2);
        // Both values come from 16-bit words, so their 32-bit sum cannot overflow. First 250 with
        // count 10 gives 260 and is refused; first 240 with count 16 gives exactly 256 and passes.
        if (first + count > kMaxColours)
            return refuse(name + ": entries " + std::to_string(first) + " to " +
                          std::to_string(first + count - 1) + " pass the " +
                          std::to_string(kMaxColours) + " entries a palette holds");
        // The length must match exactly: 16 entries take 4 + 4 * 16 = 68 bytes. This is also what
        // keeps the loop below inside the record.
        const size_t expected = kPaletteFieldsSize + kPaletteEntrySize * count;
        if (record.length != expected)
            return refuse(name + " is " + std::to_string(record.length) + " bytes, but " +
                          std::to_string(count) + " entries take " + std::to_string(expected));
        // The table only grows, and entries outside the named range keep their colours. With an
        // empty table, first 16 and count 16 make 32 entries, of which 0 to 15 are black.
        if (colours_.size() < first + count) colours_.resize(first + count);
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t *entry = bytes + kPaletteFieldsSize + kPaletteEntrySize * i;
            // The fourth byte of each entry is skipped.
            colours_[first + i] = {entry[0], entry[1], entry[2]};
        }
        return true;
    }

    // Opens the group that the next data record fills. Faults in the object's own fields go into
    // object_.refusal and the method still returns true, so the data record that follows finds its
    // object and the picture is listed with that reason.
    bool bitmapObject(const Record &record) {
        if (objectOpen_)
            return refuse(recordAt(record.type, record.offset) + " comes inside the group of " +
                          recordAt(kBitmapObject, object_.objectOffset));
        if (record.extension == 0)
            return refuse(recordAt(record.type, record.offset) +
                          " has an extension of 0: no bitmap data belongs to it");
        object_ = Picture{};
        object_.objectOffset = record.offset;
        // The extension counts the records after this one: an object at index 3 with extension 2
        // owns records 4 and 5, so its last index is 5.
        objectLastIndex_ = record.index + record.extension;
        // The group is marked open before the checks below, since they return early and the data
        // record must still find it.
        objectOpen_ = true;
        objectHasData_ = false;
        const std::string name = recordAt(record.type, record.offset);
        if (record.length < 2) {
            object_.refusal =
                name + " is " + std::to_string(record.length) + " bytes, too short for its flags";
            return true;
        }
        const uint8_t *bytes = data(record);
        object_.flags = readLe16(bytes);
        // Any bit other than the object id's makes the layout uncertain, so the remaining fields
        // stay at zero. Flags 0x0021, for example, are refused for the bits 0x0001.
        if ((object_.flags & ~kHasObjectId) != 0) {
            object_.refusal = name + ": flags " + hex(object_.flags, 4) + " at offset " +
                              std::to_string(record.dataOffset) + " hold bits " +
                              hex(object_.flags & ~kHasObjectId & 0xFFFF, 4) +
                              " of no known meaning";
            return true;
        }
        object_.hasObjectId = (object_.flags & kHasObjectId) != 0;
        // 14 bytes without an object id, 16 with one.
        const size_t expected = kBitmapObjectSize + (object_.hasObjectId ? 2 : 0);
        if (record.length != expected) {
            object_.refusal = name + " is " + std::to_string(record.length) + " bytes, but its " +
                              "flags " + hex(object_.flags, 4) + " give " +
                              std::to_string(expected);
            return true;
        }
        // Starts after the flags word. An object id moves all that follows by two bytes, so the
        // box begins at 2 or at 4.
        size_t at = 2;
        if (object_.hasObjectId) {
            object_.objectId = readLe16(bytes + at);
            at += 2;
        }
        object_.left = readSigned16(bytes + at);
        object_.bottom = readSigned16(bytes + at + 2);
        object_.right = readSigned16(bytes + at + 4);
        object_.top = readSigned16(bytes + at + 6);
        object_.xResolution = readLe16(bytes + at + 8);
        object_.yResolution = readLe16(bytes + at + 10);
        return true;
    }

    // Completes the open object and appends it to the listing. Data that is out of place stops the
    // walk, while data that is merely unreadable is listed with its reason.
    bool bitmapData(const Record &record) {
        const std::string name = recordAt(record.type, record.offset);
        if (!objectOpen_) return refuse(name + " belongs to no bitmap object");
        if (objectHasData_)
            return refuse(name + " is a second bitmap data record in the group of " +
                          recordAt(kBitmapObject, object_.objectOffset));
        // Checked before the append, so the listing holds at most kMaxPictures, and a file with
        // exactly that many is not refused.
        if (listing_.pictures.size() == kMaxPictures)
            return refuse("the walk stopped after " + std::to_string(kMaxPictures) +
                          " pictures, at " + name);
        objectHasData_ = true;
        // The copy brings along any refusal of the object. The tests for an empty refusal below
        // keep that first reason instead of replacing it.
        Picture picture = object_;
        picture.index = static_cast<int>(listing_.pictures.size() + 1);
        picture.dataOffset = record.offset;
        // Where the pixels begin; for data too short for its fields, the
        // record's end, so that the pixels' span always ends with the record.
        const size_t fields = std::min<size_t>(record.length, kBitmapDataFieldsSize);
        picture.pixelsOffset = record.dataOffset + fields;
        picture.pixelsLength = record.length - fields;
        if (record.length < kBitmapDataFieldsSize) {
            if (picture.refusal.empty())
                picture.refusal = name + " is " + std::to_string(record.length) +
                                  " bytes, too short for its " +
                                  std::to_string(kBitmapDataFieldsSize) + " bytes of fields";
            listing_.pictures.push_back(std::move(picture));
            return true;
        }
        const uint8_t *bytes = data(record);
        picture.width = readLe16(bytes);
        picture.height = readLe16(bytes + 2);
        picture.depthCode = bytes[4];
        picture.compression = bytes[5];
        picture.bitsPerPixel = bitsPerPixelOfDepthCode(picture.depthCode);
        // A snapshot of the colours, so later palettes do not change a picture already listed.
        if (picture.bitsPerPixel != 24) picture.palette = colours_;
        if (picture.refusal.empty()) picture.refusal = dataRefusal(record, picture);
        listing_.pictures.push_back(std::move(picture));
        return true;
    }

    // Why the data's fields make a picture that does not decode.
    std::string dataRefusal(const Record &record, const Picture &picture) const {
        const std::string name = recordAt(record.type, record.offset);
        const std::string fieldAt = " at offset ";
        // Depth is tested first because the checks after it rely on bitsPerPixel being a real
        // depth. The first reason found is the one returned.
        if (picture.bitsPerPixel == 0)
            return name + ": depth code " + std::to_string(picture.depthCode) + fieldAt +
                   std::to_string(record.dataOffset + 4) + " has no known meaning";
        if (picture.compression != kUncompressed && picture.compression != kRunLength)
            return name + ": compression " + std::to_string(picture.compression) + fieldAt +
                   std::to_string(record.dataOffset + 5) + " has no known meaning";
        if (picture.compression == kRunLength && picture.bitsPerPixel == 24)
            return name + ": run-length compression (1 at offset " +
                   std::to_string(record.dataOffset + 5) +
                   ") of a 24-bit picture, whose codes' unit (bytes or pixels) is unknown";
        if (picture.width == 0 || picture.height == 0)
            return name + ": a picture of " + std::to_string(picture.width) + " x " +
                   std::to_string(picture.height) + " pixels (at offset " +
                   std::to_string(record.dataOffset) + ") has no pixels";
        if (picture.bitsPerPixel != 24 && hasUnknownPalette_)
            return name + ": its colours come from " +
                   recordAt(kDoublePrecisionPalette, unknownPaletteAt_) +
                   ", whose layout is unknown";
        if (picture.compression == kUncompressed) {
            PixelLayout layout;
            // The largest size_t is passed so that no host limit counts against a picture while
            // listing; the loader applies its own limit later.
            std::string refusal = pixelLayout(picture.width, picture.height, picture.bitsPerPixel,
                                              std::numeric_limits<size_t>::max(), layout);
            if (!refusal.empty()) return name + ": " + refusal;
            // Only the refusal matters here; the start found is not kept.
            size_t start = 0;
            refusal =
                uncompressedRowsStart(file_.subspan(picture.pixelsOffset, picture.pixelsLength),
                                      picture.pixelsOffset, layout, start);
            if (!refusal.empty()) return name + ": " + refusal;
        }
        return {};
    }

    // A bitmap object's group ends before `record`: it must have had its data.
    bool closeObjectBefore(const Record &record) {
        // A record whose index equals the last one still belongs to the object, so the group
        // closes only at the record after it.
        if (!objectOpen_ || record.index <= objectLastIndex_) return true;
        objectOpen_ = false;
        if (!objectHasData_)
            return refuse(recordAt(kBitmapObject, object_.objectOffset) +
                          " has no bitmap data record in its group");
        return true;
    }

    bool endRecord(const Record &record) {
        // This must come before the group test: an end record with an extension has opened a group
        // itself in the reader and would be reported as lying inside its own.
        if (record.extension != 0)
            return refuse(recordAt(record.type, record.offset) + " has an extension of " +
                          std::to_string(record.extension) + ": nothing follows the end");
        if (!records_.openGroups().empty()) {
            const OpenGroup &group = records_.openGroups().front();
            // The reader has already dropped the groups that ended earlier, so one still open
            // claims this record too, hence the + 1. A group with last index 5, met by an end
            // record at index 4, expects 2 more.
            return refuse(recordAt(record.type, record.offset) + " comes inside the group of " +
                          recordAt(group.type, group.offset) + ", which expects " +
                          std::to_string(group.lastIndex - record.index + 1) + " more records");
        }
        return true;
    }

    std::span<const uint8_t> file_;
    Listing &listing_;
    RecordReader records_;
    // Shared by the whole file: the end of a group does not undo a palette read inside it.
    std::vector<Colour> colours_;
    bool hasUnknownPalette_ = false;
    size_t unknownPaletteAt_ = 0;
    // The latest bitmap object, meaningful once one has been read. Its offset also serves the
    // messages about its group.
    Picture object_;
    uint64_t objectLastIndex_ = 0;
    bool objectOpen_ = false;
    bool objectHasData_ = false;
};

} // namespace

Listing listPictures(std::span<const uint8_t> file) {
    Listing listing;
    HeaderReading header = readHeader(file);
    if (!header.ok()) {
        listing.refusal = std::move(header.refusal);
        return listing;
    }
    // Must be set before the walk is built, which takes its starting offset from it.
    listing.header = header.header;
    // The result can be dropped because a failed walk has already left its reason in the listing,
    // beside the pictures found before it.
    PictureWalk(file, listing).run();
    return listing;
}

} // namespace wpg::wpg2
