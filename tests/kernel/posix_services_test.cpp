// The kernel layer's services over POSIX, as the filter relies on them.
#include "scratch_directory.hpp"
#include "wpg_kernel.h"
#include "wpg_kernel_host.h"

#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

class PosixServices : public ::testing::Test {
protected:
    ScratchDirectory scratch;
};

constexpr int32_t kLoaderFlags = KRN_OPEN_BINARY;
constexpr int32_t kSaverFlags =
    KRN_OPEN_BINARY | KRN_OPEN_TRUNCATE | KRN_OPEN_CREATE | KRN_OPEN_READ_WRITE;

TEST_F(PosixServices, LoaderFlagsOpenAnExistingFileForReadingOnly) {
    scratch.write("a", {1, 2, 3});
    const int32_t file = krnOpen(scratch.file("a").c_str(), kLoaderFlags, KRN_MODE_READABLE);
    ASSERT_GE(file, 0);
    uint8_t bytes[3] = {};
    EXPECT_EQ(krnRead(file, bytes, 3), 3);
    EXPECT_EQ(bytes[2], 3);
    EXPECT_LE(krnWrite(file, bytes, 3), 0) << "a file opened for reading took a write";
    krnClose(file);
    EXPECT_EQ(scratch.read("a"), (std::vector<uint8_t>{1, 2, 3}));

    EXPECT_LT(krnOpen(scratch.file("missing").c_str(), kLoaderFlags, KRN_MODE_READABLE), 0);
    EXPECT_FALSE(std::filesystem::exists(scratch.file("missing")));
}

TEST_F(PosixServices, SaverFlagsCreateOrTruncateAWritableFile) {
    const int32_t created = krnOpen(scratch.file("new").c_str(), kSaverFlags, KRN_MODE_WRITABLE);
    ASSERT_GE(created, 0);
    EXPECT_EQ(krnWrite(created, "abcdef", 6), 6);
    // Read and write: the saver seeks back over what it wrote.
    EXPECT_EQ(krnSeek(created, 2, KRN_SEEK_SET), 2);
    EXPECT_EQ(krnWrite(created, "XY", 2), 2);
    krnClose(created);
    EXPECT_EQ(scratch.read("new"), (std::vector<uint8_t>{'a', 'b', 'X', 'Y', 'e', 'f'}));
    struct stat status {};
    ASSERT_EQ(::stat(scratch.file("new").c_str(), &status), 0);
    EXPECT_NE(status.st_mode & S_IWUSR, 0u);

    scratch.write("old", std::vector<uint8_t>(100, 7));
    const int32_t truncated = krnOpen(scratch.file("old").c_str(), kSaverFlags, KRN_MODE_WRITABLE);
    ASSERT_GE(truncated, 0);
    EXPECT_EQ(krnWrite(truncated, "z", 1), 1);
    krnClose(truncated);
    EXPECT_EQ(scratch.read("old"), (std::vector<uint8_t>{'z'}));
}

// Bits the filter never passes (text mode, append, exclusive, write-only in
// other kernels' numbering) change nothing: the name is opened as the
// known bits say, and never anything else.
TEST_F(PosixServices, FlagsOutsideTheFilterUseAreIgnored) {
    scratch.write("a", {1, 2, 3});
    for (const int32_t stray : {0x0001, 0x0008, 0x0400, 0x4000, 0x10000}) {
        SCOPED_TRACE(stray);
        const int32_t file =
            krnOpen(scratch.file("a").c_str(), kLoaderFlags | stray, KRN_MODE_READABLE);
        ASSERT_GE(file, 0);
        EXPECT_LE(krnWrite(file, "x", 1), 0);
        krnClose(file);
    }
    const int32_t file = krnOpen(scratch.file("a").c_str(),
                                 KRN_OPEN_BINARY | KRN_OPEN_READ_WRITE | 0x0008, KRN_MODE_WRITABLE);
    ASSERT_GE(file, 0);
    EXPECT_EQ(krnWrite(file, "x", 1), 1);
    krnClose(file);
    EXPECT_EQ(scratch.read("a"), (std::vector<uint8_t>{'x', 2, 3})) << "0x0008 appended";
}

