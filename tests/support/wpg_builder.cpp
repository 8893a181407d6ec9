/*
 * Appends the pieces of a WPG file to one byte vector in the order of the calls. The helpers for
 * particular records assemble their data first and pass it through recordWithLength(), which
 * writes type, length field and data; the header and the end record go in as raw bytes. Neither
 * the order of records nor a stated length is checked, so malformed files can be built too.
 */
#include "wpg_builder.hpp"

#include <algorithm>

namespace wpgtest {

void appendLe16(Bytes &bytes, uint32_t value) {
    bytes.push_back(static_cast<uint8_t>(value));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
}

WpgBuilder &WpgBuilder::header(uint8_t major) {
    raw({0xFF, 0x57, 0x50, 0x43, 0x10, 0x00, 0x00, 0x00, 0x01, 0x16, major, 0x00, 0, 0, 0, 0});
    return *this;
}

void WpgBuilder::lengthField(uint32_t length, LengthForm form) {
    // 0xFF as a first byte announces a wider form, so 0xFE is the longest one-byte length. From
    // 0x8000 on, the top bit is needed to mark the long form.
    if (form == LengthForm::Shortest) {
        form = length < 0xFF     ? LengthForm::Short
               : length < 0x8000 ? LengthForm::Word
                                 : LengthForm::Long;
    }
    switch (form) {
    case LengthForm::Short:
        // A forced short form keeps the low byte only: 0x102 is written as 02.
        bytes_.push_back(static_cast<uint8_t>(length));
        break;
    case LengthForm::Word:
        bytes_.push_back(0xFF);
        appendLe16(bytes_, length);
        break;
    default:
        bytes_.push_back(0xFF);
        // The high half comes first, each half in little-endian order: 0x12345 becomes FF 01 80 45
        // 23.
        appendLe16(bytes_, (length >> 16) | 0x8000);
        appendLe16(bytes_, length & 0xFFFF);
        break;
    }
}

WpgBuilder &WpgBuilder::record(uint8_t type, const Bytes &data, LengthForm form) {
    return recordWithLength(type, static_cast<uint32_t>(data.size()), form, data);
}

WpgBuilder &WpgBuilder::recordWithLength(uint8_t type, uint32_t length, LengthForm form,
                                         const Bytes &data) {
    bytes_.push_back(type);
    lengthField(length, form);
    return raw(data);
}

WpgBuilder &WpgBuilder::start(uint16_t width, uint16_t height) {
    Bytes data{0x01, 0x00};
    appendLe16(data, width);
    appendLe16(data, height);
    return record(0x0F, data);
}

WpgBuilder &WpgBuilder::colormap(uint16_t first, const std::vector<Rgb> &entries, LengthForm form) {
    Bytes data;
    appendLe16(data, first);
    appendLe16(data, static_cast<uint32_t>(entries.size()));
    for (const Rgb &rgb : entries)
        data.insert(data.end(), rgb.begin(), rgb.end());
    return record(0x0E, data, form);
}

Bytes bitmapFields(uint16_t width, uint16_t height, uint16_t bitsPerPixel, uint16_t xResolution,
                   uint16_t yResolution) {
    Bytes data;
    for (uint16_t field : {width, height, bitsPerPixel, xResolution, yResolution}) {
        appendLe16(data, field);
    }
    return data;
}

WpgBuilder &WpgBuilder::bitmap(uint16_t width, uint16_t height, uint16_t bitsPerPixel,
                               const Bytes &coded, uint16_t xResolution, uint16_t yResolution,
                               LengthForm form) {
    Bytes data = bitmapFields(width, height, bitsPerPixel, xResolution, yResolution);
    data.insert(data.end(), coded.begin(), coded.end());
    return record(0x0B, data, form);
}

WpgBuilder &WpgBuilder::bitmap2(uint16_t width, uint16_t height, uint16_t bitsPerPixel,
                                const Bytes &coded, uint16_t xResolution, uint16_t yResolution) {
    // The filler is not zero, so a reader that fails to skip it sees a width of 0xA5A5 instead of
    // an innocent-looking 0.
    Bytes data(10, 0xA5);
    const Bytes fields = bitmapFields(width, height, bitsPerPixel, xResolution, yResolution);
    data.insert(data.end(), fields.begin(), fields.end());
    data.insert(data.end(), coded.begin(), coded.end());
    return record(0x14, data);
}

WpgBuilder &WpgBuilder::end() {
    return raw({0x10, 0x00});
}

WpgBuilder &WpgBuilder::raw(const Bytes &bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

Bytes literalRows(const std::vector<Bytes> &rows) {
    Bytes coded;
    for (const Bytes &row : rows) {
        for (size_t at = 0; at < row.size();) {
            // At most 127 keeps the top bit of the count clear. Counting restarts with each row,
            // so no code crosses a row's end: 300 bytes become runs of 127, 127 and 46. An empty
            // row adds nothing.
            const size_t n = std::min<size_t>(127, row.size() - at);
            coded.push_back(static_cast<uint8_t>(n));
            coded.insert(coded.end(), row.begin() + static_cast<long>(at),
                         row.begin() + static_cast<long>(at + n));
            at += n;
        }
    }
    return coded;
}

} // namespace wpgtest
