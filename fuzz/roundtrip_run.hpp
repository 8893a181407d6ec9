// Save, then load again: an image of any depth, size, palette, row order and
// rows goes out through the conversion functions and must come back with the
// same rows and colours. Write faults, failing host functions and a missing
// buffer are injected where the input says; a save that fails must say so in
// its status, and one that says STATUS_OK must have written a file that
// loads back exactly. The round-trip targets differ only in where the
// pixels come from.
#pragma once

#include "roundtrip_input.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace fuzz {

// Keeps each input quick: at most this many bytes of rows, this many rows.
struct RoundTripLimits {
    uint64_t maxImageBytes;
    uint32_t maxRows;
};

// Runs one round trip of `input`'s image, whose rows, top to bottom in the
// bitmap's own numbering, are taken from `nextPixels` one after another.
// Stops the run on any fault it finds; returns 0.
int roundTrip(const RoundTripImage &input, const RoundTripLimits &limits,
              const std::function<void(uint8_t *pixels, size_t count)> &nextPixels);

} // namespace fuzz
