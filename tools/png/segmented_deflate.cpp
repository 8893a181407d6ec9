#include "png/segmented_deflate.hpp"

#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace wpgtool {

namespace {

constexpr size_t kWindow = size_t{32} << 10; // deflate's window: the dictionary a segment gets

// What zlib's state takes at the default memory level, with room to spare:
// the window twice, the hash chains and the pending block.
constexpr uint64_t kZlibState = uint64_t{384} << 10;

// The output a segment may need: deflate's bound for its input, and the
// flush's empty block and the final block's end.
size_t outputBound(size_t input) {
    return input + input / 1000 + (input >> 12) + (input >> 14) + (input >> 25) + 64;
}

struct Segment {
    std::vector<uint8_t> input; // the dictionary, then the segment's own bytes
    size_t dictionary = 0;
    bool last = false;
    std::vector<uint8_t> output;
    uint32_t adler = 1; // of the segment's own bytes
    bool done = false;
    std::string error;

    size_t size() const { return input.size() - dictionary; }
};

// One raw deflate stream at one setting, reset for each piece it
// compresses: the stream's header and checksum are written once, around
// all the segments.
class RawDeflate {
public:
    RawDeflate(int level, int strategy) {
        if (deflateInit2(&stream_, level, Z_DEFLATED, -15, 8, strategy) != Z_OK)
            throw std::runtime_error("cannot start zlib: out of memory");
    }
    ~RawDeflate() { deflateEnd(&stream_); }
    RawDeflate(const RawDeflate &) = delete;
    RawDeflate &operator=(const RawDeflate &) = delete;

    // Another level and strategy for the next piece (zlib changes them
    // without a flush on a stream just reset).
    void setParameters(int level, int strategy) {
        deflateReset(&stream_);
        if (deflateParams(&stream_, level, strategy) != Z_OK)
            throw std::runtime_error("zlib refused a level");
    }

    // Compresses `size` bytes after `dictionary` bytes of what came before
    // into `out` (room for outputBound(size)); returns the bytes written.
    size_t compress(const uint8_t *dictionary, size_t dictionarySize, const uint8_t *bytes,
                    size_t size, int flush, uint8_t *out, size_t room) {
        deflateReset(&stream_);
        if (dictionarySize > 0 &&
            deflateSetDictionary(&stream_, dictionary, static_cast<uInt>(dictionarySize)) != Z_OK)
            throw std::runtime_error("zlib refused a segment's dictionary");
        stream_.next_in = const_cast<uint8_t *>(bytes);
        stream_.avail_in = static_cast<uInt>(size);
        stream_.next_out = out;
        stream_.avail_out = static_cast<uInt>(room);
        const int result = deflate(&stream_, flush);
        const bool complete =
            flush == Z_FINISH ? result == Z_STREAM_END
                              : result == Z_OK && stream_.avail_in == 0 && stream_.avail_out > 0;
        if (!complete) throw std::runtime_error("zlib could not compress a segment");
        return room - stream_.avail_out;
    }

private:
    z_stream stream_{};
};

// The bytes of a segment that decide whether the run-length strategy keeps
// it: compressed that way and by zlib's fastest level, whose matches reach
// any distance.
constexpr size_t kTrialBytes = size_t{4} << 10;

// One thread's deflate states: the chosen setting's, and where a fallback
// is tried, one for the trial at level 1 and the fallback level in turn.
class Deflater {
public:
    explicit Deflater(DeflateSettings settings)
        : main_(settings.level, settings.strategy), fallbackLevel_(settings.fallbackLevel) {
        if (fallbackLevel_ >= 0) other_ = std::make_unique<RawDeflate>(1, Z_DEFAULT_STRATEGY);
    }

