// What every fuzz target shares: a check that stops the run with a message,
// records fenced by guard bytes, a reader of the options that an input
// carries, and the proof that an entry point released what it took.
#pragma once

#include "fake_kernel.hpp"
#include "wpg_filter.h"
#include "wpg_row_length.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace fuzz {

[[noreturn]] void fail(const char *condition, const char *file, int line, long long value);

// A failed check aborts, which libFuzzer reports as a crash with the input
// that caused it; the replay driver reports it as a failed test.
#define FUZZ_CHECK(condition)                                                                      \
    ((condition) ? (void)0 : ::fuzz::fail(#condition, __FILE__, __LINE__, 0))
// As FUZZ_CHECK, printing the value that was found.
#define FUZZ_CHECK_EQ(found, expected)                                                             \
    (((found) == (expected)) ? (void)0                                                             \
                             : ::fuzz::fail(#found " == " #expected, __FILE__, __LINE__,           \
                                            static_cast<long long>(found)))

inline constexpr uint8_t kGuardByte = 0xA7;

// A record with guard bytes on both sides, all of it filled with a pattern
// first, so that a write just outside the record, or into a byte of it that
// the filter must leave alone, shows.
template <typename T>
struct Guarded {
    static_assert(std::is_trivially_copyable_v<T>);
    uint8_t before[64];
    T value;
    uint8_t after[64];

    Guarded() { std::memset(static_cast<void *>(this), kGuardByte, sizeof *this); }
    bool guardsIntact() const {
        for (size_t i = 0; i < sizeof before; ++i) {
            if (before[i] != kGuardByte || after[i] != kGuardByte) return false;
        }
        return true;
    }
};

// True when `a` and `b` differ only inside the byte ranges listed.
struct ByteRange {
    size_t offset, size;
};
bool sameOutside(const void *a, const void *b, size_t size, const ByteRange *allowed,
                 size_t allowedCount);

// Takes numbers from the end of an input, so that the leading bytes stay the
// file itself and mutations of the file keep the options. Past the start of
// the input every value is 0.
class TailReader {
public:
    TailReader(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    uint8_t u8() { return size_ == 0 ? 0 : data_[--size_]; }
    uint16_t u16() {
        const uint8_t low = u8();
        return static_cast<uint16_t>(low | u8() << 8);
    }
    uint32_t u32() {
        const uint16_t low = u16();
        return low | static_cast<uint32_t>(u16()) << 16;
    }
    // What is left in front of the bytes taken.
    size_t remaining() const { return size_; }

private:
    const uint8_t *data_;
    size_t size_;
};

// Takes numbers from the front of an input; past the end every value is 0.
class HeadReader {
public:
    HeadReader(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    uint8_t u8() { return at_ < size_ ? data_[at_++] : 0; }
    uint16_t u16() {
        const uint8_t low = u8();
        return static_cast<uint16_t>(low | u8() << 8);
    }
    const uint8_t *rest() const { return data_ + at_; }
    size_t restSize() const { return size_ - at_; }

private:
    const uint8_t *data_;
    size_t size_;
    size_t at_ = 0;
};

// Bytes of one row of `width` pixels (widths are 16-bit fields).
constexpr uint64_t rowBytes(uint64_t width, uint32_t bitsPerPixel) {
    return wpgRowLength(static_cast<uint32_t>(width), bitsPerPixel);
}

// Checks that every block and file the filter took is released, then
// forgets the kernel's state for the next input.
void checkReleasedAndReset();

} // namespace fuzz
