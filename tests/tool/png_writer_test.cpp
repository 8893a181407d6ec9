// The PNG writer on its own, for every kind of PNG it makes (the tool
// decodes to palette and greyscale; drawings are written in colour): libpng
// reads each back with its rows exactly as written, its palette and its
// pixel size, at every level and on several threads alike.
#include "png/png_writer.hpp"
#include "scratch_directory.hpp"

#include <gtest/gtest.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <random>
#include <vector>

namespace {

using wpgtool::PngColorType;
using wpgtool::PngImageFormat;
using Rows = std::vector<std::vector<uint8_t>>;

// The colour type starts at -1 because 0 is libpng's greyscale: a field never filled in can't pass
// for a real one.
struct Read {
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = -1;
    std::vector<png_color> palette;
    png_uint_32 xPerMetre = 0, yPerMetre = 0;
    Rows rows; // packed, as stored
};

// libpng jumps out on an error: only this function calls setjmp, and what
// it runs keeps its objects outside it.
template <typename Calls>
bool guarded(png_structp png, const Calls &calls) {
    // setjmp returns 0 when first called and non-zero when libpng jumps back here, so one failed
    // call abandons the rest of the lambda. The results belong to the caller's frame and keep
    // their values across the jump; destructors of objects still alive inside the lambda would be
    // skipped.
    if (setjmp(png_jmpbuf(png))) return false;
    calls();
    return true;
}

// libpng's reader, no transforms: rows as the file holds them.
Read readBack(const std::string &path) {
    Read read;
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) throw std::runtime_error("cannot open " + path);
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    const bool readOk = guarded(png, [&] {
        png_init_io(png, file);
        png_read_info(png, info);
        read.width = png_get_image_width(png, info);
        read.height = png_get_image_height(png, info);
        read.bitDepth = png_get_bit_depth(png, info);
        read.colorType = png_get_color_type(png, info);
        png_colorp colours = nullptr;
        int count = 0;
        // Returns 0 for a PNG without PLTE, and the palette stays empty. The entries belong to
        // libpng, so they are copied before the structs are destroyed.
        if (png_get_PLTE(png, info, &colours, &count) != 0)
            read.palette.assign(colours, colours + count);
        int unit = 0;
        // Without a pHYs chunk both numbers keep their 0.
        png_get_pHYs(png, info, &read.xPerMetre, &read.yPerMetre, &unit);
        // With no transforms asked for, libpng's row size is the packed one: 13 pixels of 1 bit
        // are 2 bytes.
        read.rows.assign(read.height, std::vector<uint8_t>(png_get_rowbytes(png, info)));
        for (auto &row : read.rows)
            png_read_row(png, row.data(), nullptr);
        // Reads on to IEND, so an error after the last row also counts as a refusal.
        png_read_end(png, nullptr);
    });
    // Runs whether or not libpng jumped out; the throw comes only once the structs and the file
    // are released.
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    if (!readOk) throw std::runtime_error("libpng refused " + path);
    return read;
}

struct WriterCase {
    const char *name;
    PngImageFormat format;
};

// GoogleTest finds this by its name and argument type; otherwise it would print a failing case as
// raw bytes.
void PrintTo(const WriterCase &c, std::ostream *out) {
    *out << c.name;
}

// The two pixel sizes differ so that swapped axes show up. Palette bytes wrap at 256: entry 100 is
// {100, 244, 155}. As 5 is odd, no two of up to 256 entries share a green, so green alone
// identifies an entry.
PngImageFormat format(uint32_t width, uint32_t height, unsigned depth, PngColorType type,
                      size_t paletteSize = 0) {
    PngImageFormat f;
    f.width = width;
    f.height = height;
    f.bitDepth = depth;
    f.colorType = type;
    for (size_t i = 0; i < paletteSize; ++i)
        f.palette.push_back({uint8_t(i), uint8_t(i * 5), uint8_t(255 - i)});
    f.xPixelsPerMetre = 3780;
    f.yPixelsPerMetre = 11811;
    return f;
}

