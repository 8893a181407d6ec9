/*
 * Walks a record stream once and fills a Drawing from it. The loop in run() reads a record's type
 * and frame, hands the first record to start() and later ones to record(), then seeks by the frame
 * to the next, so a handler may leave data unread. Fill, line and colormap persist from record to
 * record, and a shape takes the colours in effect where it stands. The first failure ends the walk
 * with a reason, and the drawing then keeps what was read before it.
 */
#include "drawing_reader.hpp"

#include "header_scan.hpp"
#include "layout.hpp"
#include "little_endian.hpp"
#include "record_data.hpp"
#include "record_walker.hpp"
#include "wpg_filter.h"
#include "wpg_kernel.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace wpg::drawing {

namespace {

// The 16 colours of the PC's palette, which the samples' colormaps give too.
constexpr uint8_t kPcColours[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

// The start record: version, flags, then the page's width and height.
constexpr uint32_t kStartBytes = 6;
// A figure: the byte count of its records, a word, the box.
constexpr uint32_t kFigureBytes = 14;
// The second bitmap form: the angle word and the box before the fields.
constexpr uint32_t kPlacementBytes = 10;

std::string hexType(uint8_t type) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", type);
    return text;
}

std::string recordAt(uint8_t type, int32_t offset) {
    return "the " + recordName(type) + " record (type " + hexType(type) + ") at offset " +
           std::to_string(offset);
}

// A short read counts as failure. A count of 0 succeeds without a kernel call.
bool readBytes(int32_t file, std::vector<uint8_t> &buffer, uint32_t count) {
    buffer.resize(count);
    return count == 0 || krnRead(file, buffer.data(), count) == static_cast<int32_t>(count);
}

// Keeps one entry for each type, so a stream of many unknown records adds at most 256 entries. The
// offset stays that of the first one met.
void noteSkipped(Drawing &drawing, uint8_t type, int32_t offset) {
    for (SkippedType &skipped : drawing.skipped)
        if (skipped.type == type) {
            ++skipped.count;
            return;
        }
    drawing.skipped.push_back({type, 1, static_cast<uint32_t>(offset)});
}

// The two attribute types are read for the state they set, though they are not shape records
// themselves.
bool isReadHere(uint8_t type) {
    return type == kFillAttributes || type == kLineAttributes || isShapeRecord(type);
}

// Serves a single pass. It holds the drawing and the limits by reference, so both must outlive it,
// and data_ is one buffer reused by the handlers: its contents last only until the next
// readBytes().
class Reader {
public:
    Reader(int32_t file, Drawing &drawing, const ReadLimits &limits)
        : file_(file), drawing_(drawing), limits_(limits) {}

    ReadResult run();

private:
    ReadResult fail(std::string reason) const { return {false, std::move(reason)}; }
    bool start(const RecordFrame &frame, int32_t at, std::string &reason);
    bool record(const RecordFrame &frame, int32_t at, std::string &reason);
    bool figure(const RecordFrame &frame, int32_t at, std::string &reason);
    bool bitmap(const RecordFrame &frame, int32_t at, std::string &reason);
    void colourShape(Shape &shape) const;