    void compress(Segment &segment) {
        const size_t size = segment.size();
        const uint8_t *dictionary = segment.input.data();
        const uint8_t *bytes = dictionary + segment.dictionary;
        segment.adler = static_cast<uint32_t>(adler32_z(adler32_z(0, nullptr, 0), bytes, size));
        segment.output.resize(outputBound(size));
        // A full flush ends the segment on a byte with nothing carried over
        // into the next, which starts from its dictionary alone.
        const int flush = segment.last ? Z_FINISH : Z_FULL_FLUSH;
        RawDeflate *chosen = &main_;
        if (runLengthLoses(segment)) {
            other_->setParameters(fallbackLevel_, Z_DEFAULT_STRATEGY);
            chosen = other_.get();
        }
        const size_t written = chosen->compress(dictionary, segment.dictionary, bytes, size, flush,
                                                segment.output.data(), segment.output.size());
        segment.output.resize(written);
    }

private:
    // Rows whose repeats lie further back than one byte (a pattern of two
    // indices, rows of an unordered palette's smooth indices) are what the
    // run-length strategy cannot take: where its output of the segment's
    // first bytes is more than 1/64 larger than level 1's, the segment is
    // compressed at the fallback level instead. Decided from the segment's
    // own bytes, so that the stream stays the same on any threads.
    bool runLengthLoses(const Segment &segment) {
        if (!other_) return false;
        const size_t size = std::min(kTrialBytes, segment.size());
        trialOutput_.resize(outputBound(size));
        const uint8_t *dictionary = segment.input.data();
        const uint8_t *bytes = dictionary + segment.dictionary;
        const size_t runLength = main_.compress(dictionary, segment.dictionary, bytes, size,
                                                Z_FINISH, trialOutput_.data(), trialOutput_.size());
        other_->setParameters(1, Z_DEFAULT_STRATEGY);
        const size_t fastest = other_->compress(dictionary, segment.dictionary, bytes, size,
                                                Z_FINISH, trialOutput_.data(), trialOutput_.size());
        return runLength > fastest + fastest / 64;
    }

    RawDeflate main_;
    int fallbackLevel_;
    std::unique_ptr<RawDeflate> other_;
    std::vector<uint8_t> trialOutput_;
};

unsigned inFlightFor(unsigned threads) {
    // Twice the threads: each has a segment waiting while it works on one.
    return threads <= 1 ? 1 : 2 * threads;
}

// The zlib stream's two header bytes: a 32 KiB window, no preset
// dictionary, and the level class zlib itself would write.
void zlibHeader(const DeflateSettings &settings, uint8_t out[2]) {
    unsigned levelClass = 3;
    if (settings.strategy >= Z_HUFFMAN_ONLY || settings.level < 2)
        levelClass = 0;
    else if (settings.level < 6)
        levelClass = 1;
    else if (settings.level == 6)
        levelClass = 2;
    unsigned header = (0x78u << 8) | (levelClass << 6);
    header += 31 - header % 31;
    out[0] = static_cast<uint8_t>(header >> 8);
    out[1] = static_cast<uint8_t>(header & 0xFF);
}

} // namespace

struct SegmentedDeflate::Impl {
    DeflateSettings settings;
    Output output;
    std::unique_ptr<Segment> filling;
    std::deque<std::unique_ptr<Segment>> inFlight; // in stream order
    std::vector<std::unique_ptr<Segment>> spare;
    unsigned maxInFlight = 1;
    size_t segmentCapacity; // a segment's input, its dictionary included
    bool started = false;
    bool finished = false;
    uint32_t adler = 1;

    // One thread: compressed as each segment fills, on the caller's thread.
    std::unique_ptr<Deflater> inlineDeflater;

    // Several: workers take segments from `pending`.
    std::mutex mutex;
    std::condition_variable workArrived, segmentDone;
    std::deque<Segment *> pending;
    bool stopping = false;
    std::vector<std::thread> workers;

    Impl(DeflateSettings chosen, unsigned threads, Output out, uint64_t inputBytes)
        : settings(chosen), output(std::move(out)),
          segmentCapacity(inputBytes > kSegmentBytes ? kWindow + kSegmentBytes
                                                     : static_cast<size_t>(inputBytes)) {
        if (threads > 1) startWorkers(threads);
        if (workers.empty()) {
            inlineDeflater = std::make_unique<Deflater>(settings);
            maxInFlight = 1;
        } else {
            maxInFlight = inFlightFor(static_cast<unsigned>(workers.size()));
        }
        filling = newSegment(nullptr);
    }

