// Loads and stores of a word at any address, in the machine's own byte order,
// for the codec's word-at-a-time loops: an integer of 4 or 8 bytes or a
// vector register's 16. memcpy keeps them free of alignment and aliasing
// trouble and compiles to a single move.
//
// Internal linkage: the dispatch paths' source files are built with
// different processor features, and an inline function with external linkage
// instantiated in one of them could be the copy the linker keeps for all.
#pragma once

#include <cstdint>
#include <cstring>

namespace wpg::detail {
namespace {

template <typename Word>
Word loadWord(const uint8_t *p) noexcept {
    Word word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

template <typename Word>
void storeWord(uint8_t *p, Word word) noexcept {
    std::memcpy(p, &word, sizeof word);
}

} // namespace
} // namespace wpg::detail
