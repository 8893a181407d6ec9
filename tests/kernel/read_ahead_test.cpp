// Files opened for reading: only regular files open, and their small reads
// and seeks come from a read-ahead buffer. What a caller sees must be exactly
// what unbuffered reads of the file would give, wherever the buffer's edges
// fall, so every read is checked against the bytes the test wrote.
#include "read_ahead.hpp"
#include "scratch_directory.hpp"
#include "wpg_kernel.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

constexpr uint32_t kBuffer = wpgkernel::ReadAhead::kCapacity;
constexpr int32_t kReadFlags = KRN_OPEN_BINARY;
constexpr int32_t kReadWriteFlags = KRN_OPEN_BINARY | KRN_OPEN_CREATE | KRN_OPEN_READ_WRITE;

std::vector<uint8_t> pattern(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>((i * 131 + i / 251) & 0xFF);
    return bytes;
}

class ReadAhead : public ::testing::Test {
protected:
    int32_t open(const std::vector<uint8_t> &bytes) {
        scratch.write("f", bytes);
        const int32_t file = krnOpen(scratch.file("f").c_str(), kReadFlags, KRN_MODE_READABLE);
        EXPECT_GE(file, 0);
        return file;
    }
    // Reads `count` bytes and checks them against `bytes` from `at`.
    void expectRead(int32_t file, const std::vector<uint8_t> &bytes, size_t at, uint32_t count) {
        std::vector<uint8_t> got(count + 1, 0xA5);
        const size_t available = at < bytes.size() ? bytes.size() - at : 0;
        const auto expected = static_cast<int32_t>(std::min<size_t>(count, available));
        ASSERT_EQ(krnRead(file, got.data(), count), expected) << "at " << at << ", " << count;
        for (int32_t i = 0; i < expected; ++i)
            ASSERT_EQ(got[i], bytes[at + i]) << "byte " << at + i;
        EXPECT_EQ(got[expected], 0xA5) << "a byte past the count";
    }
    ScratchDirectory scratch;
};

// Pieces of every size the filter uses and then some, so that reads start
// and end on each side of every buffer edge, and large reads that bypass the
// buffer follow and precede buffered ones.
TEST_F(ReadAhead, ReadsInAnyPiecesGiveTheFileInOrder) {
    const std::vector<uint8_t> bytes = pattern(5 * kBuffer + 123);
    const uint32_t pieces[] = {1, 2, 16, 7, kBuffer - 1, 2, kBuffer, 1, 3 * kBuffer, 5, 1000, 2};
    const int32_t file = open(bytes);
    size_t at = 0;
    for (size_t k = 0; at <= bytes.size(); ++k) {
        const uint32_t count = pieces[k % std::size(pieces)];
        expectRead(file, bytes, at, count);
        at += count;
        ASSERT_EQ(krnSeek(file, 0, KRN_SEEK_CUR), static_cast<int32_t>(std::min(at, bytes.size())));
    }
    krnClose(file);
}

