// Real WPG files made by other programs: every valid WPG1 bitmap loads, with
// the pixels another reader decoded, whatever the read buffer's size; the
// files that are not WPG1 bitmaps are refused.
#include "codec/row_decoder.hpp"
#include "kernel_test.hpp"
#include "load_harness.hpp"
#include "miff_reference.hpp"
#include "wpg_builder.hpp"
#include "wpg_filter.h"

#include <gmock/gmock.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

using namespace wpgtest;
using ::testing::ElementsAre;

namespace {

const std::string kSamples = WPG_SAMPLES_DIR;

bool readSample(const std::string &name, Bytes &bytes) {
    std::ifstream in(kSamples + "/" + name, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

#define SAMPLE_OR_SKIP(name, bytes)                                                                \
    do {                                                                                           \
        if (!readSample(name, bytes)) GTEST_SKIP() << "sample " << (name) << " not found";         \
    } while (0)

// One row of the samples' MANIFEST.tsv.
struct ManifestRow {
    std::string file, version, category;
    int width = 0, height = 0, bpp = 0;
};

std::vector<ManifestRow> readManifest() {
    std::ifstream in(kSamples + "/MANIFEST.tsv");
    std::vector<ManifestRow> rows;
    std::string line;
    std::getline(in, line); // the column names
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::stringstream fields(line);
        for (std::string cell; std::getline(fields, cell, '\t');)
            cells.push_back(cell);
        if (cells.size() < 12) continue;
        const auto number = [](const std::string &text) {
            return text.empty() || text == "-" ? 0 : std::stoi(text);
        };
        rows.push_back(
            {cells[0], cells[5], cells[11], number(cells[7]), number(cells[8]), number(cells[9])});
    }
    return rows;
}

// A record of a WPG stream: where its data lies.
struct Record {
    uint8_t type;
    size_t data;
    size_t length;
};

// Walks the records of a stream from `offset` to its end record.
std::vector<Record> walkRecords(const Bytes &bytes, size_t offset) {
    std::vector<Record> records;
    while (offset + 2 <= bytes.size()) {
        const uint8_t type = bytes[offset];
        size_t at = offset + 1;
        size_t length = bytes[at++];
        if (length == 0xFF) {
            const size_t word = bytes[at] | bytes[at + 1] << 8;
            at += 2;
            length = word;
            if (word & 0x8000) {
                length = (word & 0x7FFF) << 16 | bytes[at] | bytes[at + 1] << 8;
                at += 2;
            }
        }
        records.push_back({type, at, length});
        if (type == REC_END) break;
        offset = at + length;
    }
    return records;
}

class Samples : public KernelTest {};

TEST_F(Samples, EveryValidWpg1BitmapLoads) {
    const std::vector<ManifestRow> manifest = readManifest();
    if (manifest.empty()) GTEST_SKIP() << "no MANIFEST.tsv in " << kSamples;
    int loaded = 0;
    for (const ManifestRow &row : manifest) {
        if (row.version != "1" || row.category != "bitmap") continue;
        if (row.bpp != 1 && row.bpp != 4 && row.bpp != 8) continue;
        Bytes file;
        ASSERT_TRUE(readSample(row.file, file)) << row.file;
        kernel().reset();
        const LoadOutcome out = loadFile(file);
        EXPECT_EQ(out.status, STATUS_OK) << row.file;
        EXPECT_EQ(out.descriptor.Width, row.width) << row.file;
        EXPECT_EQ(out.descriptor.Height, row.height) << row.file;
        EXPECT_EQ(out.descriptor.BitsPerPixel, row.bpp) << row.file;
        EXPECT_EQ(out.rows.size(), static_cast<size_t>(row.height)) << row.file;
        EXPECT_EQ(kernel().leakReport(), "") << row.file;
        ++loaded;
    }
    EXPECT_GT(loaded, 0) << "the manifest lists no WPG1 bitmap";
}

TEST_F(Samples, FilesThatAreNotWpg1BitmapsAreRefused) {
    for (const char *name : {"graphicsmagick/input2_4.wpg", "graphicsmagick/input2_8.wpg",
                             "imagemagick/input.wpg", "exiftool/WPG.wpg"}) {
        Bytes file;
        SAMPLE_OR_SKIP(name, file);
        kernel().reset();
        EXPECT_EQ(loadFile(file).status, STATUS_BAD_FORMAT) << name;
    }
}

struct ReferenceCase {
    const char *sample;
    const char *reference;
    int width, height, bpp;
};

void PrintTo(const ReferenceCase &c, std::ostream *os) {
    *os << c.sample;
}

class SamplePixels : public KernelTestWithParam<ReferenceCase> {};

// The first bitmap of each file, loaded through every read-buffer size, gives
// the same rows, and they are the pixels the other reader decoded.
TEST_P(SamplePixels, MatchTheOtherReaderAtEveryReadBufferSize) {
    const ReferenceCase &c = GetParam();
    Bytes file, miff;
    SAMPLE_OR_SKIP(c.sample, file);
    SAMPLE_OR_SKIP(c.reference, miff);
    const std::vector<ReferenceImage> reference = readReference(miff);
    ASSERT_FALSE(reference.empty());
    ASSERT_EQ(reference[0].columns, c.width);
    ASSERT_EQ(reference[0].rows, c.height);

    std::vector<Bytes> firstRows;
    for (uint32_t size : {1u, 2u, 3u, 7u, 1u << 20}) {
        kernel().reset();
        LoadOptions options;
        options.readBufferSize = size;
        const LoadOutcome out = loadFile(file, options);
        ASSERT_EQ(out.status, STATUS_OK) << size;
        ASSERT_EQ(out.rows.size(), static_cast<size_t>(c.height)) << size;
        if (firstRows.empty()) {
            firstRows = out.rowBytes();
            EXPECT_EQ(unpack(firstRows, c.width, c.bpp), reference[0].indices);
        } else {
            EXPECT_EQ(out.rowBytes(), firstRows) << size;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    GraphicsMagick, SamplePixels,
    ::testing::Values(ReferenceCase{"graphicsmagick/input1_4.wpg",
                                    "graphicsmagick/reference/input1_4_wpg.miff", 31, 32, 4},
                      ReferenceCase{"graphicsmagick/input1_8_1.wpg",
                                    "graphicsmagick/reference/input1_8_1_wpg.miff", 32, 32, 1}));

// The file's second bitmap (31 x 32 at 8 bits) is never loaded by fltLoad,
// but its codes show how writers count a repeat-row code: 0x00 0x04 at the
// start of row 26 stands for rows 26 to 29, and the last code, 0x9F 0x00, is
// row 31 of zeros. Read so, every byte of the record is used.
TEST(SampleCodes, RepeatRowCountIsTheNumberOfRowsItProduces) {
    Bytes file;
    SAMPLE_OR_SKIP("graphicsmagick/input1_8_1.wpg", file);
    std::vector<Record> bitmaps;
    for (const Record &record : walkRecords(file, 16)) {
        if (record.type == REC_BITMAP2) bitmaps.push_back(record);
    }
    ASSERT_EQ(bitmaps.size(), 2u);
    const Record &second = bitmaps[1];
    const uint8_t *fields = file.data() + second.data + 10; // past the ten skipped bytes
    ASSERT_EQ(fields[0] | fields[1] << 8, 31);
    ASSERT_EQ(fields[2] | fields[3] << 8, 32);
    ASSERT_EQ(fields[4] | fields[5] << 8, 8);

    const uint8_t *coded = fields + 10;
    const size_t codedSize = second.length - 20;
    wpg::CodedInput input = wpg::plainInput(coded, codedSize);
    Bytes buffer(31 + 16, 0);
    wpg::RowDecoder decoder;
    decoder.row = buffer.data();
    decoder.rowLength = 31;
    decoder.capacity = static_cast<uint32_t>(buffer.size());
    std::vector<Bytes> rows;
    for (int i = 0; i < 32; ++i) {
        ASSERT_EQ(wpg::decodeRow(decoder, input), wpg::RowStatus::Complete) << "row " << i;
        rows.emplace_back(buffer.begin(), buffer.begin() + 31);
    }
    EXPECT_EQ(input.next, coded + codedSize) << "every coded byte is used";
    EXPECT_EQ(decoder.repeatRows, 0u);
    for (int i = 26; i <= 29; ++i)
        EXPECT_EQ(rows[static_cast<size_t>(i)], rows[25]) << "row " << i;
    EXPECT_NE(rows[30], rows[25]);
    EXPECT_EQ(rows[31], Bytes(31, 0));

    Bytes miff;
    if (!readSample("graphicsmagick/reference/input1_8_1_wpg.miff", miff)) return;
    const std::vector<ReferenceImage> reference = readReference(miff);
    ASSERT_EQ(reference.size(), 2u);
    EXPECT_EQ(unpack(rows, 31, 8), reference[1].indices);
}

// The word-processor document embeds a WPG1 record stream without the file
// header; given one, the stream loads as a file.
TEST_F(Samples, EmbeddedStreamLoadsBehindAFileHeader) {
    Bytes document;
    SAMPLE_OR_SKIP("wp2latex-deb/images5.wp", document);
    ASSERT_GE(document.size(), 10999u);
    const Bytes stream(document.begin() + 339, document.begin() + 10999);
    const Bytes file = WpgBuilder().header().raw(stream).bytes();
    const LoadOutcome out = loadFile(file);
    ASSERT_EQ(out.status, STATUS_OK);
    EXPECT_EQ(out.descriptor.Width, 320);
    EXPECT_EQ(out.descriptor.Height, 240);
    EXPECT_EQ(out.descriptor.BitsPerPixel, 4);
    EXPECT_EQ(out.descriptor.ColorCount, 16);
    EXPECT_EQ(out.rows.size(), 240u);
}

} // namespace
