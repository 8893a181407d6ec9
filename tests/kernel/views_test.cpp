// Views: files assembled from ranges of real files and of memory. The oracle
// for every read is the test's own concatenation of the ranges' bytes, and
// for every result a plain file of those same bytes, driven through the same
// calls side by side.
#include "scratch_directory.hpp"
#include "wpg_kernel.h"
#include "wpg_views.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace {

// The read-ahead buffer's size, whose edges the reads cross.
constexpr uint32_t kBuffer = 16 * 1024;

std::vector<uint8_t> pattern(size_t size, unsigned seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>((i * 131 + i / 251 + seed * 7) & 0xFF);
    return bytes;
}

int32_t openForReading(const std::string &path) {
    return krnOpen(path.c_str(), KRN_OPEN_BINARY, KRN_MODE_READABLE);
}

// One range of a layout: `size` bytes from `offset` of the memory block or of
// the file (the test's two sources of bytes), or of the file by its path.
struct Piece {
    int32_t kind;
    uint64_t offset;
    uint64_t size;
};

struct Layout {
    const char *name;
    std::vector<Piece> pieces;
};

class Views : public ::testing::Test {
protected:
    void SetUp() override { scratch.write("source", fileBytes); }

    // Registers `pieces` and returns the name; `expected` gets their bytes.
    const char *registerView(const std::vector<Piece> &pieces, std::vector<uint8_t> &expected) {
        const int32_t file = openForReading(scratch.file("source"));
        EXPECT_GE(file, 0);
        const std::string path = scratch.file("source");
        std::vector<KrnViewRange> ranges;
        expected.clear();
        for (const Piece &piece : pieces) {
            KrnViewRange range{piece.kind, nullptr, -1, nullptr, piece.offset, piece.size};
            const std::vector<uint8_t> &from = piece.kind == KRN_VIEW_MEMORY ? memory : fileBytes;
            if (piece.kind == KRN_VIEW_MEMORY) range.Memory = memory.data();
            if (piece.kind == KRN_VIEW_FILE) range.Handle = file;
            if (piece.kind == KRN_VIEW_PATH) range.Path = path.c_str();
            ranges.push_back(range);
            expected.insert(expected.end(), from.begin() + static_cast<ptrdiff_t>(piece.offset),
                            from.begin() + static_cast<ptrdiff_t>(piece.offset + piece.size));
        }
        const char *name = krnRegisterView(ranges.data(), static_cast<uint32_t>(ranges.size()));
        // The view keeps its own duplicate: the caller's handle may go at once.
        krnClose(file);
        EXPECT_NE(name, nullptr);
        return name;
    }

    // A plain file of `bytes`, the view's twin.
    int32_t openTwin(const std::vector<uint8_t> &bytes) {
        scratch.write("twin", bytes);
        const int32_t twin = openForReading(scratch.file("twin"));
        EXPECT_GE(twin, 0);
        return twin;
    }

    ScratchDirectory scratch;
    std::vector<uint8_t> memory = pattern(3 * kBuffer + 77, 1);
    std::vector<uint8_t> fileBytes = pattern(4 * kBuffer + 5, 2);
};

const Layout kLayouts[] = {
    {"memory alone", {{KRN_VIEW_MEMORY, 0, 3 * kBuffer + 77}}},
    {"file alone", {{KRN_VIEW_FILE, 0, 4 * kBuffer + 5}}},
    {"a made header, then part of a file", {{KRN_VIEW_MEMORY, 5, 16}, {KRN_VIEW_FILE, 339, 10660}}},
    {"ranges meeting at the buffer's edge",
     {{KRN_VIEW_FILE, 3, kBuffer - 1}, {KRN_VIEW_MEMORY, 0, 1}, {KRN_VIEW_PATH, 100, kBuffer + 2}}},
    {"many small ranges",
     {{KRN_VIEW_MEMORY, 0, 1},
      {KRN_VIEW_FILE, 7, 2},
      {KRN_VIEW_MEMORY, 9, 0},
      {KRN_VIEW_PATH, 1, 3},
      {KRN_VIEW_FILE, 4 * kBuffer, 5},
      {KRN_VIEW_MEMORY, 3 * kBuffer, 77}}},
    {"nothing at all", {}},
};