TEST_F(ReadAhead, SeeksInsideAndOutsideTheBufferLandWhereTheySay) {
    const std::vector<uint8_t> bytes = pattern(4 * kBuffer);
    const int32_t file = open(bytes);
    expectRead(file, bytes, 0, 10);
    // krnSeek(0, CUR) after buffered reads is the caller's position, not
    // where the buffer's read left the file.
    EXPECT_EQ(krnSeek(file, 0, KRN_SEEK_CUR), 10);
    const struct {
        int32_t offset, origin, expected;
    } seeks[] = {
        {5, KRN_SEEK_SET, 5},                                      // back, inside the buffer
        {100, KRN_SEEK_CUR, 110},                                  // forward, inside
        {-115, KRN_SEEK_CUR, 0},                                   // to the start
        {int32_t(kBuffer) - 1, KRN_SEEK_SET, kBuffer - 1},         // the buffer's last byte
        {int32_t(3 * kBuffer + 7), KRN_SEEK_SET, 3 * kBuffer + 7}, // far ahead
        {-int32_t(2 * kBuffer), KRN_SEEK_CUR, kBuffer + 12},       // back out of the new buffer
        {int32_t(4 * kBuffer - 3), KRN_SEEK_SET, 4 * kBuffer - 3}, // the last three bytes
    };
    for (const auto &seek : seeks) {
        SCOPED_TRACE(seek.expected);
        ASSERT_EQ(krnSeek(file, seek.offset, seek.origin), int32_t(seek.expected));
        expectRead(file, bytes, seek.expected, 5);
        const size_t after = std::min<size_t>(seek.expected + 5, bytes.size());
        EXPECT_EQ(krnSeek(file, 0, KRN_SEEK_CUR), int32_t(after));
    }
    // A seek before the start is refused and leaves the position alone.
    EXPECT_EQ(krnSeek(file, 20, KRN_SEEK_SET), 20);
    EXPECT_EQ(krnSeek(file, -21, KRN_SEEK_CUR), -1);
    EXPECT_EQ(krnSeek(file, -1, KRN_SEEK_SET), -1);
    expectRead(file, bytes, 20, 3);
    krnClose(file);
}

TEST_F(ReadAhead, ReadsStopAtTheEndWhereverItFalls) {
    for (const size_t size : {size_t{0}, size_t{10}, size_t{kBuffer}, size_t{kBuffer + 1}}) {
        SCOPED_TRACE(size);
        const std::vector<uint8_t> bytes = pattern(size);
        const int32_t file = open(bytes);
        const uint32_t first = size > 2 ? static_cast<uint32_t>(size - 2) : 0;
        expectRead(file, bytes, 0, first);
        expectRead(file, bytes, first, 5); // the last bytes and no more
        expectRead(file, bytes, size, 5);  // nothing, again
        // Past the end: a seek is allowed, a read gives nothing.
        EXPECT_EQ(krnSeek(file, static_cast<int32_t>(size + 100), KRN_SEEK_SET),
                  static_cast<int32_t>(size + 100));
        expectRead(file, bytes, size + 100, 1);
        expectRead(file, bytes, size + 100, 3 * kBuffer);
        EXPECT_EQ(krnSeek(file, 0, KRN_SEEK_SET), 0);
        expectRead(file, bytes, 0, static_cast<uint32_t>(size) + 1);
        krnClose(file);
    }
}

// A small read across the buffer's end, then a seek back to where it began
// and the same read again, as the scan makes for a colormap whose entries run
// past its record: both reads give the file's bytes, and the position follows.
TEST_F(ReadAhead, ReadsAcrossTheBufferEndAndBackAgainGiveTheSameBytes) {
    const std::vector<uint8_t> bytes = pattern(3 * kBuffer);
    const int32_t file = open(bytes);
    for (const uint32_t start : {kBuffer - 768, kBuffer - 3, kBuffer - 1, kBuffer, kBuffer + 1}) {
        for (const uint32_t count : {1u, 2u, 5u, 768u, kBuffer - 1}) {
            SCOPED_TRACE(std::to_string(start) + " + " + std::to_string(count));
            // Each pass starts with a buffer filled from offset 0.
            ASSERT_EQ(krnSeek(file, 0, KRN_SEEK_SET), 0);
            expectRead(file, bytes, 0, 1);
            ASSERT_EQ(krnSeek(file, static_cast<int32_t>(start), KRN_SEEK_SET), int32_t(start));
            expectRead(file, bytes, start, count);
            ASSERT_EQ(krnSeek(file, 0, KRN_SEEK_CUR), int32_t(start + count));
            ASSERT_EQ(krnSeek(file, -int32_t(count), KRN_SEEK_CUR), int32_t(start));
            expectRead(file, bytes, start, count);
            expectRead(file, bytes, start + count, 3);
        }
    }
    krnClose(file);
}