// Rows of smooth levels with repeats and noise in places, the padding bits
// of each last byte zero.
Rows rowsFor(const PngImageFormat &f) {
    // A fixed seed: every call for the same format gives the same rows.
    std::mt19937 random(3);
    Rows rows(f.height, std::vector<uint8_t>(f.rowBytes()));
    for (uint32_t y = 0; y < f.height; ++y) {
        // The repeat is tested before the noise: row 10 is a multiple of 5, but 10 % 7 is 3, so it
        // copies row 9. Row 0 is noise.
        for (size_t i = 0; i < rows[y].size(); ++i)
            rows[y][i] = y % 7 == 3 && y > 0 ? rows[y - 1][i]
                         : y % 5 == 0        ? static_cast<uint8_t>(random())
                                             : static_cast<uint8_t>(i + y);
        // Pixels fill a byte from its high bits. 13 pixels of 1 bit leave 5 used bits in the last
        // byte, and the mask 0xFF << 3, cut to a byte, is 0xF8. PNG leaves the padding's value
        // open, so the byte-for-byte comparison needs it fixed.
        const unsigned used = (f.width * f.channels() * f.bitDepth) % 8;
        if (used != 0) rows[y].back() &= static_cast<uint8_t>(0xFF << (8 - used));
        // An index past the palette is invalid in a PNG: with 200 entries, 250 becomes 50. The
        // modulo works on whole bytes, hence only at depth 8; the 2-bit case has all four entries
        // and needs none.
        if (f.colorType == PngColorType::Palette && f.bitDepth == 8)
            for (uint8_t &index : rows[y])
                index = static_cast<uint8_t>(index % f.palette.size());
    }
    return rows;
}

// Each row is filtered with one extra byte in front, so 1000 x 700 grey makes 1001 * 700 = 700,700
// bytes to compress.
const WriterCase kWriterCases[] = {
    {"grey1_odd_width", format(13, 40, 1, PngColorType::Grey)},
    {"grey2", format(301, 9, 2, PngColorType::Grey)},
    {"grey8_three_segments", format(1000, 700, 8, PngColorType::Grey)},
    {"palette2", format(7, 5, 2, PngColorType::Palette, 4)},
    {"palette8_short_palette", format(999, 400, 8, PngColorType::Palette, 200)},
    {"rgb", format(400, 300, 8, PngColorType::Rgb)},
    {"rgba", format(333, 300, 8, PngColorType::Rgba)},
    {"grey_alpha_one_pixel", format(1, 1, 8, PngColorType::GreyAlpha)},
};

class PngWriterTest : public ::testing::TestWithParam<WriterCase> {
protected:
    // Returns the finished file's bytes and leaves out.png in place for readBack, until the next
    // call overwrites it.
    std::vector<uint8_t> write(const Rows &rows, wpgtool::PngWriteOptions options) {
        const std::string path = scratch.file("out.png");
        std::FILE *file = std::fopen(path.c_str(), "wb");
        if (file == nullptr) throw std::runtime_error("cannot write " + path);
        {
            // The inner block destroys the writer before the FILE it was given is closed.
            wpgtool::PngStreamWriter writer(file, GetParam().format, options);
            for (const auto &row : rows) {
                // The copy dies after each turn, so a memory checker can catch a read past the
                // row's end or a pointer kept after row() returns.
                const std::vector<uint8_t> exact = row; // a block of the row's exact size
                writer.row(exact.data());
            }
            writer.finish();
        }
        std::fclose(file);
        std::FILE *in = std::fopen(path.c_str(), "rb");
        std::vector<uint8_t> bytes;
        // c is an int so that a 0xFF byte isn't taken for EOF.
        for (int c; (c = std::fgetc(in)) != EOF;)
            bytes.push_back(static_cast<uint8_t>(c));
        std::fclose(in);
        return bytes;
    }
    ScratchDirectory scratch;
};