// Every read and seek the filter makes, and more, on the view and on a file
// of the same bytes: the results agree, and the bytes are the ranges'.
TEST_F(Views, ReadAndSeekExactlyAsAFileOfTheirBytes) {
    for (const Layout &layout : kLayouts) {
        SCOPED_TRACE(layout.name);
        std::vector<uint8_t> expected;
        const char *name = registerView(layout.pieces, expected);
        const int32_t view = krnOpen(name, KRN_OPEN_BINARY, KRN_MODE_READABLE);
        ASSERT_GE(view, 0);
        const int32_t twin = openTwin(expected);
        const auto size = static_cast<int32_t>(expected.size());

        // Reads in pieces that start and end on both sides of every edge.
        const uint32_t pieces[] = {1, 2, 16, kBuffer - 1, 2, kBuffer, 1, 3 * kBuffer, 5, 700};
        for (size_t k = 0, at = 0; at <= expected.size() + 1; ++k) {
            const uint32_t count = pieces[k % std::size(pieces)];
            std::vector<uint8_t> got(count), want(count);
            const int32_t fromView = krnRead(view, got.data(), count);
            ASSERT_EQ(fromView, krnRead(twin, want.data(), count)) << "at " << at;
            ASSERT_GE(fromView, 0);
            ASSERT_TRUE(std::equal(got.begin(), got.begin() + fromView,
                                   expected.begin() + static_cast<ptrdiff_t>(at)))
                << "at " << at;
            at += static_cast<size_t>(fromView);
            if (fromView == 0) break;
        }

        // Seeks to every range boundary and around it, the start, the end,
        // past it, before the start, and the ends of the 32-bit positions.
        std::vector<int32_t> targets = {0,        1,
                                        size - 1, size,
                                        size + 1, size + static_cast<int32_t>(kBuffer),
                                        -1,       INT32_MAX - 1,
                                        INT32_MAX};
        int32_t boundary = 0;
        for (const Piece &piece : layout.pieces) {
            boundary += static_cast<int32_t>(piece.size);
            targets.insert(targets.end(), {boundary - 1, boundary, boundary + 1});
        }
        for (const int32_t target : targets) {
            SCOPED_TRACE(target);
            ASSERT_EQ(krnSeek(view, target, KRN_SEEK_SET), krnSeek(twin, target, KRN_SEEK_SET));
            ASSERT_EQ(krnSeek(view, 0, KRN_SEEK_CUR), krnSeek(twin, 0, KRN_SEEK_CUR));
            uint8_t got[3] = {}, want[3] = {};
            ASSERT_EQ(krnRead(view, got, 3), krnRead(twin, want, 3));
            ASSERT_EQ(std::memcmp(got, want, 3), 0);
            ASSERT_EQ(krnSeek(view, -2, KRN_SEEK_CUR), krnSeek(twin, -2, KRN_SEEK_CUR));
            ASSERT_EQ(krnSeek(view, INT32_MAX, KRN_SEEK_CUR),
                      krnSeek(twin, INT32_MAX, KRN_SEEK_CUR));
        }
        krnClose(twin);
        krnClose(view);
        EXPECT_EQ(krnUnregisterView(name), 1);
    }
}

TEST_F(Views, OpenOnlyForReading) {
    std::vector<uint8_t> expected;
    const char *name = registerView({{KRN_VIEW_MEMORY, 0, 64}}, expected);
    // The saver's flags, and each of the bits that would change a file.
    for (const int32_t flags : {0x8302, +KRN_OPEN_READ_WRITE, +KRN_OPEN_CREATE, +KRN_OPEN_TRUNCATE})
        EXPECT_LT(krnOpen(name, flags, KRN_MODE_WRITABLE), 0) << flags;
    const int32_t view = krnOpen(name, KRN_OPEN_BINARY, KRN_MODE_READABLE);
    ASSERT_GE(view, 0);
    const uint8_t bytes[8] = {};
    EXPECT_LE(krnWrite(view, bytes, sizeof bytes), 0);
    uint8_t got[64];
    EXPECT_EQ(krnRead(view, got, sizeof got), 64);
    EXPECT_TRUE(std::equal(got, got + 64, memory.begin()));
    krnClose(view);
    krnUnregisterView(name);
}

// A view is its name's address: the same text elsewhere is a path, and that
// path (the empty string) names no file.
TEST_F(Views, OnlyTheNameHandedOutOpensTheView) {
    std::vector<uint8_t> expected;
    const char *name = registerView({{KRN_VIEW_MEMORY, 0, 64}}, expected);
    const std::string copy(name, name + 32);
    EXPECT_STREQ(name, "");
    EXPECT_LT(krnOpen(copy.c_str(), KRN_OPEN_BINARY, KRN_MODE_READABLE), 0);
    EXPECT_LT(krnOpen("", KRN_OPEN_BINARY, KRN_MODE_READABLE), 0);
    krnUnregisterView(name);
}

