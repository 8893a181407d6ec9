// The pictures of a WPG version 2 file: each bitmap object (0x1B) with the
// bitmap data record (0x0E) of its group, in file order, with the colours in
// effect when the data comes. Palettes (0x0C) update the entries they name
// in those colours, whichever group they stand in.
//
// Refusals come in two sizes. What breaks the records (a length past the end
// of the file, a group that overruns its file or its enclosing group, a
// palette past 256 entries, data outside a bitmap object) stops the walk:
// the listing keeps the pictures before it and says why. What makes one
// bitmap unreadable (an unknown depth code, compression or flag, data that
// does not fit its size) is that picture's own refusal, and the walk goes on.
#pragma once

#include "wpg2_header.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace wpg::wpg2 {

struct Colour {
    uint8_t red = 0, green = 0, blue = 0;
    friend bool operator==(const Colour &, const Colour &) = default;
};

struct Picture {
    int index = 0;           // from 1, in file order
    size_t objectOffset = 0; // of the bitmap object record
    size_t dataOffset = 0;   // of the bitmap data record
    size_t pixelsOffset = 0; // of the first byte after the data's fields
    size_t pixelsLength = 0; // bytes from there to the data record's end
    uint16_t flags = 0;      // of the bitmap object
    bool hasObjectId = false;
    uint16_t objectId = 0;
    int16_t left = 0, bottom = 0, right = 0, top = 0; // placement; y grows upwards
    uint16_t xResolution = 0;                         // dots per inch
    uint16_t yResolution = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t depthCode = 0;
    uint8_t bitsPerPixel = 0; // 1, 4, 8 or 24; 0 for an unknown depth code
    uint8_t compression = 0;  // 0 none, 1 run-length
    // The colours in effect when the data came: as many entries as the
    // palettes before it reached, those that none gave black.
    std::vector<Colour> palette;
    // Why this picture does not decode; empty when, as far as the listing
    // can tell, it does (the run-length codes are read by the decode only).
    std::string refusal;

    bool decodable() const { return refusal.empty(); }
};

struct Listing {
    Header header;
    std::vector<Picture> pictures;
    // Shapes or their attributes (see isDrawingRecord) among the records.
    bool hasDrawingRecords = false;
    // Why the header or the records were refused, the walk stopping there;
    // empty when the records ran to the end record.
    std::string refusal;

    bool complete() const { return refusal.empty(); }
};

// A listing of this many pictures ends the walk: each holds up to a palette
// of memory, and a picture takes as little as 28 bytes of file.
inline constexpr size_t kMaxPictures = 16384;

Listing listPictures(std::span<const uint8_t> file);

} // namespace wpg::wpg2
