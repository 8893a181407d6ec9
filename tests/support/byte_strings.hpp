// Byte strings as the tests put rows and files together.
#pragma once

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

} // namespace wpgtest
