// WPG version 2 files through the host API: listPictures gives their bitmaps
// with the colours in effect, and they load through the host's own reader
// (24 bits as red, green and blue rows) whichever load is called, while the
// filter itself still refuses them as it always has. Expected rows and
// colours come from the WPG2 test builder's inputs.
#include "scratch_directory.hpp"
#include "wpg2_builder.hpp"
#include "wpg_host.hpp"

#include <gmock/gmock.h>

#include <fstream>

namespace {

using ::testing::HasSubstr;
using wpghost::Color;
using wpghost::FileKind;
using wpgtest::Bytes;
using wpgtest::Wpg2Builder;

wpghost::Filter projectFilter() {
    return wpghost::Filter::open(WPG_FILTER_LIBRARY);
}

// Three entries only, although 8-bit pixels could index 256: the palette must come back with the 3
// it has, not filled up.
const std::vector<wpgtest::Rgb> kPalette = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
// Six pixels written as 0xRRGGBB, which packRows packs three to a row into 24-bit rows.
const std::vector<unsigned> kRgb = {0x102030, 0x405060, 0x708090, 0xA0B0C0, 0xD0E0F0, 0x010203};

// An 8-bit bitmap with its palette, then a 3 x 2 one at 24 bits.
Bytes twoBitmaps() {
    // The third argument of bitmapData is a depth code, not a number of bits: the tests expect 8
    // bits for 4 and 24 bits for 8. The fourth is the compression, 0 for none. The palette comes
    // before the first bitmap's data because it applies to what follows it.
    return Wpg2Builder()
        .header()
        .start()
        .bitmapObject(2, 72, 72)
        .palette(0, kPalette)
        .bitmapData(3, 1, 4, 0, {2, 0, 1})
        .bitmapObject(1, 96, 48)
        .bitmapData(3, 2, 8, 0, wpgtest::packRows(kRgb, 3, 24))
        .end()
        .bytes();
}

// GoogleTest builds a new fixture for each test, so each one has its own scratch directory and
// file names cannot clash.
class Wpg2HostApi : public ::testing::Test {
protected:
    std::string write(const std::string &name, const Bytes &bytes) const {
        const std::string path = scratch.file(name);
        // The stream is a temporary that is flushed and closed at the end of this statement, so
        // the file is complete when the path is returned.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    ScratchDirectory scratch;
};

TEST_F(Wpg2HostApi, ListsTheBitmapsWithTheirColoursAndDepths) {
    // The results come in file order. On a wrong kind the listing's own reason is printed, which
    // tells why the file was not taken as pictures.
    const wpghost::FileContents contents = wpghost::listPictures(write("two.wpg", twoBitmaps()));
    EXPECT_EQ(contents.kind, FileKind::Pictures) << contents.reason;
    EXPECT_EQ(contents.majorVersion, 2);
    ASSERT_EQ(contents.pictures.size(), 2u);
    const wpghost::Picture &first = contents.pictures[0];
    EXPECT_EQ(first.version, 2);
    EXPECT_EQ(first.recordType, 0x0E);
    EXPECT_EQ(first.bitsPerPixel, 8);
    EXPECT_EQ(first.colormap, (std::vector<Color>{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}));
    EXPECT_EQ(first.compression, "Uncompressed");
    EXPECT_TRUE(first.loadable());
    const wpghost::Picture &second = contents.pictures[1];
    EXPECT_EQ(second.bitsPerPixel, 24);
    EXPECT_EQ(second.xResolution, 96u);
    EXPECT_EQ(second.yResolution, 48u);
    // The palette record earlier in the file is still in effect here, but pixels of 24 bits hold
    // their own colours, so no colormap is listed.
    EXPECT_TRUE(second.colormap.empty());
    EXPECT_TRUE(second.loadable());
}

TEST_F(Wpg2HostApi, EveryLoadGivesTheRowsOfTheHostsReader) {
    const std::string path = write("two.wpg", twoBitmaps());
    const wpghost::Filter filter = projectFilter();
    const wpghost::FileContents contents = wpghost::listPictures(path);

    // Without a number load takes the first picture. Numbers count from 1, so picture 1 is
    // contents.pictures[0].
    const wpghost::Image first = filter.load(path);
    EXPECT_EQ(first.bitsPerPixel, 8);
    EXPECT_EQ(first.pixels, (Bytes{2, 0, 1}));
    EXPECT_EQ(first.palette.size(), 3u);
    // With a listing passed in, the result must be the same as when load is given the path alone.
    EXPECT_EQ(filter.load(path, contents, 1).pixels, first.pixels);

    const wpghost::Image rgb = filter.load(path, contents, 2);
    EXPECT_EQ(rgb.bitsPerPixel, 24);
    // 3 pixels of 3 bytes each, with no padding to a multiple of four.
    EXPECT_EQ(rgb.rowBytes(), 9u);
    EXPECT_EQ(rgb.pixels, wpgtest::packRows(kRgb, 3, 24));
    EXPECT_EQ(filter.load(path, 2).pixels, rgb.pixels);

    // The description is of the first picture, the 8-bit one, even though a second follows.
    const wpghost::FileInfo info = filter.describe(path);
    EXPECT_EQ(info.width, 3);
    EXPECT_EQ(info.bitsPerPixel, 8);
    EXPECT_EQ(info.compression, "Uncompressed");
}

TEST_F(Wpg2HostApi, AnImageLimitAndABrokenBitmapAreRefusedBeforeAnyRow) {
    Wpg2Builder builder;
    // This bitmap would need 1000 * 1000 = 1,000,000 bytes at 8 bits, far above the limit of 1000
    // set below.
    builder.header().start().bitmapObject(1).bitmapData(1000, 1000, 4, 1, {0x7F, 0xFF, 0xFE, 255});
    // Compression 1 here. The codes give only the bytes 1 and 2 for a row of 4 pixels, which is
    // the "2 of 4" in the message.
    builder.bitmapObject(1).bitmapData(4, 1, 4, 1, {0x01, 1, 2}).end();
    const std::string path = write("bad.wpg", builder.bytes());
    const wpghost::Filter filter = projectFilter();
    wpghost::LoadOptions small;
    small.maxPixelBytes = 1000;
    // The limit is passed for this call only; the load of picture 2 below runs with the default
    // options, so it fails on its data and not on its size.
    EXPECT_THROW(filter.load(path, 1, small), wpghost::Error);
    try {
        filter.load(path, 2);
        FAIL() << "a picture whose codes end early loaded";
    } catch (const wpghost::StatusError &error) {
        EXPECT_THAT(error.what(), HasSubstr("ends at offset"));
        EXPECT_THAT(error.what(), HasSubstr("after 2 of the picture's 4 bytes"));
    }
}

TEST_F(Wpg2HostApi, ADrawingIsListedAsSuchAndAnEncryptedFileIsRefused) {
    // A drawing is no exception for listPictures: it returns normally, and the kind and reason
    // tell the caller why there is nothing to load.
    const wpghost::FileContents drawing = wpghost::listPictures(
        write("d.wpg", Wpg2Builder().header().start().record(0x1E, {1, 2}).end().bytes()));
    EXPECT_EQ(drawing.kind, FileKind::VectorOnly);
    EXPECT_THAT(drawing.reason, HasSubstr("WPG2 drawing: not supported"));
    // The builder writes the key 0x4242 into the header. The file is listed as Damaged, with the
    // key and its offset in the reason, so a caller can tell encryption from other damage only by
    // the text.
    const wpghost::FileContents encrypted = wpghost::listPictures(
        write("e.wpg", Wpg2Builder().header(true, 0x4242).start().end().bytes()));
    EXPECT_EQ(encrypted.kind, FileKind::Damaged);
    EXPECT_THAT(encrypted.reason, HasSubstr("encrypted file (key 0x4242 at offset 12)"));
}

} // namespace
