// The scan-line coding rules one byte at a time, as plain as they can be
// written: the oracle that the row encoder and the saver's files are checked
// against. It shares no code with the encoder.
#pragma once

#include "byte_strings.hpp"

#include <cstddef>
#include <cstdint>

namespace wpgtest {

// The codes of row[0 .. length), every data byte inverted when `complement`
// is set.
Bytes referenceEncode(const uint8_t *row, size_t length, bool complement);
inline Bytes referenceEncode(const Bytes &row, bool complement) {
    return referenceEncode(row.data(), row.size(), complement);
}

} // namespace wpgtest
