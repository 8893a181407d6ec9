// A WPG version 1 drawing as its records give it: the page, and the shapes in
// file order, each with the attributes and colours in effect at its record.
// Coordinates stay in WPG units (1/1200 inch) with the origin at the page's
// lower-left corner and y growing upwards, as the file has them; a renderer
// flips y.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wpg::drawing {

// Record types of drawings (the framing, start, colormap, bitmap and end
// records are those of every WPG1 file, in wpg_filter.h).
inline constexpr uint8_t kFillAttributes = 0x01;
inline constexpr uint8_t kLineAttributes = 0x02;
inline constexpr uint8_t kLine = 0x05;
inline constexpr uint8_t kPolyline = 0x06;
inline constexpr uint8_t kRectangle = 0x07;
inline constexpr uint8_t kPolygon = 0x08;
inline constexpr uint8_t kEllipse = 0x09;
inline constexpr uint8_t kPostScript = 0x11;
inline constexpr uint8_t kCurve = 0x13;
inline constexpr uint8_t kFigure = 0x15;
inline constexpr uint8_t kTextBox = 0x18;
inline constexpr uint8_t kPostScriptLong = 0x1B;

// The record types that make a stream a drawing.
bool isShapeRecord(uint8_t type) noexcept;

struct Point {
    uint16_t x = 0, y = 0;
};

struct Box { // corners as stored: (x1, y1) and (x2, y2), in any order
    uint16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

struct Rgb {
    uint8_t red = 0, green = 0, blue = 0;
    friend bool operator==(const Rgb &, const Rgb &) = default;
};

// Fill styles: 0 hollow, 1 solid; 11, 13 and 18 occur in real files and are
// probably hatch patterns of unknown kinds: drawn hollow, as is any other.
struct Fill {
    uint8_t style = 1;
    uint8_t colour = 0; // index into the colours in effect
    bool filled() const noexcept { return style == 1; }
};

// Line styles: 0 no line, 1 solid; 4 and 7 occur (probably dashed kinds of
// unknown pattern) and, like any other, are drawn solid. Width 0 or 1 is a
// hairline.
struct Line {
    uint8_t style = 1;
    uint8_t colour = 0;
    uint16_t width = 1;
    bool stroked() const noexcept { return style != 0; }
};

enum class ShapeKind { Line, Polyline, Rectangle, Polygon, Ellipse, Curve, Text, Bitmap, Figure };

// One shape record. Which fields hold depends on the kind:
//   Line, Polyline, Polygon, Curve: points [firstPoint, firstPoint + pointCount)
//     of Drawing::points (a curve's are a chain of cubic Bézier segments,
//     3k + 1 of them); a line has two
//   Rectangle: box, (x1, y1) the lower-left corner, (x2, y2) the upper-right
//   Ellipse: centre, radii, rotation and the arc from startAngle to endAngle,
//     degrees counter-clockwise (0 and 360: the whole ellipse)
//   Text: box, characterWidth and characterHeight, text [firstChar,
//     firstChar + charCount) of Drawing::text (printable ASCII and newlines)
//   Bitmap: box, angle (degrees counter-clockwise about the box's centre),
//     bitmap (0-based among the stream's bitmap records), recordType
//   Figure: box; figureEnd is the offset where its records end
struct Shape {
    ShapeKind kind = ShapeKind::Line;
    uint8_t recordType = 0;
    uint32_t offset = 0; // of the record's type byte
    Fill fill;
    Line line;
    Rgb fillColour;
    Rgb lineColour;
    uint32_t firstPoint = 0, pointCount = 0;
    Box box;
    Point centre;
    uint16_t radiusX = 0, radiusY = 0;
    uint16_t rotation = 0, startAngle = 0, endAngle = 360;
    uint16_t characterWidth = 0, characterHeight = 0;
    uint32_t firstChar = 0, charCount = 0;
    uint16_t angle = 0;
    uint32_t bitmap = 0;
    uint32_t figureEnd = 0;
};

// A record type that was skipped, with how often and where first.
struct SkippedType {
    uint8_t type = 0;
    uint32_t count = 0;
    uint32_t firstOffset = 0;
};

struct Drawing {
    uint16_t width = 0; // the page, in WPG units
    uint16_t height = 0;
    std::vector<Shape> shapes;
    std::vector<Point> points;
    std::string text;
    std::vector<SkippedType> skipped; // in the order first met
    uint32_t bitmapRecords = 0;       // of either form; placed or not
    uint32_t unplacedBitmaps = 0;     // first-form bitmaps: no box to draw them in

    // Shapes of shape records: neither placed bitmaps nor figures (which
    // group). A stream with none is not a drawing.
    size_t shapeCount() const noexcept;
    uint32_t skippedRecords() const noexcept;
};

// A name for a person: "polygon", "PostScript", "type 0x19".
std::string recordName(uint8_t type);

} // namespace wpg::drawing