TEST_P(PngWriterTest, LibpngReadsTheRowsBackAtEveryLevelOnAnyThreads) {
    const PngImageFormat &f = GetParam().format;
    const Rows rows = rowsFor(f);
    for (const std::optional<int> level : {std::optional<int>{}, std::optional<int>{0},
                                           std::optional<int>{1}, std::optional<int>{9}}) {
        SCOPED_TRACE(level ? "level " + std::to_string(*level) : "default");
        // The single-threaded file is the reference, and must be read back before the eight-thread
        // write below replaces it.
        const std::vector<uint8_t> one = write(rows, {level, 1});
        const Read read = readBack(scratch.file("out.png"));
        EXPECT_EQ(read.width, f.width);
        EXPECT_EQ(read.height, f.height);
        EXPECT_EQ(read.bitDepth, int(f.bitDepth));
        // Holds only while PngColorType's values are PNG's own colour type codes.
        EXPECT_EQ(read.colorType, int(f.colorType));
        EXPECT_EQ(read.palette.size(), f.palette.size());
        // A size mismatch above doesn't stop the test, so the shorter palette bounds the loop.
        for (size_t i = 0; i < std::min(read.palette.size(), f.palette.size()); ++i)
            EXPECT_EQ(read.palette[i].green, f.palette[i].green);
        EXPECT_EQ(read.xPerMetre, f.xPixelsPerMetre);
        EXPECT_EQ(read.yPerMetre, f.yPixelsPerMetre);
        EXPECT_TRUE(read.rows == rows);
        // Equal bytes make a second read through libpng unnecessary.
        EXPECT_TRUE(write(rows, {level, 8}) == one);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, PngWriterTest, ::testing::ValuesIn(kWriterCases),
                         [](const auto &param) { return std::string(param.param.name); });

// A load's header as the PNG it becomes: palette padded with black to the
// depth's every index, greyscale without one, depth 1 always black and
// white, 24 bits as RGB; dots per inch as pixels per metre.
TEST(PngWriter, ALoadsHeaderBecomesItsPngFormat) {
    wpghost::ImageHeader header;
    header.width = 5;
    header.height = 2;
    header.xResolution = 300;
    header.yResolution = 96;
    struct Case {
        int32_t bits;
        std::vector<wpghost::Color> palette;
        PngColorType type;
        unsigned depth;
        size_t paletteSize;
    };
    // The two colours given at 4 bits must grow to 16 entries; 1 bit without a palette must still
    // give a palette of 2.
    const Case cases[] = {
        {4, {{200, 10, 20}, {1, 2, 3}}, PngColorType::Palette, 4, 16},
        {8, {}, PngColorType::Grey, 8, 0},
        {4, {}, PngColorType::Grey, 4, 0},
        {1, {}, PngColorType::Palette, 1, 2},
        {24, {}, PngColorType::Rgb, 8, 0},
    };
    for (const Case &c : cases) {
        header.bitsPerPixel = c.bits;
        header.palette = c.palette;
        const PngImageFormat f = wpgtool::PngWriter::formatFor(header);
        EXPECT_EQ(f.colorType, c.type) << c.bits;
        EXPECT_EQ(f.bitDepth, c.depth) << c.bits;
        // An ASSERT, because entry 15 is indexed below.
        ASSERT_EQ(f.palette.size(), c.paletteSize) << c.bits;
        if (c.paletteSize == 16) {
            EXPECT_EQ(f.palette[0].red, 200);
            EXPECT_EQ(f.palette[1].blue, 3);
            // The bytes are added as int, so the sum is 0 only if all three are.
            EXPECT_EQ(f.palette[15].red + f.palette[15].green + f.palette[15].blue, 0);
        }
        // An inch is 0.0254 m: 300 / 0.0254 is 11811.02, and 96 / 0.0254 is 3779.5, rounded up to
        // 3780.
        EXPECT_EQ(f.xPixelsPerMetre, 11811u);
        EXPECT_EQ(f.yPixelsPerMetre, 3780u);
        // Five pixels take 15 bytes at 24 bits, 5 at 8, 3 at 4 and 1 at 1 bit.
        EXPECT_EQ(f.rowBytes(), c.bits == 24 ? 15u : (5u * unsigned(c.bits) + 7) / 8);
    }
}

TEST(PngWriter, FormatsAPngCannotHoldAreRefused) {
    std::FILE *file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    // In order: no width, no height, a depth PNG lacks, a depth RGB doesn't allow, a palette image
    // without entries, and three entries where 1 bit can index two.
    const PngImageFormat bad[] = {
        format(0, 1, 8, PngColorType::Grey),       format(1, 0, 8, PngColorType::Grey),
        format(1, 1, 3, PngColorType::Grey),       format(1, 1, 4, PngColorType::Rgb),
        format(1, 1, 8, PngColorType::Palette, 0), format(1, 1, 1, PngColorType::Palette, 3),
    };
    for (const PngImageFormat &f : bad)
        EXPECT_THROW(wpgtool::PngStreamWriter(file, f, {}), std::invalid_argument);
    // The format is valid here; the level, 10, is what must be refused.
    EXPECT_THROW(wpgtool::PngStreamWriter(file, format(1, 1, 8, PngColorType::Grey), {10, 1}),
                 std::invalid_argument);
    std::fclose(file);
}

TEST(PngWriter, ARowMissingOrTooManyIsTheCallersMistake) {
    std::FILE *file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    const uint8_t row[2] = {1, 2};
    // One row of two grey bytes is all this image takes. finish() must throw while it is missing,
    // the writer must still accept it afterwards, and a second row must throw.
    wpgtool::PngStreamWriter writer(file, format(2, 1, 8, PngColorType::Grey), {});
    EXPECT_THROW(writer.finish(), std::logic_error);
    writer.row(row);
    EXPECT_THROW(writer.row(row), std::logic_error);
    std::fclose(file);
}

} // namespace