TEST_F(Views, OpenManyTimesEachWithItsOwnPosition) {
    std::vector<uint8_t> expected;
    const char *name =
        registerView({{KRN_VIEW_MEMORY, 0, 100}, {KRN_VIEW_FILE, 0, 2 * kBuffer}}, expected);
    int32_t handles[4];
    for (int32_t &handle : handles) {
        handle = krnOpen(name, KRN_OPEN_BINARY, KRN_MODE_READABLE);
        ASSERT_GE(handle, 0);
    }
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 4; ++i) {
            const auto count = static_cast<uint32_t>(1 + i * 997);
            const int32_t at = krnSeek(handles[i], 0, KRN_SEEK_CUR);
            std::vector<uint8_t> got(count);
            ASSERT_EQ(krnRead(handles[i], got.data(), count), static_cast<int32_t>(count));
            ASSERT_TRUE(std::equal(got.begin(), got.end(), expected.begin() + at));
        }
    }
    for (const int32_t handle : handles)
        EXPECT_EQ(krnClose(handle), 1);
    krnUnregisterView(name);
}

// Once unregistered, the name opens nothing, and an open handle never reads
// the ranges again: only what its buffer already held.
TEST_F(Views, UnregisteringEndsTheView) {
    std::vector<uint8_t> expected;
    const char *name = registerView({{KRN_VIEW_FILE, 0, 3 * kBuffer}}, expected);
    const int32_t view = krnOpen(name, KRN_OPEN_BINARY, KRN_MODE_READABLE);
    ASSERT_GE(view, 0);
    uint8_t byte = 0;
    ASSERT_EQ(krnRead(view, &byte, 1), 1);
    EXPECT_EQ(krnUnregisterView(name), 1);
    EXPECT_EQ(krnUnregisterView(name), -1);
    EXPECT_LT(krnOpen(name, KRN_OPEN_BINARY, KRN_MODE_READABLE), 0);
    EXPECT_EQ(krnSeek(view, 2 * kBuffer, KRN_SEEK_SET), static_cast<int32_t>(2 * kBuffer));
    EXPECT_EQ(krnRead(view, &byte, 1), -1);
    EXPECT_EQ(krnClose(view), 1);
}

TEST_F(Views, RangesThatCannotBeReadAreRefused) {
    std::filesystem::create_directory(scratch.file("folder"));
    const int32_t file = openForReading(scratch.file("source"));
    ASSERT_GE(file, 0);
    const std::string missing = scratch.file("missing"), folder = scratch.file("folder");
    const uint64_t fileSize = fileBytes.size();
    const KrnViewRange refused[] = {
        {0, memory.data(), -1, nullptr, 0, 1},
        {KRN_VIEW_MEMORY, nullptr, -1, nullptr, 0, 1},
        {KRN_VIEW_MEMORY, memory.data(), -1, nullptr, UINT64_MAX, 2},
        {KRN_VIEW_FILE, nullptr, file, nullptr, fileSize, 1},
        {KRN_VIEW_FILE, nullptr, file, nullptr, 1, fileSize},
        {KRN_VIEW_FILE, nullptr, file, nullptr, UINT64_MAX, 1},
        {KRN_VIEW_FILE, nullptr, -1, nullptr, 0, 1},
        {KRN_VIEW_PATH, nullptr, -1, nullptr, 0, 1},
        {KRN_VIEW_PATH, nullptr, -1, missing.c_str(), 0, 1},
        {KRN_VIEW_PATH, nullptr, -1, folder.c_str(), 0, 0},
    };
    for (const KrnViewRange &range : refused) {
        const KrnViewRange ranges[2] = {{KRN_VIEW_MEMORY, memory.data(), -1, nullptr, 0, 4}, range};
        EXPECT_EQ(krnRegisterView(ranges, 2), nullptr)
            << "kind " << range.Kind << ", offset " << range.Offset;
    }
    EXPECT_EQ(krnRegisterView(nullptr, 1), nullptr);
    // A file range that ends at the end of its file is whole.
    const KrnViewRange whole = {KRN_VIEW_FILE, nullptr, file, nullptr, 1, fileSize - 1};
    const char *name = krnRegisterView(&whole, 1);
    EXPECT_NE(name, nullptr);
    krnUnregisterView(name);
    krnClose(file);
}

