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
