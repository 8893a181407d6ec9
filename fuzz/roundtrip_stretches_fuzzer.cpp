// The round trip of large images grown from the input's pixel bytes by the
// stretch generator: literals, pairs and runs of the lengths where codes are
// cut, over many output blocks, so that codes of every kind meet the blocks'
// ends within seconds of fuzzing.
#include "roundtrip_run.hpp"
#include "stretches.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const fuzz::RoundTripImage input = fuzz::readRoundTripImage(data, size);
    fuzz::StretchSource stretches(input.pixels.data(), input.pixels.size());
    return fuzz::roundTrip(input, {1u << 20, 4096},
                           [&](uint8_t *pixels, size_t count) { stretches.fill(pixels, count); });
}
