/*
 * Builds the pieces that refusal messages share: a value in hexadecimal, and a record's name with
 * its type and offset. A type without a name here is called plain "record", and its hexadecimal
 * code tells it apart.
 */
#include "reasons.hpp"

#include "wpg2_format.hpp"

#include <cstdio>

namespace wpg::wpg2 {

std::string hex(uint32_t value, int digits) {
    char text[16];
    // The digits are a minimum: 0x1B3 with 2 digits still prints in full.
    std::snprintf(text, sizeof text, "0x%0*X", digits, static_cast<unsigned>(value));
    return text;
}

namespace {

const char *recordName(uint8_t type) {
    switch (type) {
    case kStart:
        return "start record";
    case kEnd:
        return "end record";
    case kColourPalette:
        return "colour palette";
    case kDoublePrecisionPalette:
        return "double-precision palette";
    case kBitmapData:
        return "bitmap data record";
    case kBitmapObject:
        return "bitmap object";
    default:
        return "record";
    }
}

} // namespace

std::string recordAt(uint8_t type, size_t offset) {
    return std::string("the ") + recordName(type) + " (" + hex(type) + ") at offset " +
           std::to_string(offset);
}

} // namespace wpg::wpg2
