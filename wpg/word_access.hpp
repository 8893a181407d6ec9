// Loads and stores of a 64-bit word at any address, in the machine's own byte
// order, for the codec's word-at-a-time loops. memcpy keeps them free of
// alignment and aliasing trouble and compiles to a single move.
#pragma once

#include <cstdint>
#include <cstring>

namespace wpg {

inline uint64_t load64(const uint8_t *p) noexcept {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

inline void store64(uint8_t *p, uint64_t word) noexcept {
    std::memcpy(p, &word, sizeof word);
}

} // namespace wpg