// A read of a buffer's size or more goes to the caller's memory directly,
// after the bytes the buffer still holds: the position counts every byte,
// and the bytes before and after it read back as they are.
TEST_F(ReadAhead, PositionsAfterALargeDirectReadCountEveryByte) {
    const std::vector<uint8_t> bytes = pattern(6 * kBuffer);
    const int32_t file = open(bytes);
    for (const uint32_t first : {0u, 10u, kBuffer - 1}) {
        for (const uint32_t large : {kBuffer, kBuffer + 1, 3 * kBuffer + 7}) {
            SCOPED_TRACE(std::to_string(first) + ", " + std::to_string(large));
            ASSERT_EQ(krnSeek(file, 0, KRN_SEEK_SET), 0);
            expectRead(file, bytes, 0, first);
            expectRead(file, bytes, first, large);
            const uint32_t after = first + large;
            ASSERT_EQ(krnSeek(file, 0, KRN_SEEK_CUR), int32_t(after));
            expectRead(file, bytes, after, 2);
            ASSERT_EQ(krnSeek(file, -int32_t(large) - 2, KRN_SEEK_CUR), int32_t(first));
            expectRead(file, bytes, first, 4);
            ASSERT_EQ(krnSeek(file, int32_t(large) - 5, KRN_SEEK_CUR), int32_t(after - 1));
            expectRead(file, bytes, after - 1, 3);
        }
    }
    krnClose(file);
}

