// The kernel layer's services over Win32 file calls, as the filter relies on
// them: open flags in the C runtime's numbering they come from, handles that
// are Win32 handles, reads that wait for the full count.
//
// windows.h comes before the project's headers, which take back the name
// STATUS_NO_MEMORY from it.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "scratch_directory.hpp"
#include "wpg_kernel.h"

#include <gtest/gtest.h>
#include <optional>
#include <thread>

namespace {

constexpr int32_t kLoaderFlags = KRN_OPEN_BINARY;
constexpr int32_t kSaverFlags =
    KRN_OPEN_BINARY | KRN_OPEN_TRUNCATE | KRN_OPEN_CREATE | KRN_OPEN_READ_WRITE;

// One open: on a file holding {1, 2, 3} or on no file, then a write of "x"
// at the start, then the file's bytes (none: there is no file).
struct OpenCase {
    const char *name;
    int32_t flags, mode;
    bool fileExists;
    bool opens;
    bool writeTaken;
    std::optional<std::vector<uint8_t>> after;
    bool readOnlyFile = false;
};

void PrintTo(const OpenCase &c, std::ostream *out) {
    *out << c.name;
}

const std::vector<uint8_t> kOld = {1, 2, 3};
const std::vector<uint8_t> kOverwritten = {'x', 2, 3};
const std::vector<uint8_t> kTruncated = {'x'};

const OpenCase kOpenCases[] = {
    {"loader_flags", kLoaderFlags, KRN_MODE_READABLE, true, true, false, kOld},
    {"loader_flags_missing_file", kLoaderFlags, KRN_MODE_READABLE, false, false, false, {}},
    {"saver_flags_new_file", kSaverFlags, KRN_MODE_WRITABLE, false, true, true, kTruncated},
    {"saver_flags_truncate", kSaverFlags, KRN_MODE_WRITABLE, true, true, true, kTruncated},
    {"read_write_keeps_the_rest", KRN_OPEN_BINARY | KRN_OPEN_READ_WRITE, KRN_MODE_WRITABLE, true,
     true, true, kOverwritten},
    // Bits the filter never passes change nothing: write-only, append,
    // exclusive and text mode in the C runtime's numbering, and a high bit.
    {"write_only_bit_ignored", kLoaderFlags | 0x0001, KRN_MODE_READABLE, true, true, false, kOld},
    {"append_bit_ignored", KRN_OPEN_BINARY | KRN_OPEN_READ_WRITE | 0x0008, KRN_MODE_WRITABLE, true,
     true, true, kOverwritten},
    {"exclusive_bit_ignored", kSaverFlags | 0x0400, KRN_MODE_WRITABLE, true, true, true,
     kTruncated},
    {"text_bit_ignored", 0x4000 | KRN_OPEN_READ_WRITE, KRN_MODE_WRITABLE, true, true, true,
     kOverwritten},
    {"high_bit_ignored", kLoaderFlags | 0x10000, KRN_MODE_READABLE, true, true, false, kOld},
    // Truncation goes with write access: an open for reading never changes
    // the file, whatever else its flags say.
    {"truncate_without_write", KRN_OPEN_TRUNCATE, KRN_MODE_WRITABLE, true, true, false, kOld},
    {"truncate_create_without_write", KRN_OPEN_BINARY | KRN_OPEN_TRUNCATE | KRN_OPEN_CREATE,
     KRN_MODE_WRITABLE, true, true, false, kOld},
    {"create_without_write", KRN_OPEN_BINARY | KRN_OPEN_CREATE, KRN_MODE_WRITABLE, false, true,
     false, std::vector<uint8_t>{}},
    // The mode applies to a file the open creates: without the writable bit
    // the new file is read-only, though this handle may write it.
    {"created_read_only", kSaverFlags, KRN_MODE_READABLE, false, true, true, kTruncated, true},
};

class Win32Open : public ::testing::TestWithParam<OpenCase> {
protected:
    void TearDown() override {
        // A read-only file would keep the scratch directory from going.
        SetFileAttributesA(scratch.file("a").c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    ScratchDirectory scratch;
};

TEST_P(Win32Open, FlagsAndModesMeanWhatTheFilterAsks) {
    const OpenCase &c = GetParam();
    const std::string path = scratch.file("a");
    if (c.fileExists) scratch.write("a", kOld);
    const int32_t file = krnOpen(path.c_str(), c.flags, c.mode);
    ASSERT_EQ(file >= 0, c.opens) << file;
    if (file >= 0) {
        EXPECT_EQ(krnWrite(file, "x", 1) == 1, c.writeTaken);
        EXPECT_EQ(krnClose(file), 1);
    }
    ASSERT_EQ(std::filesystem::exists(path), c.after.has_value());
    if (!c.after) return;
    EXPECT_EQ(scratch.read("a"), *c.after);
    const DWORD attributes = GetFileAttributesA(path.c_str());
    EXPECT_EQ((attributes & FILE_ATTRIBUTE_READONLY) != 0, c.readOnlyFile);
}

INSTANTIATE_TEST_SUITE_P(Cases, Win32Open, ::testing::ValuesIn(kOpenCases),
                         [](const auto &param) { return std::string(param.param.name); });

class Win32Services : public ::testing::Test {
protected:
    ScratchDirectory scratch;
};

// The saver writes, seeks back over what it wrote and fills in a length; the
// header scan asks for the current position.
TEST_F(Win32Services, SeekWriteAndReadWorkOnOneHandle) {
    const int32_t file = krnOpen(scratch.file("a").c_str(), kSaverFlags, KRN_MODE_WRITABLE);
    ASSERT_GE(file, 0);
    EXPECT_EQ(krnWrite(file, "abcdef", 6), 6);
    EXPECT_EQ(krnSeek(file, 0, KRN_SEEK_CUR), 6);
    EXPECT_EQ(krnSeek(file, 2, KRN_SEEK_SET), 2);
    EXPECT_EQ(krnWrite(file, "XY", 2), 2);
    EXPECT_EQ(krnSeek(file, -3, KRN_SEEK_CUR), 1);
    char bytes[16] = {};
    EXPECT_EQ(krnRead(file, bytes, 16), 5) << "a short count only at the end";
    EXPECT_STREQ(bytes, "bXYef");
    EXPECT_EQ(krnRead(file, bytes, 16), 0);
    EXPECT_EQ(krnSeek(file, -1, KRN_SEEK_SET), -1) << "before the start";
    EXPECT_EQ(krnSeek(file, 0, KRN_SEEK_CUR), 6) << "a failed seek does not move";
    EXPECT_EQ(krnClose(file), 1);
    EXPECT_EQ(scratch.read("a"), (std::vector<uint8_t>{'a', 'b', 'X', 'Y', 'e', 'f'}));
    EXPECT_EQ(krnRead(file, bytes, 1), -1) << "a closed handle";
    EXPECT_EQ(krnWrite(file, bytes, 1), 0) << "a closed handle";
}

// A name is a path and nothing else: no expansion of %VARIABLES%, $ or ~, and
// wildcards name no file.
TEST_F(Win32Services, NamesAreTakenLiterally) {
    for (const std::string name : {"%TEMP%", "$HOME", "~", "a b;c"}) {
        SCOPED_TRACE(name);
        const int32_t file = krnOpen(scratch.file(name).c_str(), kSaverFlags, KRN_MODE_WRITABLE);
        ASSERT_GE(file, 0);
        krnClose(file);
        EXPECT_TRUE(std::filesystem::exists(scratch.file(name)));
    }
    scratch.write("match", {1});
    EXPECT_LT(krnOpen(scratch.file("ma*").c_str(), kLoaderFlags, KRN_MODE_READABLE), 0);
    EXPECT_LT(krnOpen(scratch.file("m?tch").c_str(), kLoaderFlags, KRN_MODE_READABLE), 0);
    EXPECT_LT(krnOpen(nullptr, kLoaderFlags, KRN_MODE_READABLE), 0);
}

// The loader's open takes disk files only: a device or a named pipe would
// block it or never end.
TEST_F(Win32Services, OpenForReadingRefusesWhatIsNotADiskFile) {
    scratch.write("file", {1, 2, 3});
    const int32_t file = krnOpen(scratch.file("file").c_str(), kLoaderFlags, KRN_MODE_READABLE);
    ASSERT_GE(file, 0);
    EXPECT_EQ(krnClose(file), 1);
    for (const char *device : {"NUL", "CONIN$"}) {
        SCOPED_TRACE(device);
        EXPECT_LT(krnOpen(device, kLoaderFlags, KRN_MODE_READABLE), 0);
    }
    const HANDLE pipe = CreateNamedPipeA("\\\\.\\pipe\\wpg-kernel-test", PIPE_ACCESS_DUPLEX,
                                         PIPE_TYPE_BYTE, 1, 64, 64, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    EXPECT_LT(krnOpen("\\\\.\\pipe\\wpg-kernel-test", kLoaderFlags, KRN_MODE_READABLE), 0);
    CloseHandle(pipe);
}

// A pipe delivers what its writer puts in, in pieces; krnRead waits for the
// full count, and a pipe whose writer has gone is at its end.
TEST_F(Win32Services, ReadReturnsTheFullCountFromAPipeFedInPieces) {
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
    std::thread writer([writeEnd] {
        for (uint8_t piece = 0; piece < 10; ++piece) {
            const uint8_t bytes[7] = {piece, piece, piece, piece, piece, piece, piece};
            DWORD written = 0;
            EXPECT_TRUE(WriteFile(writeEnd, bytes, sizeof bytes, &written, nullptr));
            Sleep(1);
        }
        CloseHandle(writeEnd);
    });
    const auto file = static_cast<int32_t>(reinterpret_cast<intptr_t>(readEnd));
    uint8_t buffer[64] = {};
    EXPECT_EQ(krnRead(file, buffer, 50), 50);
    EXPECT_EQ(buffer[49], 7);
    EXPECT_EQ(krnRead(file, buffer, 50), 20) << "the rest, then the end";
    EXPECT_EQ(krnRead(file, buffer, 50), 0);
    writer.join();
    EXPECT_EQ(krnClose(file), 1);
}

} // namespace
