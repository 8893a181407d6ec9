// The record framing of a WPG version 1 file, in one place for every reader
// of records: the filter's header scan and the host side's list of the
// pictures of a file. A record is a type byte, a length field of one of three
// forms, and as many data bytes as the length says; the next record begins
// right after the data. Reads go through the kernel's file services, so the
// walk costs what the filter's scan costs: a byte or a word at a time from
// the read-ahead, a seek to each record.
#pragma once

#include "layout.hpp"
#include "little_endian.hpp"
#include "variable_length.hpp"
#include "wpg_kernel.h"

#include <cstdint>

namespace wpg {

// Where a record's length field stands and how far the next record lies.
struct RecordFrame {
    uint8_t type;
    int32_t lengthField; // file position of the length field's first byte
    uint8_t fieldBytes;  // 1, 3 or 5: the short, word or long form
    // The field's own bytes and the data together, the distance from the
    // field to the next record: at most 5 + 2^31 - 1.
    uint32_t span;

    int32_t dataStart() const noexcept { return lengthField + fieldBytes; }
    uint32_t dataLength() const noexcept { return span - fieldBytes; }
};

// The field readers of the walk, which the header scan reads a record's
// fields with too. Any short read counts as the end of the file. The
// kernel's read-ahead makes the small reads the fields come in cheap.
inline bool readExactly(int32_t file, void *buffer, uint32_t count) noexcept {
    return krnRead(file, buffer, count) == static_cast<int32_t>(count);
}

inline bool readWord(int32_t file, uint16_t &value) noexcept {
    uint8_t bytes[2];
    if (!readExactly(file, bytes, 2)) return false;
    value = readLe16(bytes);
    return true;
}

// Reads the type byte at the current position; false when none arrives.
inline bool readRecordType(int32_t file, uint8_t &type) noexcept {
    return readExactly(file, &type, 1);
}

// After the type byte: takes the position and reads the length field, leaving
// the file at the first data byte. False when a byte of the field does not
// arrive, or where the position is past what the 32-bit file services give
// (2^31 - 1): that is where the file's offsets end, and a walk that took -1
// for it would go back to the start and round again for ever.
inline bool readRecordFrame(int32_t file, uint8_t type, RecordFrame &frame) noexcept {
    frame.type = type;
    frame.lengthField = krnSeek(file, 0, KRN_SEEK_CUR);
    if (frame.lengthField < 0) return false;
    uint8_t first;
    if (!readExactly(file, &first, 1)) return false;
    if (first != kLongerLength) {
        frame.fieldBytes = 1;
        frame.span = 1u + first;
        return true;
    }
    uint16_t high;
    if (!readWord(file, high)) return false;
    frame.fieldBytes = variableLengthBytes(first, high);
    if (frame.fieldBytes == 3) {
        frame.span = 3u + high;
        return true;
    }
    uint16_t low;
    if (!readWord(file, low)) return false;
    frame.span = 5u + longFormValue(high, low);
    return true;
}

// The position of the record after `frame`; false when it lies past the
// positions the 32-bit file services can address, where the file has ended.
// The sum is checked in 32 bits: the 32-bit build pays one comparison.
inline bool nextRecordPosition(const RecordFrame &frame, int32_t &next) noexcept {
    if (frame.span > static_cast<uint32_t>(INT32_MAX - frame.lengthField)) return false;
    next = frame.lengthField + static_cast<int32_t>(frame.span);
    return true;
}

// Seeks to the record after `frame`; false as nextRecordPosition is, and
// when the seek fails: the file would stay where it was, and the bytes read
// from there taken for the next record.
inline bool seekNextRecord(int32_t file, const RecordFrame &frame) noexcept {
    int32_t next;
    if (!nextRecordPosition(frame, next)) return false;
    return krnSeek(file, next, KRN_SEEK_SET) >= 0;
}

} // namespace wpg
