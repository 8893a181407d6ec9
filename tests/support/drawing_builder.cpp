/*
 * Each shape method lays out its record's data in a local byte string, low byte of each word
 * first, and passes it with a type number to record(), which hands it to the file builder held in
 * file_. Records land in the order of the calls, and each method returns the builder so that calls
 * can be chained. Nothing here checks the values, so a test can also build records that make no
 * sense.
 */
#include "drawing_builder.hpp"

namespace wpgtest {

namespace {

void appendPoint(Bytes &data, DrawPoint point) {
    appendLe16(data, point.x);
    appendLe16(data, point.y);
}

} // namespace

// The count is stored in one word, so a list must stay below 65536 points. Three points give 2 + 3
// * 4 = 14 bytes.
Bytes pointData(const std::vector<DrawPoint> &points) {
    Bytes data;
    appendLe16(data, static_cast<uint32_t>(points.size()));
    for (const DrawPoint &point : points)
        appendPoint(data, point);
    return data;
}

DrawingBuilder::DrawingBuilder(uint16_t width, uint16_t height) {
    file_.header().start(width, height);
}

DrawingBuilder &DrawingBuilder::fill(uint8_t style, uint8_t colour) {
    return record(0x01, {style, colour});
}

DrawingBuilder &DrawingBuilder::line(uint8_t style, uint8_t colour, uint16_t width) {
    Bytes data{style, colour};
    appendLe16(data, width);
    return record(0x02, data);
}

DrawingBuilder &DrawingBuilder::colormap(uint16_t first, const std::vector<Rgb> &entries) {
    file_.colormap(first, entries);
    return *this;
}

DrawingBuilder &DrawingBuilder::segment(DrawPoint from, DrawPoint to) {
    Bytes data;
    appendPoint(data, from);
    appendPoint(data, to);
    return record(0x05, data);
}

DrawingBuilder &DrawingBuilder::polyline(const std::vector<DrawPoint> &points) {
    return record(0x06, pointData(points));
}

DrawingBuilder &DrawingBuilder::rectangle(uint16_t x, uint16_t y, uint16_t width, uint16_t height) {
    Bytes data;
    appendPoint(data, {x, y});
    // The size goes through appendPoint as if it were a point, width first; it is not the opposite
    // corner.
    appendPoint(data, {width, height});
    return record(0x07, data);
}

DrawingBuilder &DrawingBuilder::polygon(const std::vector<DrawPoint> &points) {
    return record(0x08, pointData(points));
}

DrawingBuilder &DrawingBuilder::ellipse(DrawPoint centre, uint16_t rx, uint16_t ry,
                                        uint16_t rotation, uint16_t start, uint16_t end) {
    Bytes data;
    appendPoint(data, centre);
    // The closing zero is typed because a braced list in a range-for needs one element type; a
    // plain 0 would be an int and not compile.
    for (uint16_t value : {rx, ry, rotation, start, end, uint16_t{0}})
        appendLe16(data, value);
    return record(0x09, data);
}

DrawingBuilder &DrawingBuilder::curve(const std::vector<DrawPoint> &points) {
    // Four zero bytes stand before the point count, unlike in polyline and polygon.
    Bytes data{0, 0, 0, 0};
    const Bytes counted = pointData(points);
    data.insert(data.end(), counted.begin(), counted.end());
    return record(0x13, data);
}

DrawingBuilder &DrawingBuilder::text(DrawPoint low, DrawPoint high, uint16_t size,
                                     const std::string &text) {
    // With the six zero bytes, 21 bytes precede the characters: 6 + 2 + 4 + 4 + 2 + 2 + 1.
    Bytes data(6, 0);
    appendLe16(data, static_cast<uint32_t>(text.size()));
    appendPoint(data, low);
    appendPoint(data, high);
    appendLe16(data, size);
    appendLe16(data, size);
    data.push_back(1);
    data.insert(data.end(), text.begin(), text.end());
    return record(0x18, data, LengthForm::Word);
}

DrawingBuilder &DrawingBuilder::figure(uint32_t recordBytes, DrawPoint low, DrawPoint high) {
    Bytes data;
    // The low word goes first: 0x12345 is stored as 0x2345, then 0x0001. The caller must work out
    // the size of the nested records beforehand and add them right after this call.
    appendLe16(data, recordBytes & 0xFFFF);
    appendLe16(data, recordBytes >> 16);
    appendLe16(data, 0);
    appendPoint(data, low);
    appendPoint(data, high);
    return record(0x15, data);
}

DrawingBuilder &DrawingBuilder::placedBitmap(uint16_t angle, DrawPoint low, DrawPoint high,
                                             uint16_t width, uint16_t height, uint16_t bitsPerPixel,
                                             const Bytes &coded) {
    Bytes data;
    appendLe16(data, angle);
    appendPoint(data, low);
    appendPoint(data, high);
    const Bytes fields = bitmapFields(width, height, bitsPerPixel, 300, 300);
    data.insert(data.end(), fields.begin(), fields.end());
    data.insert(data.end(), coded.begin(), coded.end());
    return record(0x14, data, LengthForm::Long);
}

DrawingBuilder &DrawingBuilder::record(uint8_t type, const Bytes &data, LengthForm form) {
    file_.record(type, data, form);
    return *this;
}

DrawingBuilder &DrawingBuilder::raw(const Bytes &bytes) {
    file_.raw(bytes);
    return *this;
}

Bytes DrawingBuilder::end() {
    file_.end();
    // Returns a copy, which stays valid after the builder is gone, unlike the reference from
    // bytes().
    return file_.bytes();
}

} // namespace wpgtest