// Truncation goes with write access: an open for reading, whatever else its
// flags say, leaves the file's bytes alone (open(2) leaves O_TRUNC on a
// read-only descriptor unspecified, and Linux cuts the file).
TEST_F(PosixServices, ReadOnlyOpenNeverTruncates) {
    scratch.write("a", {1, 2, 3});
    for (const int32_t flags : {int32_t{KRN_OPEN_TRUNCATE}, KRN_OPEN_BINARY | KRN_OPEN_TRUNCATE,
                                KRN_OPEN_BINARY | KRN_OPEN_TRUNCATE | KRN_OPEN_CREATE}) {
        SCOPED_TRACE(flags);
        const int32_t file = krnOpen(scratch.file("a").c_str(), flags, KRN_MODE_WRITABLE);
        ASSERT_GE(file, 0);
        uint8_t bytes[3] = {};
        EXPECT_EQ(krnRead(file, bytes, 3), 3);
        EXPECT_LE(krnWrite(file, "x", 1), 0);
        krnClose(file);
        EXPECT_EQ(scratch.read("a"), (std::vector<uint8_t>{1, 2, 3}));
    }
}

// A name is a path and nothing else: no shell, no expansion of ~ or $.
TEST_F(PosixServices, NamesAreTakenLiterally) {
    for (const std::string name : {"|touch pwned", "$HOME", "~", "a b;c"}) {
        SCOPED_TRACE(name);
        const std::string path = scratch.file(name);
        const int32_t file = krnOpen(path.c_str(), kSaverFlags, KRN_MODE_WRITABLE);
        ASSERT_GE(file, 0);
        krnClose(file);
        EXPECT_TRUE(std::filesystem::exists(path));
    }
    EXPECT_FALSE(std::filesystem::exists(scratch.file("pwned")));
    EXPECT_LT(krnOpen(nullptr, kLoaderFlags, KRN_MODE_READABLE), 0);
}

// A pipe delivers what its writer puts in, in pieces; krnRead waits for the
// full count, so a short count means the end of the data.
TEST_F(PosixServices, ReadReturnsTheFullCountFromAPipeFedInPieces) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    std::thread writer([&] {
        for (uint8_t piece = 0; piece < 10; ++piece) {
            const uint8_t bytes[7] = {piece, piece, piece, piece, piece, piece, piece};
            EXPECT_EQ(::write(ends[1], bytes, sizeof bytes), 7);
        }
        ::close(ends[1]);
    });
    uint8_t buffer[64] = {};
    EXPECT_EQ(krnRead(ends[0], buffer, 50), 50);
    EXPECT_EQ(buffer[49], 7);
    EXPECT_EQ(krnRead(ends[0], buffer, 50), 20) << "the rest, then the end";
    EXPECT_EQ(krnRead(ends[0], buffer, 50), 0);
    writer.join();
    ::close(ends[0]);
}

TEST_F(PosixServices, SeekReportsPositionsAndReadStopsAtTheEnd) {
    scratch.write("a", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    const int32_t file = krnOpen(scratch.file("a").c_str(), kLoaderFlags, KRN_MODE_READABLE);
    ASSERT_GE(file, 0);
    EXPECT_EQ(krnSeek(file, 4, KRN_SEEK_SET), 4);
    EXPECT_EQ(krnSeek(file, 3, KRN_SEEK_CUR), 7);
    EXPECT_EQ(krnSeek(file, 0, KRN_SEEK_CUR), 7);
    uint8_t bytes[16] = {};
    EXPECT_EQ(krnRead(file, bytes, 16), 3);
    EXPECT_EQ(bytes[0], 7);
    EXPECT_EQ(krnSeek(file, -1, KRN_SEEK_SET), -1);
    krnClose(file);
    EXPECT_EQ(krnRead(file, bytes, 1), -1) << "a closed handle";
}

} // namespace