// Around the largest position krnSeek can report, in a sparse file of a
// little over 2 GiB: a buffer that ends exactly at 2^31 - 1, one that reaches
// past it, reads across it. Each byte's value is its offset's, so the oracle
// is the offset alone.
TEST_F(ReadAhead, ReadsAndSeeksAroundTheLargestPositionGiveTheRightBytes) {
    constexpr int64_t kLargest = INT32_MAX;
    constexpr int64_t kMarked = 4 * kBuffer; // bytes written on each side of it
    constexpr auto valueAt = [](int64_t offset) {
        return static_cast<uint8_t>((offset * 7 + offset / 509) & 0xFF);
    };
    {
        // The 64-bit offset calls, so that the 32-bit build writes past 2 GiB.
        const int fd = ::open64(scratch.file("big").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        std::vector<uint8_t> marked(2 * kMarked);
        for (int64_t i = 0; i < 2 * kMarked; ++i)
            marked[i] = valueAt(kLargest + 1 - kMarked + i);
        ASSERT_EQ(::pwrite64(fd, marked.data(), marked.size(), kLargest + 1 - kMarked),
                  ssize_t(marked.size()))
            << "a sparse file past 2 GiB cannot be written here";
        ::close(fd);
    }
    const int32_t file = krnOpen(scratch.file("big").c_str(), kReadFlags, KRN_MODE_READABLE);
    ASSERT_GE(file, 0);
    const auto expectBytes = [&](int64_t at, uint32_t count) {
        std::vector<uint8_t> got(count, 0xA5);
        ASSERT_EQ(krnRead(file, got.data(), count), int32_t(count)) << "at " << at;
        for (uint32_t i = 0; i < count; ++i)
            ASSERT_EQ(got[i], valueAt(at + i)) << "byte " << at + i;
    };
    const auto position = [](int64_t at) { return at <= kLargest ? int32_t(at) : -1; };
    const struct {
        int64_t at; // where a buffer is filled from, by a one-byte read
        int32_t move;
        uint32_t count;
    } cases[] = {
        {kLargest - kBuffer, int32_t(kBuffer) - 1, 1},     // a buffer ending at 2^31 - 1
        {kLargest - kBuffer, int32_t(kBuffer) - 3, 5},     // ... and a read past it
        {kLargest - kBuffer + 1, int32_t(kBuffer) - 1, 1}, // one reaching 2^31
        {kLargest - 100, 90, 20},
        {kLargest - 100, 100, 1},
        {kLargest - 2, 0, 5},
        {kLargest, 0, 3},
        {kLargest + 1, 10, 7},
    };
    for (const auto &each : cases) {
        SCOPED_TRACE(std::to_string(each.at) + " + " + std::to_string(each.move));
        ASSERT_EQ(krnSeek(file, int32_t(kLargest - kMarked + 1), KRN_SEEK_SET),
                  int32_t(kLargest - kMarked + 1));
        const int32_t offset = int32_t(each.at - (kLargest - kMarked + 1));
        ASSERT_EQ(krnSeek(file, offset, KRN_SEEK_CUR), position(each.at));
        expectBytes(each.at, 1);
        ASSERT_EQ(krnSeek(file, 0, KRN_SEEK_CUR), position(each.at + 1));
        const int64_t target = each.at + 1 + each.move;
        ASSERT_EQ(krnSeek(file, each.move, KRN_SEEK_CUR), position(target));
        expectBytes(target, each.count);
        ASSERT_EQ(krnSeek(file, 0, KRN_SEEK_CUR), position(target + each.count));
        ASSERT_EQ(krnSeek(file, -int32_t(each.count), KRN_SEEK_CUR), position(target));
        expectBytes(target, each.count);
    }
    krnClose(file);
}

// Descriptors past the first page of slots have their buffers as well: a
// buffered handle reads with pread(2) and so never moves the descriptor's
// own offset, which an unbuffered one would. The descriptors below each
// number are taken by copies of one, so that krnOpen is given that number.
TEST_F(ReadAhead, HandlesOfEveryPageOfSlotsAreBuffered) {
    const std::vector<uint8_t> bytes = pattern(100);
    scratch.write("f", bytes);
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    std::vector<int> fillers = {::open(scratch.file("f").c_str(), O_RDONLY)};
    ASSERT_GE(fillers[0], 0);
    for (const int wanted : {1022, 1023, 1024, 2048}) {
        if (rlim_t(wanted) >= limit.rlim_cur) break;
        SCOPED_TRACE(wanted);
        while (fillers.back() < wanted - 1) {
            fillers.push_back(::fcntl(fillers[0], F_DUPFD, 0));
            ASSERT_GE(fillers.back(), 0);
        }
        const int32_t file = krnOpen(scratch.file("f").c_str(), kReadFlags, KRN_MODE_READABLE);
        ASSERT_EQ(file, wanted);
        expectRead(file, bytes, 0, 7);
        EXPECT_EQ(krnSeek(file, 0, KRN_SEEK_CUR), 7);
        EXPECT_EQ(::lseek(file, 0, SEEK_CUR), 0) << "the read went through the descriptor";
        krnClose(file);
    }
    for (const int filler : fillers)
        ::close(filler);
    if (limit.rlim_cur <= 2048) GTEST_SKIP() << "descriptors are limited to " << limit.rlim_cur;
}

// A descriptor number closed and given out again starts with an empty
// buffer: nothing of the file read before shows through.
TEST_F(ReadAhead, AReusedHandleReadsItsOwnFile) {
    const std::vector<uint8_t> first = pattern(100);
    const std::vector<uint8_t> second(100, 0x3C);
    scratch.write("a", first);
    scratch.write("b", second);
    const int32_t a = krnOpen(scratch.file("a").c_str(), kReadFlags, KRN_MODE_READABLE);
    ASSERT_GE(a, 0);
    expectRead(a, first, 0, 4);
    krnClose(a);
    const int32_t b = krnOpen(scratch.file("b").c_str(), kReadFlags, KRN_MODE_READABLE);
    ASSERT_EQ(b, a) << "the system gives the lowest free descriptor";
    expectRead(b, second, 0, 100);
    krnClose(b);
}

// The saver's handles read and write the file itself: what one call writes,
// the next read sees, at the position both share.
TEST_F(ReadAhead, ReadWriteHandlesAreNotBuffered) {
    const int32_t file = krnOpen(scratch.file("rw").c_str(), kReadWriteFlags, KRN_MODE_WRITABLE);
    ASSERT_GE(file, 0);
    ASSERT_EQ(krnWrite(file, "abcdef", 6), 6);
    ASSERT_EQ(krnSeek(file, 0, KRN_SEEK_SET), 0);
    char got[3] = {};
    ASSERT_EQ(krnRead(file, got, 2), 2);
    EXPECT_EQ(std::string(got, 2), "ab");
    ASSERT_EQ(krnWrite(file, "XY", 2), 2);
    EXPECT_EQ(krnSeek(file, 0, KRN_SEEK_CUR), 4);
    ASSERT_EQ(krnRead(file, got, 3), 2);
    EXPECT_EQ(std::string(got, 2), "ef");
    krnClose(file);
    EXPECT_EQ(scratch.read("rw"), (std::vector<uint8_t>{'a', 'b', 'X', 'Y', 'e', 'f'}));
}

// Positions past what krnSeek's result can carry: both kinds of handle move
// there and report -1, and come back by the same offsets.
TEST_F(ReadAhead, SeeksPastTheLargestPositionAgreeWithUnbufferedHandles) {
    scratch.write("f", pattern(10));
    const int32_t buffered = krnOpen(scratch.file("f").c_str(), kReadFlags, KRN_MODE_READABLE);
    const int32_t plain = krnOpen(scratch.file("f").c_str(), kReadWriteFlags, KRN_MODE_WRITABLE);
    ASSERT_GE(buffered, 0);
    ASSERT_GE(plain, 0);
    const struct {
        int32_t offset, origin, expected;
    } seeks[] = {
        {INT32_MAX - 4, KRN_SEEK_SET, INT32_MAX - 4},
        {10, KRN_SEEK_CUR, -1}, // taken all the same
        {0, KRN_SEEK_CUR, -1},
        {-10, KRN_SEEK_CUR, INT32_MAX - 4},
        {-INT32_MAX, KRN_SEEK_CUR, -1}, // before the start: refused
        {0, KRN_SEEK_CUR, INT32_MAX - 4},
    };
    for (const auto &seek : seeks) {
        SCOPED_TRACE(seek.offset);
        EXPECT_EQ(krnSeek(plain, seek.offset, seek.origin), seek.expected);
        EXPECT_EQ(krnSeek(buffered, seek.offset, seek.origin), seek.expected);
    }
    krnClose(buffered);
    krnClose(plain);
}

// A FIFO would block the open until a writer came (and reads after it); a
// device or a directory has no file to read. None opens for reading, and the
// open returns at once; a link to a regular file opens as the file.
TEST_F(ReadAhead, OnlyRegularFilesOpenForReading) {
    scratch.write("regular", {1, 2, 3});
    ASSERT_EQ(::mkfifo(scratch.file("fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(scratch.file("dir"));
    std::filesystem::create_symlink(scratch.file("regular"), scratch.file("to-regular"));
    std::filesystem::create_symlink(scratch.file("fifo"), scratch.file("to-fifo"));
    const bool device = ::mknod(scratch.file("device").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;

    const struct {
        const char *name;
        int error;
    } refused[] = {{"fifo", EINVAL}, {"to-fifo", EINVAL}, {"dir", EISDIR}, {"device", EINVAL}};
    for (const auto &entry : refused) {
        if (std::string(entry.name) == "device" && !device) continue;
        SCOPED_TRACE(entry.name);
        errno = 0;
        EXPECT_LT(krnOpen(scratch.file(entry.name).c_str(), kReadFlags, KRN_MODE_READABLE), 0);
        EXPECT_EQ(errno, entry.error);
    }
    const int32_t file = krnOpen(scratch.file("to-regular").c_str(), kReadFlags, KRN_MODE_READABLE);
    ASSERT_GE(file, 0);
    EXPECT_EQ(::fcntl(file, F_GETFL) & O_NONBLOCK, 0) << "reads of the file may wait for it";
    uint8_t bytes[4] = {};
    EXPECT_EQ(krnRead(file, bytes, 4), 3);
    krnClose(file);
    if (!device) GTEST_SKIP() << "no device node can be made here (mknod needs privilege)";
}

} // namespace
