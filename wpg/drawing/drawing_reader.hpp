// Reads the drawing of a WPG version 1 record stream through the kernel's
// file services: the same framing as every reader of records
// (record_walker.hpp) and the same gathering of colormaps as the filter's
// header scan, so that the colours a shape takes are those a bitmap at its
// place would take.
#pragma once

#include "drawing.hpp"

#include <cstdint>
#include <string>

namespace wpg::drawing {

// Limits that bound what a hostile file can make the reader hold: past
// them the picture fails with the reason. A record of 3 bytes is a shape, so
// a file of 3 MiB could otherwise claim a million shapes.
struct ReadLimits {
    size_t maxShapes = size_t{1} << 20;
    size_t maxPoints = size_t{1} << 24;
};

struct ReadResult {
    bool ok = false;
    // Why the picture fails: "the polyline record (type 0x06) at offset 41
    // says 7 points in 26 bytes, which need 2 + 4 x 7 = 30".
    std::string reason;
};

// Reads the records of the file open as `file` from offset 16 (after the file
// header, which the caller has checked) to the end record.
ReadResult readDrawing(int32_t file, Drawing &drawing, const ReadLimits &limits = {});

// The colour of index `index` among the `count` colours of `table` (entries
// of red, green, blue): the entry, or, past the table, the 16 colours of the
// PC's palette that a stream without colormaps takes, and black after them.
Rgb colourAt(const uint8_t (*table)[3], int32_t count, uint8_t index) noexcept;

} // namespace wpg::drawing
