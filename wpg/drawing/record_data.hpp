// The data of one drawing record, read from its bytes: each layout of the
// format note checked against the record's length before any field is used.
#pragma once

#include "drawing.hpp"

#include <cstdint>
#include <string>

namespace wpg::drawing {

// The most data bytes a record of `type` can hold and still fit its layout:
// its counts are 16-bit, so a polyline holds at most 2 + 4 * 65535 bytes.
// Records of the types read here are refused past it, before any byte of
// their data is read.
uint32_t maxDataLength(uint8_t type) noexcept;

// Where the shapes of a record go, with the state they take.
struct RecordSink {
    Drawing &drawing;
    Fill &fill;
    Line &line;
};

// Reads the record of `type` (an attribute or shape record, not a bitmap or
// a figure) whose `length` data bytes are at `data`: an attribute record
// changes the sink's state, a shape record appends its shape (with the
// state's attributes; its colours and offset are the caller's) and its points
// or text. False with `problem` ("says 7 points in 26 bytes, which need
// 2 + 4 x 7 = 30") when the bytes do not fit the layout.
bool readRecordData(uint8_t type, const uint8_t *data, uint32_t length, RecordSink &sink,
                    std::string &problem);

} // namespace wpg::drawing
