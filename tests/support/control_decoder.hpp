// The row decoding rule as plainly as it can be written, one byte at a time:
// the oracle every dispatch path of the row decoder must agree with, byte for
// byte, status for status and refill for refill.
#pragma once

#include "codec/row_decoder.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace control {

struct Decoder {
    const std::vector<uint8_t> &data;
    size_t chunk; // the input comes in windows of this many bytes
    size_t at = 0;
    std::vector<size_t> refillsAfter; // bytes taken when each refill came
    uint32_t repeatRows = 0;

    // Decodes one row of `length` bytes into `buffer`, whose size is the
    // capacity: nothing is stored past it.
    wpg::RowStatus row(std::vector<uint8_t> &buffer, uint32_t length);

private:
    bool take(uint8_t &byte);
};

// A window of `chunk` bytes at a time over `data`, as the loader's block
// reads give it, recording when each refill comes.
struct ChunkedSource {
    const std::vector<uint8_t> &data;
    size_t chunk;
    std::vector<size_t> refillsAfter;

    wpg::CodedInput start();

private:
    static void refill(wpg::CodedInput &input) noexcept;
};

} // namespace control
