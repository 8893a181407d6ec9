// An extracted picture decodes exactly as it does in place: the memory API's
// extract, loaded again, against the load of the picture in the file it came
// from, on files whose coded rows and colormap entries run past their records
// (built byte by byte), on every file of the fuzz corpora and on the samples.
#include "wp_document_builder.hpp"
#include "wpg_builder.hpp"
#include "wpg_filter.h"
#include "wpg_memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

using wpgtest::Bytes;
using wpgtest::LengthForm;
using wpgtest::WpgBuilder;

struct Closer {
    void operator()(WpgmFile *file) const { wpgmClose(file); }
};
using FilePtr = std::unique_ptr<WpgmFile, Closer>;

FilePtr open(const Bytes &bytes) {
    WpgmFile *file = nullptr;
    wpgmOpen(bytes.data(), bytes.size(), &file, nullptr);
    return FilePtr(file);
}

// What a load gives: its status, the image's fields and every pixel.
struct Loaded {
    int32_t status = 0;
    WpgmImage image{};
    Bytes pixels;

    friend bool operator==(const Loaded &a, const Loaded &b) {
        if (a.status != b.status) return false;
        if (a.status != WPGM_OK) return true;
        return a.pixels == b.pixels && a.image.width == b.image.width &&
               a.image.height == b.image.height && a.image.bitsPerPixel == b.image.bitsPerPixel &&
               a.image.colorCount == b.image.colorCount &&
               std::memcmp(a.image.colors, b.image.colors, sizeof a.image.colors) == 0 &&
               a.image.xResolution == b.image.xResolution &&
               a.image.yResolution == b.image.yResolution;
    }
};

// Pictures past this many pixels are left out: the sweep is about bytes, and
// the corpora make a few that claim 65535 x 65535.
constexpr size_t kMaxPixels = size_t{1} << 24;

Loaded load(WpgmFile *file, int32_t index) {
    Loaded loaded;
    WpgmPicture picture{};
    wpgmPicture(file, index, &picture, nullptr);
    const size_t pixels = size_t(picture.width) * size_t(picture.height);
    loaded.pixels.resize(pixels == 0 ? 1 : pixels);
    loaded.status = wpgmLoad(file, index, WPGM_ROWS_UNPACKED, loaded.pixels.data(),
                             size_t(picture.width), loaded.pixels.size(), &loaded.image, nullptr);
    return loaded;
}

bool tooLarge(WpgmFile *file, int32_t index) {
    WpgmPicture picture{};
    wpgmPicture(file, index, &picture, nullptr);
    return size_t(picture.width) * size_t(picture.height) > kMaxPixels;
}

// Extracts every picture of `bytes` and checks it against the picture in
// place; returns how many were extracted.
int checkEveryPicture(const Bytes &bytes, const std::string &name) {
    const FilePtr file = open(bytes);
    if (!file) return 0;
    int extracted = 0;
    for (int32_t index = 1; index <= wpgmPictureCount(file.get()); ++index) {
        if (tooLarge(file.get(), index)) continue;
        const Loaded inPlace = load(file.get(), index);
        uint8_t *block = nullptr;
        size_t size = 0;
        WpgmError error{};
        const int32_t status = wpgmExtract(file.get(), index, &block, &size, &error);
        if (status != WPGM_OK) {
            // Only a picture that does not load has no file of its own, and
            // a WPG2 file's, which is no WPG1 record stream (wpgmSave makes
            // one of its pixels).
            const bool wpg2 = bytes.size() > 10 && bytes[10] == 2;
            if (!(wpg2 && status == WPGM_UNSUPPORTED)) {
                EXPECT_NE(inPlace.status, WPGM_OK)
                    << name << " picture " << index << ": " << error.reason;
            }
            continue;
        }
        const Bytes alone(block, block + size);
        wpgmFree(block);
        const FilePtr reopened = open(alone);
        if (!reopened) {
            // A depth the loader refuses: the file of it is refused as a whole.
            EXPECT_NE(inPlace.status, WPGM_OK) << name << " picture " << index;
            continue;
        }
        EXPECT_TRUE(load(reopened.get(), 1) == inPlace)
            << name << " picture " << index << " decodes otherwise when extracted";
        ++extracted;
    }
    return extracted;
}

