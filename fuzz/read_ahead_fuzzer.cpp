// The kernel's read-ahead against a plain model of the file it reads: any
// sequence of reads of any size and seeks to anywhere (before the start, past
// the end, across 2^31 - 1 where the 32-bit results end) must give the
// results and the bytes that unbuffered reads and lseek(2) of the same file
// give, wherever the buffer's edges fall. The file lives in memory (memfd);
// it may be sparse, with a second stretch of bytes around 2^31 - 1.
//
// Input: the file's shape (read_ahead_model.hpp), then the operations, one
// code byte each with its arguments.
#include "fuzz_support.hpp"
#include "read_ahead.hpp"
#include "read_ahead_model.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>

namespace {

using fuzz::FileModel;
using fuzz::HandleModel;

constexpr int64_t kCapacity = wpgkernel::ReadAhead::kCapacity;
constexpr size_t kMostOperations = 512;
constexpr uint8_t kUntouched = 0xA5;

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
                              fuzz::kLastResult,
                              fuzz::kLastResult - kCapacity,
                              here + kCapacity};
    const int64_t place = places[choice % std::size(places)] + delta * (choice >= 128 ? 97 : 1);
    return static_cast<int32_t>(std::clamp<int64_t>(place, INT32_MIN, INT32_MAX));
}

void checkRead(wpgkernel::ReadAhead &ahead, HandleModel &model, uint32_t count) {
    // A block of exactly the count, so that a store past it shows.
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[count]);
    std::memset(buffer.get(), kUntouched, count);
    const int64_t from = model.position;
    const int32_t expected = model.read(count);
    const int32_t got = ahead.read(buffer.get(), count);
    FUZZ_CHECK_EQ(got, expected);
    FUZZ_CHECK(fuzz::readMatches(model.file, from, buffer.get(), count, got, kUntouched));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::HeadReader in(data, size);
    const FileModel file = fuzz::makeFile(in, kCapacity);
    auto ahead = std::make_unique<wpgkernel::ReadAhead>(file.descriptor);
    HandleModel model{file};
    for (size_t op = 0; op < kMostOperations && in.restSize() > 0; ++op) {
        const uint8_t code = in.u8();
        switch (code % 6) {
        case 0: // the scan's sizes: a type byte, a word, a header, a colormap
            checkRead(*ahead, model, in.u8() % 40);
            break;
        case 1: // up to a buffer and a little more
            checkRead(*ahead, model, in.u16() % static_cast<uint32_t>(kCapacity + 64));
            break;
        case 2: // around the size that goes straight to the caller's memory
            checkRead(*ahead, model,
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