    int32_t file_;
    Drawing &drawing_;
    const ReadLimits &limits_;
    ScanResult colours_{};
    Fill fill_;
    Line line_;
    std::vector<uint8_t> data_;
};

// Has to run while the shape's record is being handled: a later colormap can give the same index
// another colour, so the colours are stored by value.
void Reader::colourShape(Shape &shape) const {
    shape.fillColour = colourAt(colours_.colormap, colours_.colorCount, shape.fill.colour);
    shape.lineColour = colourAt(colours_.colormap, colours_.colorCount, shape.line.colour);
}

bool Reader::start(const RecordFrame &frame, int32_t at, std::string &reason) {
    if (frame.type != REC_START) {
        reason = "the first record (type " + hexType(frame.type) + ") at offset " +
                 std::to_string(at) + " is not a start record";
        return false;
    }
    // The length is compared first, so a record of the wrong size is refused before anything is
    // read into the buffer.
    if (frame.dataLength() != kStartBytes || !readBytes(file_, data_, kStartBytes)) {
        reason = recordAt(frame.type, at) + " holds " + std::to_string(frame.dataLength()) +
                 " bytes where its layout needs 6";
        return false;
    }
    drawing_.width = readLe16(data_.data() + 2);
    drawing_.height = readLe16(data_.data() + 4);
    return true;
}

bool Reader::figure(const RecordFrame &frame, int32_t at, std::string &reason) {
    if (frame.dataLength() != kFigureBytes || !readBytes(file_, data_, kFigureBytes)) {
        reason = recordAt(frame.type, at) + " holds " + std::to_string(frame.dataLength()) +
                 " bytes where its layout needs 14";
        return false;
    }
    Shape shape;
    shape.kind = ShapeKind::Figure;
    shape.recordType = frame.type;
    shape.offset = static_cast<uint32_t>(at);
    // The count is stored as two words, low one first: 0x0010 then 0x0001 make 0x00010010, or
    // 65552.
    const uint32_t count = static_cast<uint32_t>(readLe16(data_.data())) |
                           static_cast<uint32_t>(readLe16(data_.data() + 2)) << 16;
    // The count runs from just after its own four bytes, so it takes in the word and the box. With
    // data at 100 and a count of 60 the figure ends at 164, of which 114 to 164 is left for its
    // records. The sum is made in 64 bits and capped, so a huge count cannot wrap to a small
    // offset.
    const uint64_t end = static_cast<uint64_t>(frame.dataStart()) + 4 + count;
    shape.figureEnd = end > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(end);
    const uint8_t *box = data_.data() + 6;
    shape.box = {readLe16(box), readLe16(box + 2), readLe16(box + 4), readLe16(box + 6)};
    // The figure's records are not read here: the walk goes on into them as ordinary records, and
    // their shapes follow this one in the list. Only figureEnd tells which belong to it.
    drawing_.shapes.push_back(shape);
    return true;
}

bool Reader::bitmap(const RecordFrame &frame, int32_t at, std::string &reason) {
    // Numbered before the two forms part, so both share one sequence: a second-form bitmap after
    // one first-form bitmap gets index 1.
    const uint32_t index = drawing_.bitmapRecords++;
    if (frame.type == REC_BITMAP) {
        ++drawing_.unplacedBitmaps;
        return true;
    }
    // Only a minimum is asked for, because the bitmap's own fields follow the box; they are left
    // unread.
    if (frame.dataLength() < kPlacementBytes || !readBytes(file_, data_, kPlacementBytes)) {
        reason = recordAt(frame.type, at) + " holds " + std::to_string(frame.dataLength()) +
                 " bytes, fewer than the 10 of its angle and box";
        return false;
    }
    Shape shape;
    shape.kind = ShapeKind::Bitmap;
    shape.recordType = frame.type;
    shape.offset = static_cast<uint32_t>(at);
    shape.angle = readLe16(data_.data());
    const uint8_t *box = data_.data() + 2;
    shape.box = {readLe16(box), readLe16(box + 2), readLe16(box + 4), readLe16(box + 6)};
    shape.bitmap = index;
    drawing_.shapes.push_back(shape);
    return true;
}

bool Reader::record(const RecordFrame &frame, int32_t at, std::string &reason) {
    const uint8_t type = frame.type;
    if (type == REC_COLORMAP) {
        // Gathers into the state that colourShape() uses, so the new colours apply to later shapes
        // and leave earlier ones as they are.
        if (wpg::gatherColormap(file_, colours_)) return true;
        reason = recordAt(type, at) + " is cut short";
        return false;
    }
    if (type == REC_BITMAP || type == REC_BITMAP2) return bitmap(frame, at, reason);
    if (type == kFigure) return figure(frame, at, reason);
    // A type not handled here is no error: it is counted, and the walk steps over it.
    if (!isReadHere(type)) {
        noteSkipped(drawing_, type, at);
        return true;
    }
    const uint32_t length = frame.dataLength();
    // Comes before the read because readBytes() sizes the buffer by this length, which the file
    // alone dictates.
    if (length > maxDataLength(type)) {
        reason = recordAt(type, at) + " holds " + std::to_string(length) +
                 " bytes, more than its layout can (" + std::to_string(maxDataLength(type)) + ")";
        return false;
    }
    if (!readBytes(file_, data_, length)) {
        reason = recordAt(type, at) + " runs past the end of the file";
        return false;
    }
    const size_t before = drawing_.shapes.size();
    RecordSink sink{drawing_, fill_, line_};
    std::string problem;
    // The problem text continues the sentence begun by recordAt(), so it has to start with a verb,
    // as in "says 7 points".
    if (!readRecordData(type, data_.data(), length, sink, problem)) {
        reason = recordAt(type, at) + " " + problem;
        return false;
    }
    // Attribute records add no shape. Without this test, one that follows a line would overwrite
    // that line's offset and colours.
    if (drawing_.shapes.size() > before) {
        Shape &shape = drawing_.shapes.back();
        shape.offset = static_cast<uint32_t>(at);
        colourShape(shape);
    }
    return true;
}

ReadResult Reader::run() {
    if (krnSeek(file_, static_cast<int32_t>(kFileHeaderSize), KRN_SEEK_SET) < 0)
        return fail("the file ends in its header");
    bool first = true;
    uint8_t previousType = 0;
    int32_t previous = -1; // the record whose length led here
    for (;;) {
        const int32_t at = krnSeek(file_, 0, KRN_SEEK_CUR);
        uint8_t type;
        if (!readRecordType(file_, type)) {
            // The file ends right here, or before: then the record before
            // ran past its end.
            uint8_t last;
            // A seek beyond the end may succeed, so the position alone proves nothing; reading the
            // byte before it does. In a file of 50 bytes, a walk that stands at 50 can read byte
            // 49 and the end record is missing, while one at 60 cannot read byte 59 and the
            // previous record is to blame.
            const bool endsHere = previous < 0 || (krnSeek(file_, at - 1, KRN_SEEK_SET) == at - 1 &&
                                                   krnRead(file_, &last, 1) == 1);
            if (!endsHere)
                return fail(recordAt(previousType, previous) + " runs past the end of the file");
            return fail("the records end at offset " + std::to_string(at) +
                        " without an end record");
        }
        // An end record in first place falls through to start(), which refuses it. Its length is
        // not read when it ends the walk.
        if (type == REC_END && !first) return {true, {}};
        RecordFrame frame;
        if (!readRecordFrame(file_, type, frame))
            return fail(recordAt(type, at) + " is cut short in its length");
        std::string reason;
        const bool read = first ? start(frame, at, reason) : record(frame, at, reason);
        if (!read) return fail(reason);
        first = false;
        // Tested after each record, so the lists can exceed a limit by no more than one record
        // adds.
        if (drawing_.shapes.size() > limits_.maxShapes)
            return fail("more than " + std::to_string(limits_.maxShapes) + " shapes (at offset " +
                        std::to_string(at) + ")");
        if (drawing_.points.size() > limits_.maxPoints)
            return fail("more than " + std::to_string(limits_.maxPoints) + " points (at offset " +
                        std::to_string(at) + ")");
        // Has to follow the handlers, which stop at different places in the data.
        if (!seekNextRecord(file_, frame))
            return fail(recordAt(type, at) + " reaches past what 32-bit offsets address");
        previous = at;
        previousType = type;
    }
}

} // namespace

// The table is not touched when count is 0. Index 5 then gives the palette's AA 00 AA, while index
// 20 with 16 colours lies past both and gives black.
Rgb colourAt(const uint8_t (*table)[3], int32_t count, uint8_t index) noexcept {
    const uint8_t *entry = nullptr;
    if (index < count)
        entry = table[index];
    else if (index < 16)
        entry = kPcColours[index];
    if (entry == nullptr) return {};
    return {entry[0], entry[1], entry[2]};
}

ReadResult readDrawing(int32_t file, Drawing &drawing, const ReadLimits &limits) {
    // Clears what an earlier call left, since the reader only appends and counts up.
    drawing = Drawing{};
    return Reader(file, drawing, limits).run();
}

} // namespace wpg::drawing
