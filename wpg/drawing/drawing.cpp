/*
 * Sorts record types into those that make shapes and the rest, totals a drawing's shapes and
 * skipped records afresh on each call, and names types for messages. Nothing is cached, so the
 * totals stay right while a reader is still filling the drawing.
 */
#include "drawing.hpp"

#include <cstdio>

namespace wpg::drawing {

// Placed bitmaps and figures end in the default branch although they are stored as shapes, which
// is what keeps them out of shapeCount().
bool isShapeRecord(uint8_t type) noexcept {
    switch (type) {
    case kLine:
    case kPolyline:
    case kRectangle:
    case kPolygon:
    case kEllipse:
    case kCurve:
    case kTextBox:
        return true;
    default:
        return false;
    }
}

size_t Drawing::shapeCount() const noexcept {
    size_t count = 0;
    for (const Shape &shape : shapes)
        if (isShapeRecord(shape.recordType)) ++count;
    return count;
}

// Adds occurrences, not entries: one type skipped 3 times and another once give 4.
uint32_t Drawing::skippedRecords() const noexcept {
    uint32_t count = 0;
    for (const SkippedType &type : skipped)
        count += type.count;
    return count;
}

// Two types can share a name, as 0x0B and 0x14 do, so a message that must tell them apart has to
// print the number too.
std::string recordName(uint8_t type) {
    switch (type) {
    case kFillAttributes:
        return "fill attributes";
    case kLineAttributes:
        return "line attributes";
    case 0x03:
        return "marker attributes";
    case 0x04:
        return "polymarker";
    case kLine:
        return "line";
    case kPolyline:
        return "polyline";
    case kRectangle:
        return "rectangle";
    case kPolygon:
        return "polygon";
    case kEllipse:
        return "ellipse";
    case 0x0B:
        return "bitmap";
    case 0x0C:
        return "text";
    case 0x0D:
        return "text attributes";
    case 0x0E:
        return "colormap";
    case 0x0F:
        return "start";
    case 0x10:
        return "end";
    case kPostScript:
    case kPostScriptLong:
        return "PostScript";
    case 0x12:
        return "output attributes";
    case kCurve:
        return "curve";
    case 0x14:
        return "bitmap";
    case kFigure:
        return "figure";
    case 0x16:
        return "chart";
    case kTextBox:
        return "text box";
    default: {
        char text[16];
        std::snprintf(text, sizeof text, "type 0x%02X", type);
        return text;
    }
    }
}

} // namespace wpg::drawing
