// The layouts of drawing records (see the format notes on drawings): 16-bit
// little-endian fields, counts that must match the record's length exactly.
#include "record_data.hpp"

#include "little_endian.hpp"
#include "text_characters.hpp"

namespace wpg::drawing {

namespace {

// A point is two words, x then y.
constexpr uint32_t kPointBytes = 4;
constexpr uint32_t kMaxCount = 65535;
// A polyline or polygon: the count, then the points.
constexpr uint32_t kPointsHead = 2;
// A curve: four bytes (zero in every sample), the count, the points.
constexpr uint32_t kCurveHead = 6;
// A text box: three words, the count, the box, two words of character size
// and one byte, then the characters.
constexpr uint32_t kTextHead = 21;
// Eight words, of which the ellipse case reads the first seven; the last must be present but is
// ignored.
constexpr uint32_t kEllipseBytes = 16;
// Two end points for a line, or a corner with a width and height for a rectangle.
constexpr uint32_t kFourWords = 8;

uint16_t word(const uint8_t *data, uint32_t at) noexcept {
    return readLe16(data + at);
}

std::string lengthProblem(uint32_t length, uint32_t needed) {
    return "holds " + std::to_string(length) + " bytes where its layout needs " +
           std::to_string(needed);
}

// Leaves `problem` alone on a match, so it means something only after a false return.
bool exactly(uint32_t length, uint32_t needed, std::string &problem) {
    if (length == needed) return true;
    problem = lengthProblem(length, needed);
    return false;
}

// A count of points after `head` bytes, which must fill the rest exactly.
bool countedPoints(const uint8_t *data, uint32_t length, uint32_t head, uint32_t &count,
                   std::string &problem) {
    // The count is the last word of the head, so a shorter record must be refused before that word
    // is read.
    if (length < head) {
        problem = lengthProblem(length, head);
        return false;
    }
    count = word(data, head - 2);
    // Cannot wrap: the largest count with the longest head gives 6 + 4 x 65535 = 262146.
    const uint32_t needed = head + kPointBytes * count;
    if (length == needed) return true;
    problem = "says " + std::to_string(count) + " points in " + std::to_string(length) +
              " bytes, which need " + std::to_string(head) + " + 4 x " + std::to_string(count) +
              " = " + std::to_string(needed);
    return false;
}

// The attributes are copied, so a later attribute record leaves this shape as it is. The reference
// points into the drawing's vector and holds only until the next shape is appended.
Shape &append(RecordSink &sink, ShapeKind kind, uint8_t type) {
    Shape shape;
    shape.kind = kind;
    shape.recordType = type;
    shape.fill = sink.fill;
    shape.line = sink.line;
    sink.drawing.shapes.push_back(shape);
    return sink.drawing.shapes.back();
}

// Reads 4 x `count` bytes unchecked; callers have matched the length first. The shape keeps an
// index into the drawing's shared points, not a pointer, so it stays right when the vector grows.
void appendPoints(RecordSink &sink, Shape &shape, const uint8_t *at, uint32_t count) {
    std::vector<Point> &points = sink.drawing.points;
    shape.firstPoint = static_cast<uint32_t>(points.size());
    shape.pointCount = count;
    for (uint32_t i = 0; i < count; ++i, at += kPointBytes)
        points.push_back({readLe16(at), readLe16(at + 2)});
}

Box boxAt(const uint8_t *at) noexcept {
    return {readLe16(at), readLe16(at + 2), readLe16(at + 4), readLe16(at + 6)};
}

bool pointsShape(RecordSink &sink, uint8_t type, ShapeKind kind, const uint8_t *data,
                 uint32_t length, uint32_t head, std::string &problem) {
    uint32_t count = 0;
    if (!countedPoints(data, length, head, count, problem)) return false;
    // Each segment after the first shares its start with the previous end: 4 points make one
    // segment, 7 make two, while 5 or 6 are refused. A single point passes, as a chain of no
    // segments. Testing before the append leaves the drawing unchanged on refusal.
    if (kind == ShapeKind::Curve && (count == 0 || count % 3 != 1)) {
        problem = "holds " + std::to_string(count) +
                  " points, not a chain of cubic segments (3k + 1 points)";
        return false;
    }
    Shape &shape = append(sink, kind, type);
    appendPoints(sink, shape, data + head, count);
    return true;
}

bool textBox(RecordSink &sink, const uint8_t *data, uint32_t length, std::string &problem) {
    if (length < kTextHead) {
        problem = lengthProblem(length, kTextHead);
        return false;
    }
    const uint32_t count = word(data, 6);
    // The general length message is replaced by one that names the character count.
    if (!exactly(length, kTextHead + count, problem)) {
        problem = "says " + std::to_string(count) + " characters in " + std::to_string(length) +
                  " bytes, which need 21 + " + std::to_string(count);
        return false;
    }
    Shape &shape = append(sink, ShapeKind::Text, kTextBox);
    // The box fills bytes 8 to 15 and the character size 16 to 19; byte 20 is passed over, and the
    // characters start at 21.
    shape.box = boxAt(data + 8);
    shape.characterWidth = word(data, 16);
    shape.characterHeight = word(data, 18);
    std::string &text = sink.drawing.text;
    shape.firstChar = static_cast<uint32_t>(text.size());
    appendPrintable(data + kTextHead, count, text);
    // Counts what was appended, not what was stored, since codes and control bytes print nothing:
    // five stored bytes may leave one character here.
    shape.charCount = static_cast<uint32_t>(text.size()) - shape.firstChar;
    return true;
}

} // namespace

uint32_t maxDataLength(uint8_t type) noexcept {
    switch (type) {
    case kPolyline:
    case kPolygon:
        return kPointsHead + kPointBytes * kMaxCount;
    case kCurve:
        return kCurveHead + kPointBytes * kMaxCount;
    case kTextBox:
        return kTextHead + kMaxCount;
    default:
        // Types that readRecordData refuses get this limit too.
        return kEllipseBytes; // the longest fixed layout
    }
}

bool readRecordData(uint8_t type, const uint8_t *data, uint32_t length, RecordSink &sink,
                    std::string &problem) {
    switch (type) {
    case kFillAttributes:
        if (!exactly(length, 2, problem)) return false;
        // The sink refers to the caller's state, so this fill holds for the shapes of later
        // records until another replaces it.
        sink.fill = {data[0], data[1]};
        return true;
    case kLineAttributes:
        if (!exactly(length, 4, problem)) return false;
        sink.line = {data[0], data[1], word(data, 2)};
        return true;
    case kLine: {
        if (!exactly(length, kFourWords, problem)) return false;
        Shape &shape = append(sink, ShapeKind::Line, type);
        // A line has no count word: its points start at byte 0 and are always two.
        appendPoints(sink, shape, data, 2);
        return true;
    }
    case kRectangle: {
        if (!exactly(length, kFourWords, problem)) return false;
        Shape &shape = append(sink, ShapeKind::Rectangle, type);
        // Here x2 and y2 hold the width and height, not a corner, until the sums below turn them
        // into one.
        const Box stored = boxAt(data); // x, y, width, height
        // Summed in 32 bits so that the clamp sees the true value: 65000 + 1000 gives 66000 and is
        // held at 65535, where 16 bits would wrap to 464.
        const uint32_t right = uint32_t{stored.x1} + stored.x2;
        const uint32_t top = uint32_t{stored.y1} + stored.y2;
        // A corner past the 16-bit range lies far outside any page: kept at
        // the range's end, where drawing clips it anyway.
        shape.box = {stored.x1, stored.y1, static_cast<uint16_t>(right > 65535 ? 65535 : right),
                     static_cast<uint16_t>(top > 65535 ? 65535 : top)};
        return true;
    }
    case kPolyline:
        return pointsShape(sink, type, ShapeKind::Polyline, data, length, kPointsHead, problem);
    case kPolygon:
        return pointsShape(sink, type, ShapeKind::Polygon, data, length, kPointsHead, problem);
    case kCurve:
        return pointsShape(sink, type, ShapeKind::Curve, data, length, kCurveHead, problem);
    case kEllipse: {
        if (!exactly(length, kEllipseBytes, problem)) return false;
        Shape &shape = append(sink, ShapeKind::Ellipse, type);
        shape.centre = {word(data, 0), word(data, 2)};
        shape.radiusX = word(data, 4);
        shape.radiusY = word(data, 6);
        shape.rotation = word(data, 8);
        shape.startAngle = word(data, 10);
        shape.endAngle = word(data, 12);
        return true;
    }
    case kTextBox:
        return textBox(sink, data, length, problem);
    default:
        // Worded without a subject, like the other problems.
        problem = "is not an attribute or shape record";
        return false;
    }
}

} // namespace wpg::drawing
