// A kernel in memory for tests and fuzzers: files by name, a journal of every
// service call, injected faults, and an account of blocks and handles so that
// every test can prove it released what it took.
//
// It defines the nine kernel services itself, so it is linked in place of the
// kernel library. It keeps one global state, guarded by a mutex.
#pragma once

#include "wpg_filter.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace fake {

enum class Service { Open, Read, Seek, Write, Close, Alloc, Free, InitBitmap, CreatePalette };

// One service call: its arguments as numbers (pointers as addresses; for
// krnOpen the name is kept as text; for krnFree the freed block's size, -1 for
// a block krnAlloc did not give) and its result.
struct Call {
    Service service;
    std::string name; // krnOpen's file name
    int64_t args[4];
    int64_t result;

    // "krnRead(3, 4096) = 4096", "krnOpen(a.wpg, 0x8000, 0x100) = 3"; pointer
    // arguments are left out, so that lines are stable from run to run.
    std::string text() const;
};

// A palette that the fake krnCreatePalette made; kept until reset().
struct Palette {
    std::vector<uint8_t> entries; // 4 bytes each: blue, green, red, 0
    int32_t count;
};

struct Faults {
    int failAllocAt = 0;   // the k-th krnAlloc from now gives null (1-based, 0: never)
    bool failOpen = false; // every krnOpen fails
    int shortReadAt = 0;   // the k-th krnRead delivers at most shortReadBytes
    uint32_t shortReadBytes = 0;
    int failReadAt = 0;   // the k-th krnRead gives -1 and reads nothing
    int shortWriteAt = 0; // the k-th krnWrite writes at most shortWriteBytes
    uint32_t shortWriteBytes = 0;
    int failWritesFrom = 0; // every krnWrite from the k-th on writes nothing
    int failSeekAt = 0;     // the k-th krnSeek gives -1 and does not move
    // A krnAlloc of more bytes gives null (0: no limit), as a host that is
    // short of memory would; fuzzers use it to stay inside their memory limit.
    uint32_t maxAllocBytes = 0;
};

class Kernel {
public:
    static Kernel &instance();

    // Forgets files, journal, faults, palettes and accounting.
    void reset();

    void putFile(const std::string &name, std::vector<uint8_t> bytes);
    bool hasFile(const std::string &name) const;
    std::vector<uint8_t> file(const std::string &name) const;

    // Opens a file for the test itself (as a host would before fltInfo),
    // without a journal entry and outside the leak check's handle count.
    int32_t openForHost(const std::string &name);
    void closeForHost(int32_t handle);
    int32_t position(int32_t handle) const;

    void setFaults(const Faults &faults);
    void setJournaling(bool on); // on by default; off for bulk runs

    std::vector<Call> journal() const;
    std::vector<std::string> journalText() const;
    std::vector<Service> journalServices() const;
    void clearJournal();

    const Palette *palette(KrnPalette handle) const;

    size_t liveBlocks() const;
    size_t peakLiveBytes() const;
    size_t openHandles() const;
    // Empty when every block was freed, every handle closed and no service
    // was misused (a free of an unknown block, a call on a closed handle).
    std::string leakReport() const;

    // The services, called through the extern "C" definitions.
    int32_t open(const char *name, int32_t flags, int32_t mode);
    int32_t read(int32_t file, void *buffer, uint32_t count);
    int32_t seek(int32_t file, int32_t offset, int32_t origin);
    int32_t write(int32_t file, const void *buffer, uint32_t count);
    int32_t close(int32_t file);
    void *alloc(uint32_t size);
    int32_t free(void *block);
    int32_t initBitmap(BitmapDescriptor *bitmap, int32_t width, int32_t height, int32_t bpp);
    KrnPalette createPalette(const void *entries, int32_t count);

private:
    Kernel() = default;
    struct Handle {
        std::string name;
        size_t position = 0;
        bool writable = false;
        bool host = false;
    };
    void record(Service service, std::string name, int64_t a0, int64_t a1, int64_t a2, int64_t a3,
                int64_t result);

    std::map<std::string, std::vector<uint8_t>> files_;
    std::map<int32_t, Handle> handles_;
    int32_t nextHandle_ = 3;
    std::map<const void *, size_t> blocks_;
    size_t liveBytes_ = 0;
    size_t peakLiveBytes_ = 0;
    std::vector<Palette *> palettes_;
    std::vector<Call> journal_;
    bool journaling_ = true;
    Faults faults_;
    int allocCount_ = 0, readCount_ = 0, writeCount_ = 0, seekCount_ = 0;
    std::vector<std::string> misuse_;
};

} // namespace fake
