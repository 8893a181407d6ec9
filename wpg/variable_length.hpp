// The variable-length numbers of WPG records: a WPG version 1 record's
// length, and a version 2 record's extension and length, take one of three
// forms. A byte other than 0xFF is the value; 0xFF and a word with bit 15
// clear give the word; 0xFF and a word with bit 15 set give that word's low
// 15 bits as the high half of a 31-bit value whose low half is the next word.
// The record walker reads the forms through the file services, the WPG2
// reader from bytes in memory: both compose them here.
#pragma once

#include "layout.hpp"
#include "little_endian.hpp"

#include <cstddef>
#include <cstdint>

namespace wpg {

// The field's bytes: 1, 3 or 5, from its first byte and, when that is 0xFF,
// the word after it.
constexpr uint8_t variableLengthBytes(uint8_t first, uint16_t word) {
    if (first != kLongerLength) return 1;
    return (word & kLongFormBit) == 0 ? 3 : 5;
}

// The value of the five-byte form, from its two words.
constexpr uint32_t longFormValue(uint16_t high, uint16_t low) {
    return (static_cast<uint32_t>(high & static_cast<uint16_t>(~kLongFormBit)) << 16) | low;
}

struct VariableLength {
    uint32_t value;     // at most 2^31 - 1
    uint8_t fieldBytes; // 1, 3 or 5
};

// The number at the start of `bytes`, of which `available` are there; false
// when the form needs more.
inline bool readVariableLength(const uint8_t *bytes, size_t available, VariableLength &number) {
    if (available < 1) return false;
    if (bytes[0] != kLongerLength) {
        number = {bytes[0], 1};
        return true;
    }
    if (available < 3) return false;
    const uint16_t word = readLe16(bytes + 1);
    number.fieldBytes = variableLengthBytes(bytes[0], word);
    if (number.fieldBytes == 3) {
        number.value = word;
        return true;
    }
    if (available < 5) return false;
    number.value = longFormValue(word, readLe16(bytes + 3));
    return true;
}

} // namespace wpg
