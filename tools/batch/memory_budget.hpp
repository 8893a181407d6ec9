// One memory budget for the whole process (--max-memory), shared by the
// jobs of a batch. A job works out, from its image's header, the most that
// its image-sized buffers and the libraries' working memory under it can
// take, and takes that share before it allocates any of them; each such
// allocation then draws on the share. A job waits for its share while the
// other jobs hold the room it needs, and holds nothing while it waits, so
// jobs never wait on each other in a circle; a share larger than the whole
// budget is refused at once, with a reason that names the option.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace wpgtool {

constexpr uint64_t kDefaultMaxMemory = uint64_t{512} << 20;

// The budget's size; set once, before any job starts.
void setMemoryBudget(uint64_t bytes);
uint64_t memoryBudget();
// How much of it the shares and draws of the moment hold.
uint64_t memoryInUse();

// The least budget every conversion fits in, in whole MiB: the fixed part
// of a share (2 MiB: the filter's buffers and zlib's working memory,
// job_memory.cpp) and the PNG writer's working memory for the smallest
// image (its rows, the IDAT it gathers and its deflate segments: 1.1 MiB).
inline constexpr uint64_t kMinimumMemoryBudget = uint64_t{4} << 20;

// A size as --max-memory takes it: bytes, or with K, M, G or T (binary
// units, "512M", "2G"); at least kMinimumMemoryBudget. Empty for anything
// else.
std::optional<uint64_t> parseMemorySize(const std::string &text);

// "512 MiB", "1.5 GiB": a size as the messages give it.
std::string memoryText(uint64_t bytes);

// A job's share of the budget. Declared first in the job, so that it
// outlives every buffer that draws on it; it belongs to the thread that
// made it.
class MemoryShare {
public:
    MemoryShare(); // holds nothing yet
    ~MemoryShare();
    MemoryShare(const MemoryShare &) = delete;
    MemoryShare &operator=(const MemoryShare &) = delete;

    // Takes `bytes` from the budget for `what` ("an interlaced PNG of 20000
    // x 20000 pixels, held whole,"), waiting for room; throws when the whole
    // budget is smaller. Once per job, before anything draws on it.
    void take(uint64_t bytes, const std::string &what);

private:
    uint64_t bytes_ = 0;
    uint64_t drawn_ = 0;
    friend void drawOnMemoryShare(uint64_t bytes);
    friend void returnToMemoryShare(uint64_t bytes);
};

// Draws `bytes` for one allocation on the share of the calling thread's job,
// before it is made: a share that has not got them takes more from the
// budget if it has them free now (never waiting), and throws otherwise.
// Outside a job (no share) it takes them from the budget the same way.
void drawOnMemoryShare(uint64_t bytes);
// Gives back what an allocation drew, once it is freed.
void returnToMemoryShare(uint64_t bytes);

// An allocation's bytes drawn on the share for as long as it lives.
class MemoryDraw {
public:
    MemoryDraw() = default;
    explicit MemoryDraw(uint64_t bytes) : bytes_(bytes) { drawOnMemoryShare(bytes); }
    ~MemoryDraw() { returnToMemoryShare(bytes_); }
    MemoryDraw(MemoryDraw &&other) noexcept : bytes_(other.bytes_) { other.bytes_ = 0; }
    MemoryDraw &operator=(MemoryDraw &&other) noexcept {
        std::swap(bytes_, other.bytes_);
        return *this;
    }

private:
    uint64_t bytes_ = 0;
};

} // namespace wpgtool
