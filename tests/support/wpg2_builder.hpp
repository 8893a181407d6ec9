// Builds WPG version 2 files for tests field by field: the header (short or
// extended), records with their class, extension and length in any of the
// three forms, and the records a bitmap needs. The bytes come from here
// alone, never from the reader under test, and the builder keeps where each
// record begins so that a test can name the offset a refusal must give.
#pragma once

#include "wpg_builder.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace wpgtest {

struct Wpg2Box {
    int16_t left = 0, bottom = 0, right = 100, top = 100;
};

class Wpg2Builder {
public:
    // The header with its first record at 16 (short) or 26 (extended, whose
    // file size bytes() fills in); `key` is the encryption key at 12.
    Wpg2Builder &header(bool extended = true, uint16_t key = 0, uint8_t major = 2);
    // A record; its offset is then lastOffset().
    Wpg2Builder &record(uint8_t type, const Bytes &data, uint32_t extension = 0,
                        uint8_t recordClass = 4, LengthForm lengthForm = LengthForm::Shortest,
                        LengthForm extensionForm = LengthForm::Shortest);
    // A record whose length field says `length` whatever data follows.
    Wpg2Builder &recordWithLength(uint8_t type, uint32_t length, const Bytes &data,
                                  uint32_t extension = 0);
    // The start record: units 1200 x 1200, `precision`, boxes and an id.
    Wpg2Builder &start(uint32_t extension = 0, uint8_t precision = 0);
    Wpg2Builder &palette(uint16_t first, const std::vector<Rgb> &entries);
    // The bitmap object: flags (0x0020 with an object id), box, resolutions.
    Wpg2Builder &bitmapObject(uint32_t extension, uint16_t xResolution = 75,
                              uint16_t yResolution = 75, int objectId = -1, Wpg2Box box = {});
    // The bitmap data: the four fields, then `pixels` as they stand.
    Wpg2Builder &bitmapData(uint16_t width, uint16_t height, uint8_t depthCode, uint8_t compression,
                            const Bytes &pixels, LengthForm lengthForm = LengthForm::Shortest);
    Wpg2Builder &end();
    Wpg2Builder &raw(const Bytes &bytes);

    size_t lastOffset() const { return offsets_.empty() ? 0 : offsets_.back(); }
    // The offset of the data of the last record.
    size_t lastDataOffset() const { return lastData_; }
    size_t size() const { return bytes_.size(); }
    Bytes bytes() const;

private:
    void number(uint32_t value, LengthForm form);
    Bytes bytes_;
    std::vector<size_t> offsets_;
    size_t lastData_ = 0;
    bool extended_ = false;
};

// Rows of pixel values packed most significant bits first, each row padded
// to a whole byte: `values` holds width x rows values, row after row.
Bytes packRows(const std::vector<unsigned> &values, int width, int bitsPerPixel);

// Run-length codes, to be put together with concat().
Bytes literalCode(const Bytes &bytes); // 1 to 125 bytes
Bytes zeroRun(unsigned count);         // 1 to 256 zero bytes
Bytes rowRepeat(uint8_t times);
Bytes noOutput(uint8_t n);

// Rows as run-length codes: a row equal to the one before as a row repeat,
// runs of two or more zero bytes as zero runs, the rest as literals. A plain
// coder of its own, so that the reader's decode has an independent oracle.
Bytes runLengthRows(const std::vector<Bytes> &rows);

// Packed bytes cut into rows of `rowBytes`.
std::vector<Bytes> splitRows(const Bytes &packed, size_t rowBytes);

} // namespace wpgtest
