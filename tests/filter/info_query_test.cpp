// The information query through fltInfo, and the header scan beneath it.
#include "header_scan.hpp"
#include "info_request.hpp"
#include "kernel_test.hpp"
#include "wpg_builder.hpp"
#include "wpg_filter.h"

#include <algorithm>
#include <cstring>
#include <gmock/gmock.h>

using namespace wpgtest;
using ::testing::ElementsAre;

namespace {

constexpr uint8_t kUntouched = 0xCD;

class InfoQuery : public KernelTest {
protected:
    // Runs fltInfo on `bytes` with the handle first moved to `position`; the
    // faults count the services from fltInfo's own first call on.
    int32_t describe(const Bytes &bytes, int32_t position = 0, const fake::Faults &faults = {}) {
        kernel().putFile("in.wpg", bytes);
        const int32_t handle = kernel().openForHost("in.wpg");
        kernel().seek(handle, position, 0);
        kernel().clearJournal();
        kernel().setFaults(faults);
        std::memset(&info, kUntouched, sizeof info);
        const int32_t status = describeHandle(handle, info);
        kernel().closeForHost(handle);
        return status;
    }
    bool untouched() const {
        const auto *bytes = reinterpret_cast<const uint8_t *>(&info);
        for (size_t i = 0; i < sizeof info; ++i) {
            if (bytes[i] != kUntouched) return false;
        }
        return true;
    }
    ImageInfo info;
};

Bytes simpleFile(uint16_t width, uint16_t height, uint16_t bpp, uint16_t xres = 300,
                 uint16_t yres = 150) {
    return WpgBuilder()
        .header()
        .start(width, height)
        .bitmap(width, height, bpp, {}, xres, yres)
        .end()
        .bytes();
}

TEST_F(InfoQuery, DescribesTheFirstBitmapRecord) {
    ASSERT_EQ(describe(simpleFile(100, 50, 1)), STATUS_OK);
    EXPECT_EQ(info.Format, FORMAT_WPG);
    EXPECT_EQ(info.Width, 100);
    EXPECT_EQ(info.Height, 50);
    EXPECT_EQ(info.BitsPerPixel, 1);
    EXPECT_EQ(info.ImageBytes, 800u); // rows of 13 bytes rounded up to 16
    EXPECT_EQ(info.XResolution, 300u);
    EXPECT_EQ(info.YResolution, 150u);
    EXPECT_EQ(std::memcmp(info.Compression, "Run Length", 11), 0);
    // Exactly the text and its terminating zero: the rest stays the host's.
    for (size_t i = 11; i < sizeof info.Compression; ++i) {
        EXPECT_EQ(static_cast<uint8_t>(info.Compression[i]), kUntouched) << "byte " << 40 + i;
    }
    const auto *raw = reinterpret_cast<const uint8_t *>(&info);
    for (size_t i : {4u, 8u, 12u, 16u, 19u, 32u, 35u})
        EXPECT_EQ(raw[i], kUntouched) << i;
}

struct ImageBytesCase {
    uint16_t width, height, bpp;
    uint32_t expected;
};

class ImageBytes : public KernelTestWithParam<ImageBytesCase> {};

TEST_P(ImageBytes, RoundsEveryRowUpToFourBytes) {
    const ImageBytesCase c = GetParam();
    kernel().putFile("in.wpg", simpleFile(c.width, c.height, c.bpp));
    const int32_t handle = kernel().openForHost("in.wpg");
    ImageInfo info{};
    ASSERT_EQ(describeHandle(handle, info), STATUS_OK);
    kernel().closeForHost(handle);
    EXPECT_EQ(info.ImageBytes, c.expected);
    EXPECT_EQ(info.BitsPerPixel, c.bpp);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ImageBytes,
    ::testing::Values(ImageBytesCase{100, 50, 1, 800}, ImageBytesCase{3, 1, 8, 4},
                      ImageBytesCase{3, 7, 8, 28}, ImageBytesCase{0, 9, 8, 0},
                      ImageBytesCase{5, 2, 4, 8}, ImageBytesCase{10, 2, 24, 64},
                      // Rows of 262140 bytes times 65535 wrap in 32 bits: the low bits stay.
                      ImageBytesCase{65535, 65535, 32, 4294443012u},
                      ImageBytesCase{65535, 3, 65535, ((65535u * 65535u + 31u) >> 3 & ~3u) * 3u}));

TEST_F(InfoQuery, ReportsAnyStoredDepthAndZeroExtendsResolutions) {
    ASSERT_EQ(describe(simpleFile(7, 7, 24, 0xFFFF, 0x8000)), STATUS_OK);
    EXPECT_EQ(info.BitsPerPixel, 24);
    EXPECT_EQ(info.XResolution, 65535u);
    EXPECT_EQ(info.YResolution, 32768u);
}

TEST_F(InfoQuery, SeeksToTheStartWhereverTheHandleStands) {
    const Bytes file = simpleFile(9, 4, 4);
    for (int32_t position : {0, 5, 16, static_cast<int32_t>(file.size())}) {
        ASSERT_EQ(describe(file, position), STATUS_OK) << position;
        EXPECT_EQ(info.Width, 9);
        const fake::Call first = kernel().journal().front();
        EXPECT_EQ(first.service, fake::Service::Seek);
        EXPECT_EQ(first.args[1], 0);
        EXPECT_EQ(first.args[2], 0);
    }
}

TEST_F(InfoQuery, LeavesTheFileAtTheFirstCodedByte) {
    kernel().putFile("in.wpg", simpleFile(9, 4, 4));
    const int32_t handle = kernel().openForHost("in.wpg");
    ImageInfo target{};
    ASSERT_EQ(describeHandle(handle, target), STATUS_OK);
    // 16 header, 8 start record, then type, long length (5) and ten field bytes.
    EXPECT_EQ(kernel().position(handle), 16 + 8 + 1 + 5 + 10);
    kernel().closeForHost(handle);
}

TEST_F(InfoQuery, ReadsTheSecondBitmapFormTenBytesIn) {
    const Bytes file = WpgBuilder().header().bitmap2(320, 240, 4, {0x01, 0x02}, 75, 72).bytes();
    ASSERT_EQ(describe(file), STATUS_OK);
    EXPECT_EQ(info.Width, 320);
    EXPECT_EQ(info.Height, 240);
    EXPECT_EQ(info.BitsPerPixel, 4);
    EXPECT_EQ(info.XResolution, 75u);
    EXPECT_EQ(info.YResolution, 72u);
}

TEST_F(InfoQuery, PassesOverOtherRecordsInEveryLengthForm) {
    const Bytes filler(300, 0x0B); // bitmap type bytes inside data must not be taken for records
    const Bytes file = WpgBuilder()
                           .header()
                           .record(0x0F, {1, 0, 4, 0, 4, 0}, LengthForm::Short)
                           .record(0x01, filler, LengthForm::Word)
                           .record(0x02, filler, LengthForm::Long)
                           .record(0x0E, Bytes(40000, 0x10), LengthForm::Long)
                           .record(0x1B, {}, LengthForm::Short)
                           .bitmap(4, 4, 8, {})
                           .bytes();
    ASSERT_EQ(describe(file), STATUS_OK);
    EXPECT_EQ(info.Width, 4);
}

// A skip that the kernel cannot make would leave the fields to be read from
// the bytes the skip should have passed over.
TEST_F(InfoQuery, FailsWhereASkipOverBytesFails) {
    const Bytes overRecord = simpleFile(7, 3, 8);
    const Bytes overPreamble = WpgBuilder().header().bitmap2(7, 3, 8, {}).end().bytes();
    for (const Bytes &file : {overRecord, overPreamble}) {
        ASSERT_EQ(describe(file), STATUS_OK);
        ASSERT_EQ(info.Width, 7);
        // The seek to the start, the length field's position, then the skip.
        EXPECT_EQ(describe(file, 0, {.failSeekAt = 3}), STATUS_BAD_FORMAT);
        EXPECT_TRUE(untouched());
    }
}

TEST_F(InfoQuery, AcceptsAnyHeaderBytesButMagicAndMajorVersion) {
    Bytes file = simpleFile(2, 2, 8);
    for (size_t i : {4u, 5u, 6u, 7u, 8u, 9u, 11u, 12u, 13u, 14u, 15u})
        file[i] = 0x77;
    ASSERT_EQ(describe(file), STATUS_OK); // records are read from 16 whatever byte 4 says
    EXPECT_EQ(info.Width, 2);
}

struct BadFile {
    const char *what;
    Bytes bytes;
};

class BadInfo : public KernelTestWithParam<BadFile> {};

Bytes withByte(Bytes bytes, size_t at, uint8_t value) {
    bytes[at] = value;
    return bytes;
}

TEST_P(BadInfo, IsRejectedAndLeavesTheInfoUntouched) {
    kernel().putFile("in.wpg", GetParam().bytes);
    const int32_t handle = kernel().openForHost("in.wpg");
    ImageInfo info;
    std::memset(&info, kUntouched, sizeof info);
    ImageInfo before = info;
    EXPECT_EQ(describeHandle(handle, info), STATUS_BAD_FORMAT);
    EXPECT_EQ(std::memcmp(&info, &before, sizeof info), 0);
    kernel().closeForHost(handle);
}

const Bytes kGood = simpleFile(8, 8, 8);

INSTANTIATE_TEST_SUITE_P(
    Cases, BadInfo,
    ::testing::Values(
        BadFile{"empty", {}}, BadFile{"short header", Bytes(kGood.begin(), kGood.begin() + 15)},
        BadFile{"wrong magic", withByte(kGood, 1, 'X')},
        BadFile{"wrong first byte", withByte(kGood, 0, 0xFE)},
        BadFile{"major version 2", withByte(kGood, 10, 2)},
        BadFile{"major version 0", withByte(kGood, 10, 0)},
        BadFile{"header only", WpgBuilder().header().bytes()},
        BadFile{"end record first", WpgBuilder().header().end().bitmap(1, 1, 8, {1, 1}).bytes()},
        BadFile{"end before bitmap", WpgBuilder().header().start(1, 1).end().bytes()},
        BadFile{"no bitmap record",
                WpgBuilder().header().start(1, 1).colormap(0, {{1, 2, 3}}).bytes()},
        BadFile{"length past the end, short",
                WpgBuilder().header().recordWithLength(0x01, 200, LengthForm::Short, {1}).bytes()},
        BadFile{"length past the end, word",
                WpgBuilder().header().recordWithLength(0x01, 30000, LengthForm::Word, {1}).bytes()},
        BadFile{
            "length past the end, long",
            WpgBuilder().header().recordWithLength(0x01, 0x7FFFFFFF, LengthForm::Long, {}).bytes()},
        BadFile{"length field cut, word", WpgBuilder().header().raw({0x01, 0xFF, 0x05}).bytes()},
        BadFile{"length field cut, long",
                WpgBuilder().header().raw({0x01, 0xFF, 0x00, 0x80, 0x01}).bytes()},
        BadFile{"bitmap fields cut",
                WpgBuilder().header().raw({0x0B, 0x20, 8, 0, 8, 0, 8, 0, 96}).bytes()},
        BadFile{"second-form bitmap cut in its preamble",
                WpgBuilder().header().raw({0x14, 0x20, 1, 2, 3, 4, 5}).bytes()}),
    [](const auto &test) {
        std::string name = test.param.what;
        for (char &c : name)
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

// The scan itself: colormap gathering and what it writes.
class HeaderScan : public KernelTest {
protected:
    int32_t scan(const Bytes &bytes, int32_t gather = 1) {
        kernel().putFile("in.wpg", bytes);
        const int32_t handle = kernel().openForHost("in.wpg");
        std::memset(&result, 0xEE, sizeof result);
        const int32_t status = wpg::wpgScanHeader(handle, &result, gather);
        kernel().closeForHost(handle);
        return status;
    }
    std::vector<uint8_t> entry(int i) const {
        return {result.colormap[i][0], result.colormap[i][1], result.colormap[i][2]};
    }
    wpg::ScanResult result;
};

TEST_F(HeaderScan, ReportsAShortHeaderAsAReadFailure) {
    EXPECT_EQ(scan(Bytes(kGood.begin(), kGood.begin() + 10)), STATUS_READ_FAILED);
    EXPECT_EQ(scan(withByte(kGood, 10, 3)), STATUS_BAD_FORMAT);
}

TEST_F(HeaderScan, GathersColormapsInFileOrder) {
    const Bytes file = WpgBuilder()
                           .header()
                           .colormap(1, {{10, 11, 12}, {20, 21, 22}, {30, 31, 32}})
                           .colormap(2, {{40, 41, 42}}) // overlaps the first
                           .bitmap(1, 1, 8, {})
                           .bytes();
    ASSERT_EQ(scan(file), STATUS_OK);
    EXPECT_EQ(result.colorCount, 4);
    EXPECT_THAT(entry(1), ElementsAre(10, 11, 12));
    EXPECT_THAT(entry(2), ElementsAre(40, 41, 42));
    EXPECT_THAT(entry(3), ElementsAre(30, 31, 32));
    EXPECT_THAT(entry(0), ElementsAre(0xEE, 0xEE, 0xEE)); // no record gives it
}

TEST_F(HeaderScan, StopsGatheringAtIndex255) {
    std::vector<Rgb> ten;
    for (uint8_t i = 0; i < 10; ++i)
        ten.push_back({i, i, i});
    ASSERT_EQ(scan(WpgBuilder().header().colormap(250, ten).bitmap(1, 1, 8, {}).bytes()),
              STATUS_OK);
    EXPECT_EQ(result.colorCount, 256);
    EXPECT_THAT(entry(250), ElementsAre(0, 0, 0));
    EXPECT_THAT(entry(255), ElementsAre(5, 5, 5));
}

TEST_F(HeaderScan, CountsAnEmptyRecordUpToItsStart) {
    ASSERT_EQ(scan(WpgBuilder().header().colormap(5, {}).bitmap(1, 1, 8, {}).bytes()), STATUS_OK);
    EXPECT_EQ(result.colorCount, 5);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(result.colormap[i][0], 0xEE) << i;
}

TEST_F(HeaderScan, PassesOverColormapsWhenNotGathering) {
    ASSERT_EQ(scan(WpgBuilder().header().colormap(0, {{1, 2, 3}}).bitmap(1, 1, 8, {}).bytes(), 0),
              STATUS_OK);
    EXPECT_EQ(result.colorCount, 0);
    EXPECT_THAT(entry(0), ElementsAre(0xEE, 0xEE, 0xEE));
}

TEST_F(HeaderScan, FollowsTheLengthOfAColormapShorterThanItsEntries) {
    // The record says 4 bytes but its count asks for two entries: they are read
    // past the record's data, then the scan goes back to where the length says
    // the next record is, which here is the bitmap record inside those bytes.
    Bytes file = WpgBuilder().header().raw({0x0E, 0x04, 0x00, 0x00, 0x02, 0x00}).bytes();
    const Bytes bitmap = WpgBuilder().bitmap(3, 2, 4, {}, 1, 2, LengthForm::Short).bytes();
    file.insert(file.end(), bitmap.begin(), bitmap.end());
    ASSERT_EQ(scan(file), STATUS_OK);
    EXPECT_EQ(result.colorCount, 2);
    EXPECT_THAT(entry(0), ElementsAre(0x0B, 0x0A, 0x03));
    EXPECT_EQ(result.width, 3u);
    EXPECT_EQ(result.bitsPerPixel, 4u);
}

TEST_F(HeaderScan, FailsOnAColormapCutInsideItsEntries) {
    Bytes file = WpgBuilder().header().colormap(0, {{1, 2, 3}, {4, 5, 6}}).bytes();
    file.resize(file.size() - 2);
    EXPECT_EQ(scan(file), STATUS_BAD_FORMAT);
    EXPECT_EQ(scan(WpgBuilder().header().raw({0x0E, 0x07, 0x00}).bytes()), STATUS_BAD_FORMAT);
}

// The entries a colormap claims are read in one piece: the piece stops at
// index 255 and may run past the record's own length, and what it stores is
// the file's bytes in index order from the first entry on.
TEST_F(HeaderScan, ReadsTheEntriesAColormapClaimsWhereverTheyEnd) {
    struct Case {
        const char *what;
        uint16_t start, count;
        uint32_t length; // the record's length field
        int32_t colorCount;
        int firstEntry, entries; // the entries read from the file
    };
    const Case cases[] = {
        {"start past 255, nothing read", 300, 5, 4, 256, 0, 0},
        {"start and count at their largest", 65535, 65535, 4, 256, 0, 0},
        {"entries cut at index 255", 254, 5, 4 + 6, 256, 254, 2},
        {"256 claimed in a record of length 4", 0, 256, 4, 256, 0, 256},
        {"one entry claimed past the record", 7, 1, 4, 8, 7, 1},
    };
    const Bytes rows(1000, 0x42); // enough bytes after the record for every claim
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Bytes entryBytes;
        for (int k = 0; k < c.entries && c.length > 4; ++k)
            entryBytes.insert(entryBytes.end(), {uint8_t(k), uint8_t(k + 1), uint8_t(k + 2)});
        Bytes data = {uint8_t(c.start & 0xFF), uint8_t(c.start >> 8), uint8_t(c.count & 0xFF),
                      uint8_t(c.count >> 8)};
        data.insert(data.end(), entryBytes.begin(), entryBytes.end());
        Bytes file =
            WpgBuilder().header().recordWithLength(0x0E, c.length, LengthForm::Short, data).bytes();
        const size_t entriesAt = file.size() - entryBytes.size();
        const Bytes bitmap = WpgBuilder().bitmap(3, 2, 8, rows).bytes();
        file.insert(file.end(), bitmap.begin(), bitmap.end());

        ASSERT_EQ(scan(file), STATUS_OK);
        EXPECT_EQ(result.colorCount, c.colorCount);
        EXPECT_EQ(result.width, 3u) << "the next record is where the length says";
        for (int i = 0; i < 256; ++i) {
            const bool read = i >= c.firstEntry && i < c.firstEntry + c.entries;
            const size_t at = entriesAt + 3 * size_t(i - c.firstEntry);
            const std::vector<uint8_t> expected =
                read ? std::vector<uint8_t>{file[at], file[at + 1], file[at + 2]}
                     : std::vector<uint8_t>{0xEE, 0xEE, 0xEE};
            ASSERT_EQ(entry(i), expected) << "entry " << i;
        }
    }
}

// The scan learns where each record's length field is from krnSeek; a kernel
// that cannot say (past 2^31 - 1 bytes, or failing) ends the scan, where
// taking -1 for the position would walk the file again from the start.
TEST_F(HeaderScan, EndsWhenThePositionOfALengthFieldIsUnknown) {
    const Bytes file =
        WpgBuilder().header().record(0x01, {}).record(0x01, {}).bitmap(2, 2, 8, {}).bytes();
    ASSERT_EQ(scan(file), STATUS_OK);
    for (const int seek : {1, 3, 5}) { // krnSeek(file, 0, KRN_SEEK_CUR) of each record
        SCOPED_TRACE(seek);
        fake::Faults faults;
        faults.failSeekAt = seek;
        kernel().setFaults(faults);
        EXPECT_EQ(scan(file), STATUS_BAD_FORMAT);
    }
}

// Every seek the scan makes, failing, ends it: the positions it learns and the
// skips past a record or a second-form bitmap's preamble alike.
TEST_F(HeaderScan, EndsWhereverASeekFails) {
    const Bytes file = WpgBuilder()
                           .header()
                           .start(2, 2)
                           .colormap(0, {{1, 2, 3}})
                           .bitmap2(2, 2, 8, {0x02, 5, 5, 0x02, 6, 6})
                           .bytes();
    ASSERT_EQ(scan(file), STATUS_OK);
    const std::vector<fake::Service> services = kernel().journalServices();
    ASSERT_EQ(std::count(services.begin(), services.end(), fake::Service::Seek), 6);
    for (int seek = 1; seek <= 6; ++seek) {
        SCOPED_TRACE(seek);
        kernel().setFaults({.failSeekAt = seek});
        EXPECT_EQ(scan(file), STATUS_BAD_FORMAT);
    }
}

TEST_F(HeaderScan, ReadsInSmallPiecesAndNeverTouchesTheRows) {
    const Bytes rows(5000, 0x42);
    const std::vector<Rgb> four = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
    ASSERT_EQ(scan(WpgBuilder().header().colormap(0, four).bitmap(1, 1, 8, rows).bytes()),
              STATUS_OK);
    int entryPieces = 0;
    for (const fake::Call &call : kernel().journal()) {
        if (call.service != fake::Service::Read) continue;
        // The file header whole, the colormap's entries in one piece, and
        // otherwise a byte or a word at a time.
        if (call.args[1] == 12) {
            ++entryPieces;
            continue;
        }
        EXPECT_TRUE(call.args[1] <= 2 || call.args[1] == 16) << call.text();
    }
    EXPECT_EQ(entryPieces, 1);
    EXPECT_THAT(entry(3), ElementsAre(10, 11, 12));
}

} // namespace
