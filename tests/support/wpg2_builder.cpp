/*
 * Appends the parts of a WPG version 2 file to one growing buffer, and holds small coders for
 * packed pixels and run-length data. Calls must come in file order, the header first, because
 * nothing already written is moved. The start, palette and bitmap methods collect their data in a
 * local buffer and pass it to record(), which notes the offsets and writes class, type, extension
 * and length in front of it. The file size is unknown until the end, so bytes() patches it into a
 * copy. For pixels, packRows(), splitRows() and runLengthRows() can be chained into bitmapData().
 */
#include "wpg2_builder.hpp"

#include <algorithm>

namespace wpgtest {

namespace {

// The builder's own little-endian writers, so that it links on its own.
void le16(Bytes &bytes, uint32_t value) {
    // Only the low 16 bits are kept: a wider value is cut without complaint.
    bytes.push_back(static_cast<uint8_t>(value));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
}

void appendLe32(Bytes &bytes, uint32_t value) {
    le16(bytes, value & 0xFFFF);
    le16(bytes, value >> 16);
}

} // namespace

Wpg2Builder &Wpg2Builder::header(bool extended, uint16_t key, uint8_t major) {
    extended_ = extended;
    raw({0xFF, 0x57, 0x50, 0x43});
    appendLe32(bytes_, extended ? 26 : 16);
    raw({0x01, 0x16, major, 0x00});
    // The short header ends at 4 + 4 + 4 + 4 = 16 and does not use `key`.
    if (!extended) return raw({0, 0, 0, 0});
    le16(bytes_, key);
    // These six bytes put the size field at 4 + 4 + 4 + 2 + 6 = 20, the offset bytes() patches;
    // both must change together.
    raw({0, 0, 3, 0, 0, 0});
    appendLe32(bytes_, 0); // the file size, filled in by bytes()
    return raw({0, 0});
}

void Wpg2Builder::number(uint32_t value, LengthForm form) {
    // 0xFF as a first byte announces the wider forms, so 0xFE is the largest value that fits in
    // one byte. A form the caller forces is not checked against the value: Short keeps just the
    // low byte.
    if (form == LengthForm::Shortest)
        form = value < 0xFF     ? LengthForm::Short
               : value < 0x8000 ? LengthForm::Word
                                : LengthForm::Long;
    switch (form) {
    case LengthForm::Short:
        bytes_.push_back(static_cast<uint8_t>(value));
        break;
    case LengthForm::Word:
        bytes_.push_back(0xFF);
        le16(bytes_, value);
        break;
    default:
        bytes_.push_back(0xFF);
        // The high half goes first, with its top bit set to tell it from a Word below 0x8000:
        // 0x12345 becomes FF 01 80 45 23.
        le16(bytes_, (value >> 16) | 0x8000);
        le16(bytes_, value & 0xFFFF);
        break;
    }
}

Wpg2Builder &Wpg2Builder::record(uint8_t type, const Bytes &data, uint32_t extension,
                                 uint8_t recordClass, LengthForm lengthForm,
                                 LengthForm extensionForm) {
    // Taken before the class byte, while lastData_ is taken after the length. Right after an
    // extended header, a record with short numbers begins at 26 and its data at 30.
    offsets_.push_back(bytes_.size());
    bytes_.push_back(recordClass);
    bytes_.push_back(type);
    number(extension, extensionForm);
    number(static_cast<uint32_t>(data.size()), lengthForm);
    lastData_ = bytes_.size();
    return raw(data);
}

Wpg2Builder &Wpg2Builder::recordWithLength(uint8_t type, uint32_t length, const Bytes &data,
                                           uint32_t extension) {
    offsets_.push_back(bytes_.size());
    bytes_.push_back(4);
    bytes_.push_back(type);
    number(extension, LengthForm::Shortest);
    number(length, LengthForm::Shortest);
    lastData_ = bytes_.size();
    return raw(data);
}

Wpg2Builder &Wpg2Builder::start(uint32_t extension, uint8_t precision) {
    Bytes data;
    le16(data, 1200);
    le16(data, 1200);
    data.push_back(precision);
    // The coordinates stay 16 bits wide whatever `precision` says, so the data is 2 + 2 + 1 + 16 +
    // 2 = 23 bytes.
    for (int box = 0; box < 2; ++box)
        for (uint16_t value : {0, 0, 31, 32})
            le16(data, value);
    le16(data, 0x22);
    return record(0x01, data, extension);
}

Wpg2Builder &Wpg2Builder::palette(uint16_t first, const std::vector<Rgb> &entries) {
    Bytes data;
    le16(data, first);
    le16(data, static_cast<uint32_t>(entries.size()));
    for (const Rgb &rgb : entries) {
        data.insert(data.end(), rgb.begin(), rgb.end());
        data.push_back(0); // transparency
    }
    return record(0x0C, data);
}

Wpg2Builder &Wpg2Builder::bitmapObject(uint32_t extension, uint16_t xResolution,
                                       uint16_t yResolution, int objectId, Wpg2Box box) {
    Bytes data;
    // The flag and the id field hang on the same test and must agree: the box begins at offset 2
    // without an id and at 4 with one.
    le16(data, objectId >= 0 ? 0x0020 : 0);
    if (objectId >= 0) le16(data, static_cast<uint32_t>(objectId));
    for (int16_t value : {box.left, box.bottom, box.right, box.top})
        le16(data, static_cast<uint16_t>(value));
    le16(data, xResolution);
    le16(data, yResolution);
    return record(0x1B, data, extension);
}

Wpg2Builder &Wpg2Builder::bitmapData(uint16_t width, uint16_t height, uint8_t depthCode,
                                     uint8_t compression, const Bytes &pixels,
                                     LengthForm lengthForm) {
    Bytes data;
    le16(data, width);
    le16(data, height);
    data.push_back(depthCode);
    data.push_back(compression);
    data.insert(data.end(), pixels.begin(), pixels.end());
    // Extension and class are given only to reach the length form, so that a few bytes can carry a
    // Long length.
    return record(0x0E, data, 0, 4, lengthForm);
}

Wpg2Builder &Wpg2Builder::end() {
    return record(0x02, {});
}

Wpg2Builder &Wpg2Builder::raw(const Bytes &bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

Bytes Wpg2Builder::bytes() const {
    Bytes file = bytes_;
    // A short header has no size field, and a shorter buffer has no room for one. The builder's
    // own bytes stay as they are, so more records can follow.
    if (extended_ && file.size() >= 26) {
        const auto size = static_cast<uint32_t>(file.size());
        for (int i = 0; i < 4; ++i)
            file[20 + size_t(i)] = static_cast<uint8_t>(size >> (8 * i));
    }
    return file;
}

Bytes packRows(const std::vector<unsigned> &values, int width, int bitsPerPixel) {
    // Rounds up to whole bytes: 3 pixels of 4 bits are 12 bits, so 2 bytes.
    const size_t rowBytes = (size_t(width) * size_t(bitsPerPixel) + 7) / 8;
    // `width` must not be 0; values left over after the last full row are dropped.
    const size_t rows = values.size() / size_t(width);
    Bytes packed(rowBytes * rows, 0);
    for (size_t y = 0; y < rows; ++y) {
        for (size_t x = 0; x < size_t(width); ++x) {
            const unsigned value = values[y * size_t(width) + x];
            // A 24-bit value goes out highest byte first: 0x010203 as 01 02 03.
            if (bitsPerPixel == 24) {
                for (size_t c = 0; c < 3; ++c)
                    packed[y * rowBytes + x * 3 + c] = static_cast<uint8_t>(value >> (16 - 8 * c));
                continue;
            }
            const size_t bit = x * size_t(bitsPerPixel);
            // Leftmost pixels take the high bits: at 2 bits per pixel, x = 3 has bit = 6 and shift
            // 0. This needs a depth that divides 8 and values that fit it, since extra bits would
            // spill into the pixel to the left.
            const unsigned shift = 8 - unsigned(bitsPerPixel) - unsigned(bit % 8);
            packed[y * rowBytes + bit / 8] |= static_cast<uint8_t>(value << shift);
        }
    }
    return packed;
}

Bytes literalCode(const Bytes &bytes) {
    Bytes code(bytes.size() + 1);
    // Holds the count less one, so 125 bytes give 0x7C, the last value below the 0x7D and 0x7F
    // codes.
    code[0] = static_cast<uint8_t>(bytes.size() - 1);
    std::copy(bytes.begin(), bytes.end(), code.begin() + 1);
    return code;
}

Bytes zeroRun(unsigned count) {
    return {0x7F, static_cast<uint8_t>(count - 1)};
}

Bytes rowRepeat(uint8_t times) {
    return {0xFE, times};
}

Bytes noOutput(uint8_t n) {
    return {0x7D, n};
}

Bytes runLengthRows(const std::vector<Bytes> &rows) {
    Bytes codes;
    for (size_t y = 0; y < rows.size(); ++y) {
        if (y > 0 && rows[y] == rows[y - 1]) {
            size_t same = 1;
            // The count must fit one byte, so 300 equal rows become one coded row and repeats of
            // 255 and 44.
            while (y + same < rows.size() && same < 255 && rows[y + same] == rows[y - 1])
                ++same;
            const Bytes repeat = rowRepeat(static_cast<uint8_t>(same));
            codes.insert(codes.end(), repeat.begin(), repeat.end());
            y += same - 1;
            continue;
        }
        const Bytes &row = rows[y];
        size_t x = 0;
        while (x < row.size()) {
            size_t zeros = 0;
            while (x + zeros < row.size() && zeros < 256 && row[x + zeros] == 0)
                ++zeros;
            if (zeros >= 2) {
                const Bytes run = zeroRun(static_cast<unsigned>(zeros));
                codes.insert(codes.end(), run.begin(), run.end());
                x += zeros;
                continue;
            }
            // The byte at x is either not zero or a lone zero, so it always belongs to the
            // literal, which then stops before the next pair of zeros. The row 5 0 0 0 7 becomes
            // 00 05, 7F 02, 00 07.
            size_t literal = 1;
            while (x + literal < row.size() && literal < 125 &&
                   !(row[x + literal] == 0 && x + literal + 1 < row.size() &&
                     row[x + literal + 1] == 0))
                ++literal;
            const Bytes code =
                literalCode(Bytes(row.begin() + long(x), row.begin() + long(x + literal)));
            codes.insert(codes.end(), code.begin(), code.end());
            x += literal;
        }
    }
    return codes;
}

std::vector<Bytes> splitRows(const Bytes &packed, size_t rowBytes) {
    std::vector<Bytes> rows;
    // `rowBytes` must be above 0 for the loop to advance; a last piece shorter than a row is left
    // out.
    for (size_t at = 0; at + rowBytes <= packed.size(); at += rowBytes)
        rows.emplace_back(packed.begin() + long(at), packed.begin() + long(at + rowBytes));
    return rows;
}

} // namespace wpgtest
