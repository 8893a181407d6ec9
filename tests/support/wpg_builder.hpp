// Builds WPG files for tests field by field, so that a fixture shows the shape
// that matters (a record in the long length form, a colormap cut short, ...)
// instead of a hex blob.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace wpgtest {

using Bytes = std::vector<uint8_t>;
using Rgb = std::array<uint8_t, 3>;

enum class LengthForm { Shortest, Short, Word, Long };

class WpgBuilder {
public:
    // The 16-byte file header; `major` goes to byte 10.
    WpgBuilder &header(uint8_t major = 1);
    // A record with its length field in the given form.
    WpgBuilder &record(uint8_t type, const Bytes &data, LengthForm form = LengthForm::Shortest);
    // A record whose length field says `length` whatever data follows.
    WpgBuilder &recordWithLength(uint8_t type, uint32_t length, LengthForm form, const Bytes &data);
    WpgBuilder &start(uint16_t width, uint16_t height);
    WpgBuilder &colormap(uint16_t first, const std::vector<Rgb> &entries,
                         LengthForm form = LengthForm::Shortest);
    // A first-form bitmap record: the five fields, then the coded rows.
    WpgBuilder &bitmap(uint16_t width, uint16_t height, uint16_t bitsPerPixel, const Bytes &coded,
                       uint16_t xResolution = 96, uint16_t yResolution = 96,
                       LengthForm form = LengthForm::Long);
    // A second-form bitmap record: ten skipped bytes, then as the first form.
    WpgBuilder &bitmap2(uint16_t width, uint16_t height, uint16_t bitsPerPixel, const Bytes &coded,
                        uint16_t xResolution = 96, uint16_t yResolution = 96);
    WpgBuilder &end();
    WpgBuilder &raw(const Bytes &bytes);

    const Bytes &bytes() const { return bytes_; }

private:
    void lengthField(uint32_t length, LengthForm form);
    Bytes bytes_;
};

// The fields of a bitmap record: width, height, depth, resolutions.
Bytes bitmapFields(uint16_t width, uint16_t height, uint16_t bitsPerPixel, uint16_t xResolution,
                   uint16_t yResolution);

// Codes rows with literal codes only (at most 127 bytes each): the simplest
// valid coding, independent of the project's encoder.
Bytes literalRows(const std::vector<Bytes> &rows);

void appendLe16(Bytes &bytes, uint32_t value);

} // namespace wpgtest
