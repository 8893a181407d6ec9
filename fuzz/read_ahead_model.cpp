/*
 * Builds a patterned file in memory and checks reads of it by computing the pattern again, so no
 * copy of the contents is kept. makeFile draws the sizes and rewrites the one shared descriptor;
 * readMatches needs only the FileModel. A FileModel therefore describes the real file only until
 * the next makeFile.
 */
#include "read_ahead_model.hpp"

#include <algorithm>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace fuzz {
namespace {

// Without at / 251 the pattern would repeat every 256 bytes and hide a read that is off by 256:
// offset 0 gives 7, offset 256 gives 8.
uint8_t patternByte(int64_t at) {
    return static_cast<uint8_t>((at * 131 + at / 251 + 7) & 0xFF);
}

uint8_t byteAt(const FileModel &file, int64_t offset) {
    if (offset < file.nearSize) return patternByte(offset);
    if (file.farStart >= 0 && offset >= file.farStart && offset < file.farStart + file.farSize)
        return patternByte(offset);
    return 0;
}

// One memory file for the whole run, emptied for each input.
int memoryFile() {
    static const int descriptor = [] {
        const int fd = ::memfd_create("read-ahead", MFD_CLOEXEC);
        FUZZ_CHECK(fd >= 0);
        return fd;
    }();
    return descriptor;
}

void writeStretch(int fd, int64_t start, int64_t size) {
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    for (int64_t i = 0; i < size; ++i)
        bytes[static_cast<size_t>(i)] = patternByte(start + i);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                                     static_cast<off_t>(start + static_cast<int64_t>(done)));
        FUZZ_CHECK(put > 0);
        done += static_cast<size_t>(put);
    }
}

} // namespace

FileModel makeFile(HeadReader &in, int64_t bufferBytes) {
    const uint8_t shape = in.u8();
    FileModel file;
    file.nearSize = in.u16();
    // From two buffers before 2^31 on, so that the stretch may straddle the
    // last position a result carries.
    const int64_t farStart = kLastResult + 1 - 2 * bufferBytes + in.u16() % (4 * bufferBytes);
    const int64_t farSize = in.u16() % (3 * bufferBytes);
    const int64_t pastEnd = in.u16() % (2 * bufferBytes);
    // The far words are consumed even without a far stretch, so the operations start at the same
    // input byte for either shape.
    if ((shape & 1) != 0) {
        file.farStart = std::max(farStart, file.nearSize);
        file.farSize = farSize;
        file.size = file.farStart + farSize + pastEnd;
    } else {
        file.size = file.nearSize + pastEnd;
    }
    file.descriptor = memoryFile();
    // Drops the previous input's bytes first, so that the holes read as zeros, as byteAt expects.
    FUZZ_CHECK(::ftruncate(file.descriptor, 0) == 0);
    writeStretch(file.descriptor, 0, file.nearSize);
    if (file.farStart >= 0) writeStretch(file.descriptor, file.farStart, file.farSize);
    // Adds the zeros past the last stretch: nearSize 100 and pastEnd 50 give 150 bytes.
    FUZZ_CHECK(::ftruncate(file.descriptor, static_cast<off_t>(file.size)) == 0);
    return file;
}

bool readMatches(const FileModel &file, int64_t from, const uint8_t *buffer, uint32_t count,
                 int32_t got, uint8_t untouched) {
    // Keeps both loops below inside the buffer.
    if (got < 0 || static_cast<uint32_t>(got) > count) return false;
    for (int32_t i = 0; i < got; ++i) {
        if (buffer[i] != byteAt(file, from + i)) return false;
    }
    for (uint32_t i = static_cast<uint32_t>(got); i < count; ++i) {
        if (buffer[i] != untouched) return false;
    }
    return true;
}

} // namespace fuzz
