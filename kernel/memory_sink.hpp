// Memory as a file to write: what the saver writes through krnOpen, krnWrite,
// krnSeek and krnClose lands in a block of the host's, so that a WPG file can
// be made in memory by the filter's own saver.
//
// A sink is found by the name pointer it hands out, never by the name's
// bytes: krnOpen receives the request's FileName pointer unchanged, so only
// a host holding a registered sink can reach it, no string from a file or a
// user can ever name one, and a sink's name never reaches the file system
// (a copy of it is the empty name, which open(2) refuses).
//
// A sink opens once at a time, for writing only; it behaves as a regular
// file does under the same calls: writes extend it, a seek past the end
// leaves a gap of zeros once written over, positions stay within the 32-bit
// range the services report. Handles of sinks lie in a range of their own,
// far above any descriptor, so the services tell them apart by their value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace wpgkernel {

class MemorySink {
public:
    MemorySink();
    ~MemorySink(); // unregisters; the sink must not be open then
    MemorySink(const MemorySink &) = delete;
    MemorySink &operator=(const MemorySink &) = delete;

    // The name to hand to krnOpen (through a request's FileName).
    const char *name() const noexcept { return name_; }
    // What has been written; valid once the writer has closed the sink.
    std::vector<uint8_t> &bytes() noexcept { return bytes_; }
    // A write could not grow the block: the saver then sees a short write.
    bool ranOutOfMemory() const noexcept { return outOfMemory_; }

    // The services' side, through the handle table in memory_sink.cpp.
    int32_t write(const void *buffer, uint32_t count) noexcept;
    int32_t seek(int32_t offset, int32_t origin) noexcept;
    int32_t read(void *buffer, uint32_t count) noexcept;
    void truncate() noexcept;

private:
    // The text is empty (a tag for debuggers follows the terminating zero),
    // so that a copy of the name that reaches the file system names no file.
    char name_[16] = "\0memory sink";
    std::vector<uint8_t> bytes_;
    size_t position_ = 0;
    bool outOfMemory_ = false;
};

// For the services: a name that is a registered sink's opens it (-1 when it
// is already open, or for reading); `isSink` says whether it was one at all.
int32_t openMemorySink(const char *name, int32_t flags, bool &isSink) noexcept;
bool isMemorySinkHandle(int32_t handle) noexcept;
// The sink behind a handle, or null when it is not open.
MemorySink *memorySinkFor(int32_t handle) noexcept;
int32_t closeMemorySink(int32_t handle) noexcept;

} // namespace wpgkernel
