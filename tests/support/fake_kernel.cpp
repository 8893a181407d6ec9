/*
 * Keeps files, handles, blocks and palettes in maps and vectors of one Kernel object, which the C
 * functions at the end forward to. A service call takes the lock, bumps its fault counter if it
 * has one, changes the state unless a fault or bad argument stops it, and then journals its
 * arguments and result. Handles refer to files by name, so two handles on one file see the same
 * bytes. Calls on unknown handles or blocks are collected as misuse apart from the journal, and
 * leakReport() adds them to whatever is still held. Run reset() first to start from an empty
 * state, then putFile() and setFaults().
 */
#include "fake_kernel.hpp"

#include "wpg_kernel.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace fake {
namespace {

constexpr uint8_t kFreshBlockByte = 0xA5;

// The mutex is recursive because leakReport() calls openHandles() while it already holds the lock;
// a plain mutex would deadlock there. As a function-local static it is built at first use,
// whichever translation unit calls first.
std::recursive_mutex &lock() {
    static std::recursive_mutex mutex;
    return mutex;
}

const char *serviceName(Service service) {
    switch (service) {
    case Service::Open:
        return "krnOpen";
    case Service::Read:
        return "krnRead";
    case Service::Seek:
        return "krnSeek";
    case Service::Write:
        return "krnWrite";
    case Service::Close:
        return "krnClose";
    case Service::Alloc:
        return "krnAlloc";
    case Service::Free:
        return "krnFree";
    case Service::InitBitmap:
        return "krnInitBitmap";
    case Service::CreatePalette:
        return "krnCreatePalette";
    }
    return "?";
}

// A negative value prints as its 64-bit two's complement, so -1 becomes 0xffffffffffffffff. That
// longest form takes 19 bytes with the terminator, well inside the buffer.
std::string hex(int64_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

} // namespace

// Results appear where they vary: close, free and the bitmap and palette calls always record 1, so
// their lines leave it out. Tests may compare these strings, so a change of format here reaches
// them.
std::string Call::text() const {
    const std::string n = std::to_string(result);
    const auto a = [this](int i) { return std::to_string(args[i]); };
    switch (service) {
    case Service::Open:
        return "krnOpen(" + name + ", " + hex(args[0]) + ", " + hex(args[1]) + ") = " + n;
    case Service::Read:
        return "krnRead(" + a(0) + ", " + a(1) + ") = " + n;
    case Service::Seek:
        return "krnSeek(" + a(0) + ", " + a(1) + ", " + a(2) + ") = " + n;
    case Service::Write:
        return "krnWrite(" + a(0) + ", " + a(1) + ") = " + n;
    case Service::Close:
        return "krnClose(" + a(0) + ")";
    case Service::Alloc:
        // The recorded result is 1 or 0, not an address, so a refused request for 64 bytes reads
        // "krnAlloc(64) = null" and a granted one just "krnAlloc(64)".
        return "krnAlloc(" + a(0) + ")" + (result != 0 ? "" : " = null");
    case Service::Free:
        return serviceName(service);
    case Service::InitBitmap:
        return "krnInitBitmap(" + a(0) + ", " + a(1) + ", " + a(2) + ")";
    case Service::CreatePalette:
        return "krnCreatePalette(" + a(0) + ")";
    }
    return "?";
}

Kernel &Kernel::instance() {
    static Kernel kernel;
    return kernel;
}

// Releases blocks that were never freed, so pointers from alloc() and palette() are dangling
// afterwards. Handle numbers start again at 3, which keeps journal lines the same from one test to
// the next.
void Kernel::reset() {
    std::lock_guard guard(lock());
    files_.clear();
    handles_.clear();
    nextHandle_ = 3;
    for (auto &[block, size] : blocks_)
        std::free(const_cast<void *>(block));
    blocks_.clear();
    liveBytes_ = peakLiveBytes_ = 0;
    for (Palette *palette : palettes_)
        delete palette;
    palettes_.clear();
    journal_.clear();
    journaling_ = true;
    faults_ = {};
    allocCount_ = readCount_ = writeCount_ = seekCount_ = 0;
    misuse_.clear();
}

// Replaces the contents if the name exists. Handles already open on it keep their positions and
// read the new bytes, since they look the file up by name.
void Kernel::putFile(const std::string &name, std::vector<uint8_t> bytes) {
    std::lock_guard guard(lock());
    files_[name] = std::move(bytes);
}

bool Kernel::hasFile(const std::string &name) const {
    std::lock_guard guard(lock());
    return files_.count(name) != 0;
}

// Gives a copy, and an empty one for a missing file; hasFile() tells a missing file from an empty
// one.
std::vector<uint8_t> Kernel::file(const std::string &name) const {
    std::lock_guard guard(lock());
    auto it = files_.find(name);
    return it == files_.end() ? std::vector<uint8_t>{} : it->second;
}

// Ignores failOpen, but takes a number from the same sequence as open(): after a reset, one host
// file gets 3 and the next krnOpen gets 4. The handle is not writable, so krnWrite on it counts as
// misuse.
int32_t Kernel::openForHost(const std::string &name) {
    std::lock_guard guard(lock());
    if (files_.count(name) == 0) return -1;
    const int32_t handle = nextHandle_++;
    handles_[handle] = Handle{name, 0, false, true};
    return handle;
}

void Kernel::closeForHost(int32_t handle) {
    std::lock_guard guard(lock());
    handles_.erase(handle);
}

// Gives -1 for a handle that is not open. The value may lie past the end of the file, because
// seek() allows that.
int32_t Kernel::position(int32_t handle) const {
    std::lock_guard guard(lock());
    auto it = handles_.find(handle);
    return it == handles_.end() ? -1 : static_cast<int32_t>(it->second.position);
}

// Restarts the counters, so that the k-th call is counted from here and not from the reset. With
// failReadAt = 2, the second krnRead after this call fails, however many came before.
void Kernel::setFaults(const Faults &faults) {
    std::lock_guard guard(lock());
    faults_ = faults;
    allocCount_ = readCount_ = writeCount_ = seekCount_ = 0;
}

// Affects the journal alone; fault counters, misuse and the block account go on as before.
void Kernel::setJournaling(bool on) {
    std::lock_guard guard(lock());
    journaling_ = on;
}

std::vector<Call> Kernel::journal() const {
    std::lock_guard guard(lock());
    return journal_;
}

std::vector<std::string> Kernel::journalText() const {
    std::lock_guard guard(lock());
    std::vector<std::string> lines;
    for (const Call &call : journal_)
        lines.push_back(call.text());
    return lines;
}

std::vector<Service> Kernel::journalServices() const {
    std::lock_guard guard(lock());
    std::vector<Service> services;
    for (const Call &call : journal_)
        services.push_back(call.service);
    return services;
}

void Kernel::clearJournal() {
    std::lock_guard guard(lock());
    journal_.clear();
}

// Compares addresses without dereferencing the handle, so a value that createPalette() never
// returned simply gives null. The result stays valid until reset().
const Palette *Kernel::palette(KrnPalette handle) const {
    std::lock_guard guard(lock());
    for (const Palette *palette : palettes_) {
        if (reinterpret_cast<const void *>(palette) == reinterpret_cast<const void *>(handle)) {
            return palette;
        }
    }
    return nullptr;
}

size_t Kernel::liveBlocks() const {
    std::lock_guard guard(lock());
    return blocks_.size();
}

size_t Kernel::peakLiveBytes() const {
    std::lock_guard guard(lock());
    return peakLiveBytes_;
}

// Handles from openForHost() are left out, since the test owns those and not the code under test.
size_t Kernel::openHandles() const {
    std::lock_guard guard(lock());
    return static_cast<size_t>(
        std::count_if(handles_.begin(), handles_.end(), [](auto &h) { return !h.second.host; }));
}

// Builds one line such as "2 block(s) not freed; 1 file(s) not closed; " followed by the misuse
// entries in the order they happened.
std::string Kernel::leakReport() const {
    std::lock_guard guard(lock());
    std::string report;
    if (!blocks_.empty()) report += std::to_string(blocks_.size()) + " block(s) not freed; ";
    const size_t open = openHandles();
    if (open != 0) report += std::to_string(open) + " file(s) not closed; ";
    for (const std::string &misuse : misuse_)
        report += misuse + "; ";
    return report;
}

// Expects the caller to hold the lock, as it takes none itself. Services call it last, when the
// result is known, so failed calls are journaled too.
void Kernel::record(Service service, std::string name, int64_t a0, int64_t a1, int64_t a2,
                    int64_t a3, int64_t result) {
    if (!journaling_) return;
    journal_.push_back(Call{service, std::move(name), {a0, a1, a2, a3}, result});
}

// Create makes a missing file but keeps the bytes of an existing one unless truncate is set as
// well. A failed open gives -1 and uses up no handle number.
int32_t Kernel::open(const char *name, int32_t flags, int32_t mode) {
    std::lock_guard guard(lock());
    // The placeholder serves the journal. The null test below still refuses the open, even if a
    // file of that name exists.
    const std::string fileName = name == nullptr ? "(null)" : name;
    int32_t result = -1;
    const bool create = (flags & KRN_OPEN_CREATE) != 0;
    if (!faults_.failOpen && name != nullptr && (create || files_.count(fileName) != 0)) {
        if (create && files_.count(fileName) == 0) files_[fileName] = {};
        // Clears the shared bytes, so other handles on this file see it empty at once.
        if (flags & KRN_OPEN_TRUNCATE) files_[fileName].clear();
        result = nextHandle_++;
        handles_[result] = Handle{fileName, 0, (flags & KRN_OPEN_READ_WRITE) != 0, false};
    }
    record(Service::Open, fileName, flags, mode, 0, 0, result);
    return result;
}

// The counter rises before the handle is looked up, so a read on a closed handle also counts
// towards the k-th. Counters are at least 1 here, which is why a fault set to 0 never matches.
int32_t Kernel::read(int32_t file, void *buffer, uint32_t count) {
    std::lock_guard guard(lock());
    ++readCount_;
    int32_t result = -1;
    auto it = handles_.find(file);
    if (it == handles_.end()) {
        misuse_.push_back("krnRead on handle " + std::to_string(file) + " that is not open");
    } else if (readCount_ == faults_.failReadAt) {
        // As a device error: nothing read, the position unchanged.
    } else {
        const std::vector<uint8_t> &bytes = files_[it->second.name];
        // A seek may have left the position past the end; without this clamp the subtraction below
        // would wrap to a huge count.
        const size_t position = std::min(it->second.position, bytes.size());
        size_t n = std::min<size_t>(count, bytes.size() - position);
        // With 10 bytes in the file, position 4 and a count of 100, n is 6; a short read of 2
        // bytes cuts it to 2 and leaves the position at 6.
        if (readCount_ == faults_.shortReadAt) n = std::min<size_t>(n, faults_.shortReadBytes);
        // An empty vector may have a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (n != 0) std::memcpy(buffer, bytes.data() + position, n);
        it->second.position = position + n;
        result = static_cast<int32_t>(n);
    }
    record(Service::Read, {}, file, count, 0, 0, result);
    return result;
}

int32_t Kernel::seek(int32_t file, int32_t offset, int32_t origin) {
    std::lock_guard guard(lock());
    ++seekCount_;
    int32_t result = -1;
    auto it = handles_.find(file);
    if (it == handles_.end()) {
        misuse_.push_back("krnSeek on handle " + std::to_string(file) + " that is not open");
    } else if (seekCount_ != faults_.failSeekAt) {
        // The sum is made in 64 bits: position 2147483647 plus offset 1 gives 2147483648, which
        // the range check refuses, where 32 bits would overflow.
        const int64_t base = origin == KRN_SEEK_CUR ? static_cast<int64_t>(it->second.position) : 0;
        const int64_t target = base + offset;
        if (target >= 0 && target <= INT32_MAX &&
            (origin == KRN_SEEK_SET || origin == KRN_SEEK_CUR)) {
            it->second.position = static_cast<size_t>(target);
            result = static_cast<int32_t>(target);
        }
    }
    record(Service::Seek, {}, file, offset, origin, 0, result);
    return result;
}

// A handle opened without the read-write flag is treated like a closed one: misuse and -1.
// Injected faults differ from that, giving a count that is short or 0.
int32_t Kernel::write(int32_t file, const void *buffer, uint32_t count) {
    std::lock_guard guard(lock());
    ++writeCount_;
    int32_t result = -1;
    auto it = handles_.find(file);
    if (it == handles_.end() || !it->second.writable) {
        misuse_.push_back("krnWrite on handle " + std::to_string(file) + " not open for writing");
    } else {
        size_t n = count;
        if (writeCount_ == faults_.shortWriteAt) n = std::min<size_t>(n, faults_.shortWriteBytes);
        // Comes after the short write so that it wins when both apply to the same call.
        if (faults_.failWritesFrom != 0 && writeCount_ >= faults_.failWritesFrom) n = 0;
        std::vector<uint8_t> &bytes = files_[it->second.name];
        const size_t position = it->second.position;
        if (n != 0) {
            // Appending is the common case; it copies without first zeroing.
            const auto *source = static_cast<const uint8_t *>(buffer);
            if (position == bytes.size()) {
                bytes.insert(bytes.end(), source, source + n);
            } else {
                // Grows the file only when the write passes its end, and resize fills any gap with
                // zeros: 2 bytes written at position 6 of a 4-byte file make it 8 long, with bytes
                // 4 and 5 zero.
                if (bytes.size() < position + n) bytes.resize(position + n);
                std::memcpy(bytes.data() + position, source, n);
            }
        }
        it->second.position = position + n;
        result = static_cast<int32_t>(n);
    }
    record(Service::Write, {}, file, count, 0, 0, result);
    return result;
}

// Reports success even for an unknown handle, so a double close shows up in leakReport() and not
// in the return value.
int32_t Kernel::close(int32_t file) {
    std::lock_guard guard(lock());
    auto it = handles_.find(file);
    if (it == handles_.end()) {
        misuse_.push_back("krnClose of handle " + std::to_string(file) + " that is not open");
    } else {
        handles_.erase(it);
    }
    record(Service::Close, {}, file, 0, 0, 0, 1);
    return 1;
}

void *Kernel::alloc(uint32_t size) {
    std::lock_guard guard(lock());
    ++allocCount_;
    void *block = nullptr;
    const bool overLimit = faults_.maxAllocBytes != 0 && size > faults_.maxAllocBytes;
    if (allocCount_ != faults_.failAllocAt && !overLimit) {
        // Exactly `size` bytes, so that a sanitizer sees any access past them.
        block = std::malloc(size == 0 ? 1 : size);
        if (block != nullptr) {
            // Filled with a pattern, so that code relying on fresh blocks
            // being zero shows it.
            std::memset(block, kFreshBlockByte, size);
            blocks_[block] = size;
            liveBytes_ += size;
            peakLiveBytes_ = std::max(peakLiveBytes_, liveBytes_);
        }
    }
    record(Service::Alloc, {}, size, 0, 0, 0, block != nullptr ? 1 : 0);
    return block;
}

// Only blocks found in the account reach std::free, so a second free of a block no longer in it
// becomes a misuse entry instead of corrupting the heap. Null is never in the account and counts
// as misuse too. The peak is not lowered.
int32_t Kernel::free(void *block) {
    std::lock_guard guard(lock());
    auto it = blocks_.find(block);
    int64_t size = -1; // unknown block
    if (it == blocks_.end()) {
        misuse_.push_back("krnFree of a block that krnAlloc did not give or that was freed");
    } else {
        size = static_cast<int64_t>(it->second);
        liveBytes_ -= it->second;
        blocks_.erase(it);
        std::free(block);
    }
    record(Service::Free, {}, size, 0, 0, 0, 1);
    return 1;
}

// Sets these three fields and leaves the rest of the descriptor as it was; bitmap must not be
// null.
int32_t Kernel::initBitmap(BitmapDescriptor *bitmap, int32_t width, int32_t height, int32_t bpp) {
    std::lock_guard guard(lock());
    bitmap->Width = width;
    bitmap->Height = height;
    bitmap->BitsPerPixel = bpp;
    record(Service::InitBitmap, {}, width, height, bpp, 0, 1);
    return 1;
}

// Copies the entries, so the caller may release its buffer at once; 256 entries take 1024 bytes. A
// count of zero or less is kept as given, with no entries.
KrnPalette Kernel::createPalette(const void *entries, int32_t count) {
    std::lock_guard guard(lock());
    auto *palette = new Palette;
    palette->count = count;
    const auto *bytes = static_cast<const uint8_t *>(entries);
    if (count > 0) palette->entries.assign(bytes, bytes + static_cast<size_t>(count) * 4);
    palettes_.push_back(palette);
    record(Service::CreatePalette, {}, count, 0, 0, 0, 1);
    // The handle is the object's address, which is what palette() compares against.
    return reinterpret_cast<KrnPalette>(palette);
}

} // namespace fake

extern "C" {

int32_t krnOpen(const char *name, int32_t flags, int32_t mode) {
    return fake::Kernel::instance().open(name, flags, mode);
}
int32_t krnRead(int32_t file, void *buffer, uint32_t count) {
    return fake::Kernel::instance().read(file, buffer, count);
}
int32_t krnSeek(int32_t file, int32_t offset, int32_t origin) {
    return fake::Kernel::instance().seek(file, offset, origin);
}
int32_t krnWrite(int32_t file, const void *buffer, uint32_t count) {
    return fake::Kernel::instance().write(file, buffer, count);
}
int32_t krnClose(int32_t file) {
    return fake::Kernel::instance().close(file);
}
void *krnAlloc(uint32_t size) {
    return fake::Kernel::instance().alloc(size);
}
int32_t krnFree(void *block) {
    return fake::Kernel::instance().free(block);
}
int32_t krnInitBitmap(BitmapDescriptor *bitmap, int32_t width, int32_t height, int32_t bpp) {
    return fake::Kernel::instance().initBitmap(bitmap, width, height, bpp);
}
KrnPalette krnCreatePalette(const void *entries, int32_t count) {
    return fake::Kernel::instance().createPalette(entries, count);
}
}
