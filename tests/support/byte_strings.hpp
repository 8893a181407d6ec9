// Byte strings as the tests put rows and files together.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace wpgtest {

using Bytes = std::vector<uint8_t>;

// The parts one after another.
inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes &part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

inline Bytes repeated(size_t count, uint8_t value) {
    return Bytes(count, value);
}

// No two neighbours equal.
inline Bytes ramp(size_t count) {
    Bytes row(count);
    for (size_t i = 0; i < count; ++i)
        row[i] = static_cast<uint8_t>(i * 7 + 1);
    return row;
}

// A ramp of `length` bytes with a run of `run` bytes from `start` and a pair
// `gap` bytes after it, both cut off at the row's end: a literal between two
// runs, to be placed at every start.
inline Bytes twoRunsIn(size_t length, size_t start, size_t run, size_t gap) {
    Bytes row = ramp(length);
    for (size_t i = start; i < start + run && i < length; ++i)
        row[i] = 0xAB;
    for (size_t i = start + run + gap; i < start + run + gap + 2 && i < length; ++i)
        row[i] = 0xCD;
    return row;
}

} // namespace wpgtest
