// One zlib stream made of independent segments, compressed on several
// threads, as parallel compressors make theirs: the input is cut into
// segments of a fixed size; each is deflated on its own, primed with the
// 32 KiB of input before it as its dictionary, and ends on a full flush
// (the last one ends the stream), so that the segments' outputs joined
// one after another are one deflate stream; the Adler-32 of the whole is
// combined from the segments'. As the cuts fall at fixed places and each
// segment's bytes depend only on its input and the input before it, the
// stream is the same whatever the number of threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace wpgtool {

struct DeflateSettings {
    int level = 6;    // zlib's 0 (stored) to 9
    int strategy = 0; // Z_DEFAULT_STRATEGY, Z_FILTERED, Z_RLE, ...
    // With Z_RLE: a segment whose first 4 KiB come out more than 1/64
    // larger that way than at zlib's level 1 is compressed at this level
    // with the default strategy instead; -1: never.
    int fallbackLevel = -1;
};

class SegmentedDeflate {
public:
    // Input bytes a segment holds: large enough that the flush and the fresh
    // start of each cost next to nothing, small enough that a picture of a
    // few megabytes keeps every thread busy.
    static constexpr size_t kSegmentBytes = size_t{256} << 10;

    // Compressed bytes go to `output`, in order, on the thread that calls
    // write() and finish(); what it throws comes out of those calls.
    // `inputBytes`, the stream's size where known, keeps a small stream's
    // buffers small.
    using Output = std::function<void(const uint8_t *bytes, size_t count)>;
    SegmentedDeflate(DeflateSettings settings, unsigned threads, Output output,
                     uint64_t inputBytes = kSegmentBytes);
    ~SegmentedDeflate(); // stops the threads; a stream not finished is dropped
    SegmentedDeflate(const SegmentedDeflate &) = delete;
    SegmentedDeflate &operator=(const SegmentedDeflate &) = delete;

    void write(const uint8_t *bytes, size_t count);
    // The last segment and the checksum.
    void finish();

    // The most memory a stream of `inputBytes` on `threads` threads holds at
    // once: the segments in flight, their outputs and each thread's zlib
    // state.
    static uint64_t workingMemory(unsigned threads, uint64_t inputBytes);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace wpgtool
