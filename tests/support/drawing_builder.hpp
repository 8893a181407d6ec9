// Builds WPG1 drawings for tests record by record, each record's data laid
// out here from the format note (independent of the reader under test).
#pragma once

#include "wpg_builder.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace wpgtest {

struct DrawPoint {
    uint16_t x = 0, y = 0;
};

class DrawingBuilder {
public:
    // The file header and the start record of a page of width x height WPG
    // units (1/1200 inch).
    DrawingBuilder(uint16_t width, uint16_t height);

    DrawingBuilder &fill(uint8_t style, uint8_t colour);
    DrawingBuilder &line(uint8_t style, uint8_t colour, uint16_t width);
    DrawingBuilder &colormap(uint16_t first, const std::vector<Rgb> &entries);
    DrawingBuilder &segment(DrawPoint from, DrawPoint to);
    DrawingBuilder &polyline(const std::vector<DrawPoint> &points);
    DrawingBuilder &rectangle(uint16_t x, uint16_t y, uint16_t width, uint16_t height);
    DrawingBuilder &polygon(const std::vector<DrawPoint> &points);
    DrawingBuilder &ellipse(DrawPoint centre, uint16_t rx, uint16_t ry, uint16_t rotation = 0,
                            uint16_t start = 0, uint16_t end = 360);
    DrawingBuilder &curve(const std::vector<DrawPoint> &points);
    // A text box: `text` in its bytes as stored, character size in WPG units.
    DrawingBuilder &text(DrawPoint low, DrawPoint high, uint16_t size, const std::string &text);
    // A figure whose records (the next `recordBytes` bytes) sit in the box.
    DrawingBuilder &figure(uint32_t recordBytes, DrawPoint low, DrawPoint high);
    // A second-form bitmap placed in a box, turned by `angle` degrees.
    DrawingBuilder &placedBitmap(uint16_t angle, DrawPoint low, DrawPoint high, uint16_t width,
                                 uint16_t height, uint16_t bitsPerPixel, const Bytes &coded);
    // Any record, as the file would hold it.
    DrawingBuilder &record(uint8_t type, const Bytes &data, LengthForm form = LengthForm::Shortest);
    DrawingBuilder &raw(const Bytes &bytes);
    // The end record, and the bytes.
    Bytes end();
    // The bytes so far, without an end record.
    const Bytes &bytes() const { return file_.bytes(); }

private:
    WpgBuilder file_;
};

// The data of a record that holds points: the count word, then the points.
Bytes pointData(const std::vector<DrawPoint> &points);

} // namespace wpgtest
