// The real WPG2 files against another reader's decodes beside them: the
// 4-bit icon (whose pixels are those of the WPG1 sample input1_4), the 8-bit
// photograph, and the one-bit run-length mask of input2_TC1. That file's
// 24-bit icon is read without the two bytes 7D 01 before its rows; the
// reference took them for pixels, so it must equal ours two bytes later.
#include "decode.hpp"
#include "miff_reference.hpp"
#include "pictures.hpp"

#include <gmock/gmock.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace {

using wpgtest::Bytes;

// Names in the tests are relative to this directory, which the build passes in as a macro.
const std::string kSamples = WPG_SAMPLES_DIR;

// False means only that the file could not be opened; an empty file gives true and no bytes.
// Binary mode keeps line-end translation from changing the data.
bool readSample(const std::string &name, Bytes &bytes) {
    std::ifstream in(kSamples + "/" + name, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in: inside a
// helper it would leave only the helper, and the test would run on with no data.
#define SAMPLE_OR_SKIP(name, bytes)                                                                \
    do {                                                                                           \
        if (!readSample(name, bytes)) GTEST_SKIP() << "sample " << (name) << " not found";         \
    } while (0)

struct SampleCase {
    const char *file;
    // Counted from 1, while referenceImage counts from 0. It must not be 0, as the test subtracts
    // 1 to get the index.
    int picture;
    const char *reference; // MIFF beside the samples
    int referenceImage;    // which image of it
    int width, height, bits;
    uint8_t compression;
    // Expected both across and down.
    uint16_t resolution;
};

class Wpg2Samples : public ::testing::TestWithParam<SampleCase> {};

TEST_P(Wpg2Samples, DecodeToTheReferencePixelsAndColours) {
    const SampleCase &c = GetParam();
    Bytes file, miff;
    SAMPLE_OR_SKIP(c.file, file);
    SAMPLE_OR_SKIP(c.reference, miff);
    const wpg::wpg2::Listing listing = wpg::wpg2::listPictures(file);
    ASSERT_TRUE(listing.complete()) << listing.refusal;
    ASSERT_GE(listing.pictures.size(), size_t(c.picture));
    const wpg::wpg2::Picture &picture = listing.pictures[size_t(c.picture - 1)];
    EXPECT_EQ(picture.width, c.width);
    EXPECT_EQ(picture.height, c.height);
    EXPECT_EQ(picture.bitsPerPixel, c.bits);
    EXPECT_EQ(picture.compression, c.compression);
    EXPECT_EQ(picture.xResolution, c.resolution);
    EXPECT_EQ(picture.yResolution, c.resolution);

    const wpg::wpg2::Decoding decoding = wpg::wpg2::decodePicture(file, picture);
    ASSERT_TRUE(decoding.ok()) << decoding.refusal;
    const std::vector<wpgtest::ReferenceImage> images = wpgtest::readReference(miff);
    // The index counts from 0, so image 0 needs at least one image in the file.
    ASSERT_GT(images.size(), size_t(c.referenceImage));
    const wpgtest::ReferenceImage &reference = images[size_t(c.referenceImage)];
    // Fatal, since the loop below walks both pictures with one pixel index, which only means the
    // same place if their sizes agree.
    ASSERT_EQ(reference.columns, c.width);
    ASSERT_EQ(reference.rows, c.height);

    // The pixels are one block of rows, each rowBytes long, so row 2 is the bytes from 2 *
    // rowBytes up to 3 * rowBytes.
    const size_t rowBytes = decoding.picture.layout.rowBytes;
    std::vector<Bytes> rows;
    for (int y = 0; y < c.height; ++y)
        rows.emplace_back(decoding.picture.pixels.begin() + long(size_t(y) * rowBytes),
                          decoding.picture.pixels.begin() + long(size_t(y + 1) * rowBytes));
    // The width goes along because bytes alone do not tell it: 31 pixels of 4 bits end in the
    // middle of the 16th byte.
    const Bytes indices = wpgtest::unpack(rows, c.width, c.bits);
    // Compare colours, not indices: a reader may renumber its colormap.
    const std::vector<wpg::wpg2::Colour> &palette = decoding.picture.palette;
    for (size_t i = 0; i < indices.size(); ++i) {
        ASSERT_LT(indices[i], palette.size());
        // The reference colormap is flat, three bytes to a colour: index 5 reads bytes 15 to 17,
        // so the map must hold at least 18.
        ASSERT_LT(size_t(reference.indices[i]) * 3 + 2, reference.colormap.size());
        const wpg::wpg2::Colour ours = palette[indices[i]];
        const uint8_t *theirs = &reference.colormap[size_t(reference.indices[i]) * 3];
        // Stops at the first difference instead of reporting each wrong pixel. The parentheses
        // keep the macro from splitting the braced list at its commas.
        ASSERT_EQ(ours, (wpg::wpg2::Colour{theirs[0], theirs[1], theirs[2]})) << "pixel " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    GraphicsMagick, Wpg2Samples,
    ::testing::Values(SampleCase{"graphicsmagick/input2_4.wpg", 1,
                                 "graphicsmagick/reference/input1_4_wpg.miff", 0, 31, 32, 4, 0, 75},
                      SampleCase{"graphicsmagick/input2_8.wpg", 1,
                                 "graphicsmagick/reference/input2_8_wpg.miff", 0, 71, 73, 8, 0, 75},
                      SampleCase{"graphicsmagick/input2_TC1.wpg", 1,
                                 "graphicsmagick/reference/input2_TC1_wpg.miff", 0, 32, 32, 1, 1,
                                 114}),
    [](const ::testing::TestParamInfo<SampleCase> &param) {
        // Test names may not hold slashes or dots, so "graphicsmagick/input2_4.wpg" becomes
        // "input2_4". The names must also stay unique within the suite.
        std::string name = param.param.file;
        name = name.substr(name.find('/') + 1);
        name = name.substr(0, name.find('.'));
        return name;
    });

TEST(Wpg2Samples, TheTrueColourIconIsReadWithoutItsTwoBytePrefix) {
    Bytes file, miff;
    SAMPLE_OR_SKIP("graphicsmagick/input2_TC1.wpg", file);
    SAMPLE_OR_SKIP("graphicsmagick/reference/input2_TC1_wpg.miff", miff);
    const wpg::wpg2::Listing listing = wpg::wpg2::listPictures(file);
    ASSERT_TRUE(listing.complete()) << listing.refusal;
    // The first is the mask checked by the parameterised test, the second the icon.
    ASSERT_EQ(listing.pictures.size(), 2u);
    const wpg::wpg2::Picture &icon = listing.pictures[1];
    EXPECT_EQ(icon.bitsPerPixel, 24);
    EXPECT_EQ(icon.compression, 0);
    // 32 rows of 32 pixels at 3 bytes are 3072 bytes; the stored length counts the prefix too,
    // which makes 3074.
    EXPECT_EQ(icon.pixelsLength, 32u * 96u + 2u);
    // Both bitmaps lie over the same box.
    EXPECT_EQ(icon.left, listing.pictures[0].left);
    EXPECT_EQ(icon.top, listing.pictures[0].top);
    EXPECT_EQ(icon.right, listing.pictures[0].right);

    const wpg::wpg2::Decoding decoding = wpg::wpg2::decodePicture(file, icon);
    ASSERT_TRUE(decoding.ok()) << decoding.refusal;
    const Bytes &ours = decoding.picture.pixels;
    ASSERT_EQ(ours.size(), 32u * 96u);
    const std::vector<wpgtest::ReferenceImage> images = wpgtest::readReference(miff);
    ASSERT_EQ(images.size(), 2u);
    const Bytes &theirs = images[1].rgb;
    ASSERT_EQ(theirs.size(), ours.size());
    // Here the prefix shows up as the red and green of the reference's first pixel.
    EXPECT_EQ(theirs[0], 0x7D);
    EXPECT_EQ(theirs[1], 0x01);
    // Our byte 0 is their byte 2. Both buffers are 3072 bytes long, so our last two bytes have no
    // partner and 3070 are compared.
    EXPECT_TRUE(std::equal(ours.begin(), ours.end() - 2, theirs.begin() + 2));

    // Read so, the icon is a clean picture of few colours.
    std::set<uint32_t> colours;
    // Each pixel is packed into one number, so the set counts distinct colours. Bytes read out of
    // step would mix the channels of neighbouring pixels.
    for (size_t i = 0; i < ours.size(); i += 3)
        colours.insert(uint32_t(ours[i]) << 16 | uint32_t(ours[i + 1]) << 8 | ours[i + 2]);
    EXPECT_EQ(colours.size(), 11u);
}

TEST(Wpg2Samples, TheImageMagickCopyListsTheSame) {
    Bytes graphicsMagick, imageMagick;
    SAMPLE_OR_SKIP("graphicsmagick/input2_TC1.wpg", graphicsMagick);
    SAMPLE_OR_SKIP("imagemagick/input.wpg", imageMagick);
    const wpg::wpg2::Listing a = wpg::wpg2::listPictures(graphicsMagick);
    const wpg::wpg2::Listing b = wpg::wpg2::listPictures(imageMagick);
    // Fatal, because the loop uses the indices of one listing on the other. Each picture is
    // decoded from its own file, and only the pixels are compared.
    ASSERT_EQ(a.pictures.size(), b.pictures.size());
    EXPECT_TRUE(a.hasDrawingRecords);
    for (size_t i = 0; i < a.pictures.size(); ++i)
        EXPECT_EQ(wpg::wpg2::decodePicture(graphicsMagick, a.pictures[i]).picture.pixels,
                  wpg::wpg2::decodePicture(imageMagick, b.pictures[i]).picture.pixels);
}

} // namespace