#if !defined(_WIN32)
// Only regular files, as krnOpen opens for reading: a FIFO would block.
TEST_F(Views, PathsThatAreNotRegularFilesAreRefused) {
    const std::string fifo = scratch.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const KrnViewRange range = {KRN_VIEW_PATH, nullptr, -1, fifo.c_str(), 0, 0};
    EXPECT_EQ(krnRegisterView(&range, 1), nullptr);
    // Nor is another view's handle a file to take a range of.
    const KrnViewRange bytes = {KRN_VIEW_MEMORY, memory.data(), -1, nullptr, 0, 8};
    const char *name = krnRegisterView(&bytes, 1);
    const int32_t view = krnOpen(name, KRN_OPEN_BINARY, KRN_MODE_READABLE);
    ASSERT_GE(view, 0);
    const KrnViewRange ofView = {KRN_VIEW_FILE, nullptr, view, nullptr, 0, 1};
    EXPECT_EQ(krnRegisterView(&ofView, 1), nullptr);
    krnClose(view);
    krnUnregisterView(name);
}
#endif

// Threads register, open, read, close and unregister views of their own and
// one shared view, all at once; every read gives its view's bytes.
TEST_F(Views, ManyThreadsAtOnce) {
    std::vector<uint8_t> shared;
    const char *sharedName =
        registerView({{KRN_VIEW_MEMORY, 0, 1000}, {KRN_VIEW_FILE, 10, 3 * kBuffer}}, shared);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            const std::vector<uint8_t> own = pattern(kBuffer + 100 * t, 10 + t);
            for (int round = 0; round < 40; ++round) {
                const KrnViewRange range = {KRN_VIEW_MEMORY, own.data(), -1,
                                            nullptr,         0,          own.size()};
                const char *name = krnRegisterView(&range, 1);
                for (const auto &[viewName, bytes] :
                     {std::pair{name, &own},
                      std::pair{sharedName, static_cast<const std::vector<uint8_t> *>(&shared)}}) {
                    const int32_t handle = krnOpen(viewName, KRN_OPEN_BINARY, KRN_MODE_READABLE);
                    std::vector<uint8_t> got(bytes->size() + 1);
                    const auto count = static_cast<uint32_t>(got.size());
                    if (handle < 0 ||
                        krnRead(handle, got.data(), count) != static_cast<int32_t>(bytes->size()) ||
                        !std::equal(bytes->begin(), bytes->end(), got.begin()))
                        ++failures;
                    krnClose(handle);
                }
                if (krnUnregisterView(name) != 1) ++failures;
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    krnUnregisterView(sharedName);
}

// Unregistering while other threads read through open handles: each read
// gives the view's bytes or fails, never other bytes, and once
// krnUnregisterView has returned the memory is the caller's again (the test
// overwrites it, and no read may see that).
TEST_F(Views, UnregisteringWhileOthersReadIsClean) {
    for (int round = 0; round < 20; ++round) {
        std::vector<uint8_t> bytes = pattern(8 * kBuffer, static_cast<unsigned>(round));
        const std::vector<uint8_t> original = bytes;
        const KrnViewRange range = {KRN_VIEW_MEMORY, bytes.data(), -1, nullptr, 0, bytes.size()};
        const char *name = krnRegisterView(&range, 1);
        ASSERT_NE(name, nullptr);
        std::atomic<int> wrong{0};
        std::vector<std::thread> readers;
        for (int t = 0; t < 4; ++t) {
            const int32_t handle = krnOpen(name, KRN_OPEN_BINARY, KRN_MODE_READABLE);
            ASSERT_GE(handle, 0);
            readers.emplace_back([&, handle, t] {
                std::vector<uint8_t> got(kBuffer + 3);
                for (int k = 0; k < 64; ++k) {
                    const int32_t at =
                        static_cast<int32_t>((k * 7919 + t * 104729) % (7 * kBuffer));
                    krnSeek(handle, at, KRN_SEEK_SET);
                    const int32_t n =
                        krnRead(handle, got.data(), static_cast<uint32_t>(got.size()));
                    if (n > 0 && !std::equal(got.begin(), got.begin() + n, original.begin() + at))
                        ++wrong;
                }
                krnClose(handle);
            });
        }
        std::this_thread::yield();
        EXPECT_EQ(krnUnregisterView(name), 1);
        std::fill(bytes.begin(), bytes.end(), 0xEE);
        for (std::thread &reader : readers)
            reader.join();
        EXPECT_EQ(wrong.load(), 0) << "round " << round;
    }
}

} // namespace
