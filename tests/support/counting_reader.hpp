// A reader of memory that counts the bytes it hands out, so that tests and
// the fuzz target can hold the document index to reading each byte once.
#pragma once

#include "byte_reader.hpp"

#include <cstdint>
#include <span>

namespace wpgtest {

class CountingReader final : public wpghost::ByteReader {
public:
    explicit CountingReader(std::span<const uint8_t> bytes) : memory_(bytes) {}
    uint64_t size() const override { return memory_.size(); }
    bool read(uint64_t offset, std::span<uint8_t> out) override {
        // Only what arrives counts: a read past the end is refused whole.
        const bool read = memory_.read(offset, out);
        if (read) bytesRead += out.size();
        return read;
    }
    uint64_t bytesRead = 0;

private:
    wpghost::MemoryReader memory_;
};

} // namespace wpgtest
