// The round trip of an image whose pixels are the input's own bytes, cycled
// through the rows (or a slow ramp when there are none).
#include "roundtrip_run.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const fuzz::RoundTripImage input = fuzz::readRoundTripImage(data, size);
    const std::vector<uint8_t> &cycle = input.pixels;
    uint64_t position = 0;
    return fuzz::roundTrip(input, {1u << 16, 1024}, [&](uint8_t *pixels, size_t count) {
        for (size_t i = 0; i < count; ++i, ++position) {
            pixels[i] = cycle.empty() ? static_cast<uint8_t>(position / 7)
                                      : cycle[static_cast<size_t>(position % cycle.size())];
        }
    });
}
