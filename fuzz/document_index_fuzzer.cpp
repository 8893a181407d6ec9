// The index of a WordPerfect document on arbitrary bytes: it reads nothing
// outside the input (the input is a block of its exact size) and no byte
// twice, and an index it accepts has its streams inside the prefix, back to
// back within each graphics packet and never overlapping one another.
#include "byte_reader.hpp"
#include "counting_reader.hpp"
#include "document_index.hpp"
#include "fuzz_support.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // A copy of the exact size: a read one byte past the end is caught.
    const std::unique_ptr<uint8_t[]> exact(new uint8_t[size == 0 ? 1 : size]);
    std::copy(data, data + size, exact.get());
    wpgtest::CountingReader reader(std::span<const uint8_t>(exact.get(), size));

    const wpghost::DocumentIndexReading reading = wpghost::readDocumentIndex(reader);
    FUZZ_CHECK(reader.bytesRead <= size);
    if (!reading.ok()) {
        FUZZ_CHECK(reading.index.streams.empty());
        FUZZ_CHECK(reading.refusal.find('\n') == std::string::npos);
        return 0;
    }
    // A file cut before its document area is read as far as it goes: its
    // streams end within the file, and the damage says so.
    const bool cut = !reading.damage.empty();
    FUZZ_CHECK(cut == (reading.index.documentAreaOffset > size));
    FUZZ_CHECK(reading.damage.find('\n') == std::string::npos);
    const uint64_t area = cut ? size : reading.index.documentAreaOffset;
    FUZZ_CHECK(area >= 16 && area <= size);
    std::vector<wpghost::IndexedStream> streams = reading.index.streams;
    std::sort(streams.begin(), streams.end(),
              // An empty stream where the next one begins overlaps nothing:
              // it sorts first.
              [](const auto &a, const auto &b) {
                  return a.offset != b.offset ? a.offset < b.offset : a.size < b.size;
              });
    uint64_t end = 16;
    for (const wpghost::IndexedStream &stream : streams) {
        FUZZ_CHECK(stream.offset >= end);
        end = stream.offset + stream.size;
        FUZZ_CHECK(end <= area);
    }
    return 0;
}