Bytes readFile(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

int checkFolder(const std::filesystem::path &folder) {
    int extracted = 0;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            extracted += checkEveryPicture(readFile(entry.path()), entry.path().string());
    return extracted;
}

// The rows of a 4 x 2 bitmap at 8 bits: one literal code a row.
Bytes twoRows() {
    return wpgtest::literalRows({{1, 2, 3, 4}, {5, 6, 7, 8}});
}

struct OverreadCase {
    const char *name;
    Bytes file;
};

// A bitmap record whose length leaves out its last row's codes: the load
// reads them from the bytes after the record.
Bytes rowsPastTheRecord() {
    Bytes data = wpgtest::bitmapFields(4, 2, 8, 96, 96);
    const Bytes rows = twoRows();
    data.insert(data.end(), rows.begin(), rows.end());
    return WpgBuilder()
        .header()
        .start(4, 2)
        .recordWithLength(REC_BITMAP, uint32_t(data.size() - 5), LengthForm::Long, data)
        .end()
        .bytes();
}

// The same with the rows running into a second bitmap, whose own load is
// whole: the first one's file must keep the bytes it reads there.
Bytes rowsIntoTheNextBitmap() {
    Bytes data = wpgtest::bitmapFields(4, 2, 8, 96, 96);
    const Bytes rows = twoRows();
    data.insert(data.end(), rows.begin(), rows.begin() + 5);
    Bytes after = rows;
    after.erase(after.begin(), after.begin() + 5);
    return WpgBuilder()
        .header()
        .start(4, 2)
        .recordWithLength(REC_BITMAP, uint32_t(data.size()), LengthForm::Long, data)
        .raw(after)
        .bitmap(4, 2, 8, wpgtest::literalRows({{9, 9, 9, 9}, {8, 8, 8, 8}}))
        .end()
        .bytes();
}

// A colormap record shorter than its entries: the scan reads the rest from
// the bitmap record after it and past that record's end.
Bytes coloursPastTheBitmap() {
    Bytes entries = {0, 0, 0x20, 0}; // start 0, 32 entries
    for (int i = 0; i < 4; ++i)
        entries.insert(entries.end(), {uint8_t(i), uint8_t(2 * i), uint8_t(3 * i)});
    WpgBuilder builder;
    builder.header().start(4, 2).recordWithLength(REC_COLORMAP, uint32_t(entries.size()),
                                                  LengthForm::Short, entries);
    builder.bitmap(4, 2, 8, twoRows(), 96, 96, LengthForm::Short);
    builder.record(0x01, Bytes(120, 0x33)); // vector bytes the entries take
    return builder.end().bytes();
}

Bytes inADocument(const Bytes &file) {
    return wpgtest::WpDocumentBuilder().stream(Bytes(file.begin() + 16, file.end())).build().bytes;
}

class ExtractionOfOverreads : public ::testing::TestWithParam<OverreadCase> {};

TEST_P(ExtractionOfOverreads, DecodesAsInPlace) {
    const Bytes &file = GetParam().file;
    const FilePtr opened = open(file);
    ASSERT_TRUE(opened);
    ASSERT_EQ(load(opened.get(), 1).status, WPGM_OK) << "the fixture must decode in place";
    EXPECT_EQ(checkEveryPicture(file, GetParam().name), wpgmPictureCount(opened.get()));
}

INSTANTIATE_TEST_SUITE_P(
    Files, ExtractionOfOverreads,
    ::testing::Values(
        OverreadCase{"RowsPastTheRecord", rowsPastTheRecord()},
        OverreadCase{"RowsIntoTheNextBitmap", rowsIntoTheNextBitmap()},
        OverreadCase{"ColoursPastTheBitmap", coloursPastTheBitmap()},
        OverreadCase{"RowsPastTheRecordInADocument", inADocument(rowsPastTheRecord())},
        OverreadCase{"ColoursPastTheBitmapInADocument", inADocument(coloursPastTheBitmap())}),
    [](const auto &param) { return std::string(param.param.name); });

TEST(Extraction, APictureThatDoesNotDecodeSaysWhyItHasNoFile) {
    Bytes data = wpgtest::bitmapFields(4, 2, 8, 96, 96);
    const Bytes rows = twoRows();
    data.insert(data.end(), rows.begin(), rows.begin() + 7);
    const Bytes file =
        WpgBuilder().header().raw({REC_BITMAP, uint8_t(data.size())}).raw(data).bytes();
    const FilePtr opened = open(file);
    ASSERT_TRUE(opened);
    uint8_t *block = nullptr;
    size_t size = 0;
    WpgmError error{};
    EXPECT_EQ(wpgmExtract(opened.get(), 1, &block, &size, &error), WPGM_DAMAGED);
    EXPECT_EQ(block, nullptr);
    EXPECT_NE(std::string(error.reason).find("coded rows end early"), std::string::npos)
        << error.reason;
}

TEST(Extraction, EveryPictureOfTheFuzzCorporaDecodesAsInPlace) {
    EXPECT_GT(checkFolder(WPG_FUZZ_CORPUS_DIR), 0);
}

TEST(Extraction, EveryPictureOfTheSamplesDecodesAsInPlace) {
    if (!std::filesystem::is_directory(WPG_SAMPLES_DIR))
        GTEST_SKIP() << "no samples at " << WPG_SAMPLES_DIR;
    EXPECT_GT(checkFolder(WPG_SAMPLES_DIR), 0);
}

} // namespace
