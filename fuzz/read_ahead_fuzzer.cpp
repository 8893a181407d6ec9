// The kernel's read-ahead against a plain model of the file it reads: any
// sequence of reads of any size and seeks to anywhere (before the start, past
// the end, across 2^31 - 1 where the 32-bit results end) must give the
// results and the bytes that unbuffered reads and lseek(2) of the same file
// give, wherever the buffer's edges fall. The file lives in memory (memfd);
// it may be sparse, with a second stretch of bytes around 2^31 - 1.
//
// Input: a shape byte (bit 0: the far stretch), the near size, the far
// stretch's start and size, a size past the last stretch (16 bits each), then
// the operations, one code byte each with its arguments.
#include "fuzz_support.hpp"
#include "read_ahead.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr int64_t kCapacity = wpgkernel::ReadAhead::kCapacity;
constexpr int64_t kLastResult = INT32_MAX; // the largest position a result carries
constexpr size_t kMostOperations = 512;
constexpr uint8_t kUntouched = 0xA5;

uint8_t patternByte(int64_t at) {
    return static_cast<uint8_t>((at * 131 + at / 251 + 7) & 0xFF);
}

// The file as a list of stretches of the pattern, zeros elsewhere (holes).
struct FileModel {
    int64_t nearSize = 0;  // the pattern from 0
    int64_t farStart = -1; // and from here, when there is a far stretch
    int64_t farSize = 0;
    int64_t size = 0;

    uint8_t at(int64_t offset) const {
        if (offset < nearSize) return patternByte(offset);
        if (farStart >= 0 && offset >= farStart && offset < farStart + farSize)
            return patternByte(offset);
        return 0;
    }
};

// What an unbuffered handle does: reads from its position up to the end of
// the file; a seek before the start is refused and moves nothing, one past
// what a result carries moves the handle and answers -1.
struct HandleModel {
    const FileModel &file;
    int64_t position = 0;

    int32_t read(uint32_t count) {
        const int64_t available = position < file.size ? file.size - position : 0;
        const int64_t got = std::min<int64_t>(count, available);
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

FileModel makeFile(fuzz::HeadReader &in) {
    const uint8_t shape = in.u8();
    FileModel file;
    file.nearSize = in.u16();
    // A far stretch from 2^31 - 2 buffers on, so that it may straddle the
    // last position a result carries.
    const int64_t farStart = kLastResult + 1 - 2 * kCapacity + in.u16() % (4 * kCapacity);
    const int64_t farSize = in.u16() % (3 * kCapacity);
    const int64_t pastEnd = in.u16() % (2 * kCapacity);
    if ((shape & 1) != 0) {
        file.farStart = std::max(farStart, file.nearSize);
        file.farSize = farSize;
        file.size = file.farStart + farSize + pastEnd;
    } else {
        file.size = file.nearSize + pastEnd;
    }
    const int fd = memoryFile();
    FUZZ_CHECK(::ftruncate(fd, 0) == 0);
    writeStretch(fd, 0, file.nearSize);
    if (file.farStart >= 0) writeStretch(fd, file.farStart, file.farSize);
    FUZZ_CHECK(::ftruncate(fd, static_cast<off_t>(file.size)) == 0);
    return file;
}

// A position near one of the places where the buffer or the results change:
// the start, the end of each stretch, the buffer's multiples, 2^31 - 1.
int32_t pickPosition(fuzz::HeadReader &in, const FileModel &file, int64_t here) {
    const uint8_t choice = in.u8();
    const auto delta = static_cast<int8_t>(in.u8());
    const int64_t places[] = {0,
                              here,
                              file.nearSize,
                              file.size,
                              kCapacity,
                              2 * kCapacity,
                              3 * kCapacity,
                              file.farStart,
                              file.farStart + file.farSize,
                              kLastResult,
                              kLastResult - kCapacity,
                              here + kCapacity};
    const int64_t place = places[choice % std::size(places)] + delta * (choice >= 128 ? 97 : 1);
    return static_cast<int32_t>(std::clamp<int64_t>(place, INT32_MIN, INT32_MAX));
}

void checkRead(wpgkernel::ReadAhead &ahead, HandleModel &model, const FileModel &file,
               uint32_t count) {
    // A block of exactly the count, so that a store past it shows.
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[count]);
    std::memset(buffer.get(), kUntouched, count);
    const int64_t from = model.position;
    const int32_t expected = model.read(count);
    FUZZ_CHECK_EQ(ahead.read(buffer.get(), count), expected);
    for (int32_t i = 0; i < expected; ++i)
        FUZZ_CHECK_EQ(buffer[static_cast<size_t>(i)], file.at(from + i));
    for (uint32_t i = static_cast<uint32_t>(expected); i < count; ++i)
        FUZZ_CHECK_EQ(buffer[i], kUntouched);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::HeadReader in(data, size);
    const FileModel file = makeFile(in);
    auto ahead = std::make_unique<wpgkernel::ReadAhead>(memoryFile());
    HandleModel model{file};
    for (size_t op = 0; op < kMostOperations && in.restSize() > 0; ++op) {
        const uint8_t code = in.u8();
        switch (code % 6) {
        case 0: // the scan's sizes: a type byte, a word, a header, a colormap
            checkRead(*ahead, model, file, in.u8() % 40);
            break;
        case 1: // up to a buffer and a little more
            checkRead(*ahead, model, file, in.u16() % static_cast<uint32_t>(kCapacity + 64));
            break;
        case 2: // around the size that goes straight to the caller's memory
            checkRead(*ahead, model, file,
                      static_cast<uint32_t>(kCapacity - 8 + in.u16() % (2 * kCapacity)));
            break;
        case 3: {
            const int32_t target = pickPosition(in, file, model.position);
            FUZZ_CHECK_EQ(ahead->seek(target, KRN_SEEK_SET), model.seek(target, KRN_SEEK_SET));
            break;
        }
        case 4: {
            // From here to one of the places, or by a small step.
            const int64_t to = pickPosition(in, file, model.position);
            const int64_t step =
                (code & 0x80) != 0 ? to - model.position : static_cast<int16_t>(in.u16());
            const auto offset =
                static_cast<int32_t>(std::clamp<int64_t>(step, INT32_MIN, INT32_MAX));
            FUZZ_CHECK_EQ(ahead->seek(offset, KRN_SEEK_CUR), model.seek(offset, KRN_SEEK_CUR));
            break;
        }
        default: // where the handle stands
            FUZZ_CHECK_EQ(ahead->seek(0, KRN_SEEK_CUR), model.seek(0, KRN_SEEK_CUR));
            break;
        }
    }
    return 0;
}