    ~Impl() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
            pending.clear();
        }
        workArrived.notify_all();
        for (std::thread &worker : workers)
            worker.join();
    }

    void startWorkers(unsigned threads) {
        // Fewer threads than asked if the system will not make them all:
        // the bytes are the same.
        for (unsigned i = 0; i < threads; ++i) {
            try {
                workers.emplace_back([this] { work(); });
            } catch (const std::system_error &) {
                break;
            }
        }
        if (workers.size() == 1) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                stopping = true;
            }
            workArrived.notify_all();
            workers.front().join();
            workers.clear();
            stopping = false;
        }
    }

    void work() {
        std::unique_ptr<Deflater> deflater;
        std::string startError;
        try {
            deflater = std::make_unique<Deflater>(settings);
        } catch (const std::exception &error) {
            startError = error.what();
        }
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            workArrived.wait(lock, [this] { return stopping || !pending.empty(); });
            if (stopping) return;
            Segment *segment = pending.front();
            pending.pop_front();
            lock.unlock();
            std::string error = startError;
            if (error.empty()) {
                try {
                    deflater->compress(*segment);
                } catch (const std::exception &failure) {
                    error = failure.what();
                }
            }
            lock.lock();
            segment->error = error;
            segment->done = true;
            segmentDone.notify_all();
        }
    }

    // A segment to fill, primed with the last window of `before`'s input.
    std::unique_ptr<Segment> newSegment(const Segment *before) {
        std::unique_ptr<Segment> segment;
        if (!spare.empty()) {
            segment = std::move(spare.back());
            spare.pop_back();
        } else {
            segment = std::make_unique<Segment>();
            segment->input.reserve(segmentCapacity);
        }
        segment->input.clear();
        segment->dictionary = 0;
        segment->last = false;
        segment->done = false;
        segment->error.clear();
        if (before != nullptr) {
            const size_t kept = std::min(kWindow, before->input.size());
            segment->input.insert(segment->input.end(), before->input.end() - kept,
                                  before->input.end());
            segment->dictionary = kept;
        }
        return segment;
    }

    void submit(std::unique_ptr<Segment> segment) {
        if (inlineDeflater) {
            inlineDeflater->compress(*segment);
            segment->done = true;
            emit(*segment);
            spare.push_back(std::move(segment));
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            pending.push_back(segment.get());
        }
        inFlight.push_back(std::move(segment));
        workArrived.notify_one();
        drain(inFlight.size() >= maxInFlight ? inFlight.size() - maxInFlight + 1 : 0);
    }

    // Writes out the segments done at the head of the stream, waiting for
    // at least `atLeast` of them.
    void drain(size_t atLeast) {
        for (;;) {
            if (inFlight.empty()) return;
            Segment &head = *inFlight.front();
            {
                std::unique_lock<std::mutex> lock(mutex);
                if (atLeast > 0)
                    segmentDone.wait(lock, [&head] { return head.done; });
                else if (!head.done)
                    return;
            }
            if (atLeast > 0) --atLeast;
            if (!head.error.empty()) throw std::runtime_error(head.error);
            emit(head);
            spare.push_back(std::move(inFlight.front()));
            inFlight.pop_front();
        }
    }

    void emit(const Segment &segment) {
        if (!started) {
            uint8_t header[2];
            zlibHeader(settings, header);
            output(header, sizeof header);
            started = true;
        }
        output(segment.output.data(), segment.output.size());
        adler = static_cast<uint32_t>(
            adler32_combine(adler, segment.adler, static_cast<z_off_t>(segment.size())));
        if (segment.last) {
            const uint8_t checksum[4] = {
                static_cast<uint8_t>(adler >> 24), static_cast<uint8_t>(adler >> 16),
                static_cast<uint8_t>(adler >> 8), static_cast<uint8_t>(adler)};
            output(checksum, sizeof checksum);
        }
    }

    void write(const uint8_t *bytes, size_t count) {
        if (finished) throw std::logic_error("write after the end of a zlib stream");
        while (count > 0) {
            const size_t room = kSegmentBytes - filling->size();
            const size_t taken = std::min(room, count);
            filling->input.insert(filling->input.end(), bytes, bytes + taken);
            bytes += taken;
            count -= taken;
            if (filling->size() == kSegmentBytes) {
                std::unique_ptr<Segment> next = newSegment(filling.get());
                submit(std::exchange(filling, std::move(next)));
            }
        }
    }

    void finish() {
        if (finished) return;
        finished = true;
        filling->last = true;
        submit(std::move(filling));
        drain(inFlight.size());
    }
};

SegmentedDeflate::SegmentedDeflate(DeflateSettings settings, unsigned threads, Output output,
                                   uint64_t inputBytes)
    : impl_(std::make_unique<Impl>(settings, threads, std::move(output), inputBytes)) {}

SegmentedDeflate::~SegmentedDeflate() = default;

void SegmentedDeflate::write(const uint8_t *bytes, size_t count) {
    impl_->write(bytes, count);
}

void SegmentedDeflate::finish() {
    impl_->finish();
}

uint64_t SegmentedDeflate::workingMemory(unsigned threads, uint64_t inputBytes) {
    const uint64_t segments = inputBytes / kSegmentBytes + 1;
    const size_t input = static_cast<size_t>(std::min<uint64_t>(inputBytes, kSegmentBytes));
    const uint64_t segment = (segments > 1 ? kWindow : 0) + input + outputBound(input);
    // Each thread's states: three where a fallback is tried, and the trial's output.
    const uint64_t states =
        (threads <= 1 ? 1 : threads) * (3 * kZlibState + outputBound(kTrialBytes));
    // The segments in flight, the one filling and a spare, and the states.
    const uint64_t held = std::min<uint64_t>(inFlightFor(threads) + 2, segments + 1);
    return held * segment + states;
}

} // namespace wpgtool
