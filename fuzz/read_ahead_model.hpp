// The plain model the read-ahead target holds the kernel's read-ahead to: a
// file of stretches of a pattern with holes of zeros between them, made for
// real in a memory file, and a handle over it that does what unbuffered reads
// and lseek(2) do. Built without coverage: its loops over bytes would cost
// the target most of its time and tell nothing.
#pragma once

#include "fuzz_support.hpp"
#include "wpg_kernel.h"

#include <cstdint>

namespace fuzz {

inline constexpr int64_t kLastResult = INT32_MAX; // the largest position a result carries

struct FileModel {
    int64_t nearSize = 0;  // the pattern from 0
    int64_t farStart = -1; // and from here, when there is a far stretch
    int64_t farSize = 0;
    int64_t size = 0;
    int descriptor = -1; // the memory file that holds it
};

// Reads the file's shape from the input (a shape byte, bit 0: a far stretch
// around 2^31 - 1; the near size; the far stretch's place and size; the size
// past the last stretch) and writes the file. `bufferBytes` is the
// read-ahead's capacity, which the far stretch's place is measured in.
FileModel makeFile(HeadReader &in, int64_t bufferBytes);

// Whether `count` bytes read into `buffer` from `from`, of which the read
// said `got`, hold the file's bytes and leave the rest as `untouched`.
bool readMatches(const FileModel &file, int64_t from, const uint8_t *buffer, uint32_t count,
                 int32_t got, uint8_t untouched);

// What an unbuffered handle does: reads from its position up to the end of
// the file; a seek before the start is refused and moves nothing, one past
// what a result carries moves the handle and answers -1.
struct HandleModel {
    const FileModel &file;
    int64_t position = 0;

    int32_t read(uint32_t count) {
        const int64_t available = position < file.size ? file.size - position : 0;
        const int64_t got = count < available ? count : available;
        position += got;
        return static_cast<int32_t>(got);
    }
    int32_t seek(int32_t offset, int32_t origin) {
        const int64_t target = (origin == KRN_SEEK_CUR ? position : 0) + offset;
        if (target < 0) return -1;
        position = target;
        return target <= kLastResult ? static_cast<int32_t>(target) : -1;
    }
};

} // namespace fuzz
