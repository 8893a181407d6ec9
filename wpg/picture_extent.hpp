// How far a load of a file's first bitmap reads: what a file of that picture
// alone must keep so that it loads exactly as the picture does in place.
#pragma once

#include <cstdint>
#include <string>

namespace wpghost {

struct PictureExtent {
    // Where the bytes the load needs end, moved on to the next record
    // boundary when the records after the picture give one; the file from
    // its start to here is the picture as a file of its own.
    int64_t end = 0;
    // Empty when the picture loads; otherwise why it cannot be cut out
    // ("its coded rows end before its last row", ...).
    std::string refusal;
    bool ok() const { return refusal.empty(); }
};

// Reads the file open at `file` (at its start) as the filter's loader does,
// with the filter's own header scan framing, colormap reader and row decoder:
// the colormap records before the first bitmap, whose entries may run past
// their length, then the bitmap's coded rows, which may run past its record
// into the records after it. The result's end is the farthest of the
// bitmap record's end, the last colormap entry read and the last coded byte
// of the last row.
PictureExtent readPictureExtent(int32_t file);

} // namespace wpghost
