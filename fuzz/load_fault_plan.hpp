// Where the load-faults target injects its faults: numbers taken from the end
// of its input, so that the leading bytes stay the file. Each pick chooses one
// call of its service among those a clean load of the same file makes, so that
// every fault lands on a call that really happens.
#pragma once

#include "fuzz_support.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzz {

struct LoadFaultPlan {
    uint16_t readBufferSize = 4096; // 0 is taken as 1: every load needs a buffer
    uint16_t shortReadPick = 0;
    uint16_t shortReadBytes = 0; // taken modulo the count that read asks for
    uint16_t failReadPick = 0;
    uint8_t failAllocPick = 0;
    uint16_t failSeekPick = 0;

    static constexpr size_t kBytes = 11;

    static LoadFaultPlan read(const uint8_t *data, size_t size, size_t *fileSize) {
        TailReader tail(data, size);
        LoadFaultPlan plan;
        plan.readBufferSize = tail.u16();
        plan.shortReadPick = tail.u16();
        plan.shortReadBytes = tail.u16();
        plan.failReadPick = tail.u16();
        plan.failAllocPick = tail.u8();
        plan.failSeekPick = tail.u16();
        *fileSize = tail.remaining();
        return plan;
    }

    // Appends the plan so that read() gives it back: the last byte appended
    // is the first one read.
    void appendTo(std::vector<uint8_t> &input) const {
        const uint8_t bytes[kBytes] = {
            static_cast<uint8_t>(failSeekPick >> 8),
            static_cast<uint8_t>(failSeekPick),
            failAllocPick,
            static_cast<uint8_t>(failReadPick >> 8),
            static_cast<uint8_t>(failReadPick),
            static_cast<uint8_t>(shortReadBytes >> 8),
            static_cast<uint8_t>(shortReadBytes),
            static_cast<uint8_t>(shortReadPick >> 8),
            static_cast<uint8_t>(shortReadPick),
            static_cast<uint8_t>(readBufferSize >> 8),
            static_cast<uint8_t>(readBufferSize),
        };
        input.insert(input.end(), bytes, bytes + kBytes);
    }
};

} // namespace fuzz
