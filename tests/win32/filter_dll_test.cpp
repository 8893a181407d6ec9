// The filter DLL as a 32-bit Windows host uses it: loaded with LoadLibrary,
// its entry points found by export ordinal, its kernel services bound by
// ordinal into the kernel DLL the host itself links, and real files
// described, loaded and saved through it.
#include "scratch_directory.hpp"
#include "dll_host.hpp"
#include "example_pictures.hpp"
#include "miff_reference.hpp"
#include "wpg_builder.hpp"
#include "wpg_kernel.h"
#include "wpg_views.h"

#include <gmock/gmock.h>

#include <fstream>
#include <iterator>

using namespace wpgtest;

namespace {

Bytes readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class FilterDllTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(filter.loaded()) << "LoadLibrary " << WPG_FILTER_DLL; }
    FilterDll filter{WPG_FILTER_DLL};
    ScratchDirectory scratch;
};

using EntryPoints = FilterDllTest;

TEST_F(EntryPoints, AreFoundAtTheirOrdinalsAndNowhereElse) {
    for (const auto &[ordinal, name] : {std::pair{1u, "DllMain"}, std::pair{100u, "fltInfo"},
                                        std::pair{101u, "fltLoad"}, std::pair{102u, "fltSave"}}) {
        EXPECT_NE(filter.byOrdinal(ordinal), nullptr) << ordinal;
        EXPECT_EQ(filter.byOrdinal(ordinal), filter.byName(name)) << name;
    }
    for (unsigned ordinal = 2; ordinal <= 99; ++ordinal)
        EXPECT_EQ(filter.byOrdinal(ordinal), nullptr) << "ordinal " << ordinal << " is unassigned";
    EXPECT_EQ(filter.byOrdinal(103), nullptr);
}

TEST_F(EntryPoints, DllMainAnswersTrueToEveryReason) {
    // Thread attach and detach, process detach and attach: the filter has no
    // module-wide state, so a call for any reason changes nothing.
    for (uint32_t reason : {2u, 3u, 0u, 1u})
        EXPECT_EQ(filter.dllMain()(nullptr, reason, nullptr), 1) << reason;
}

// The import table names the kernel services by ordinal only, and the loader
// bound each to the kernel DLL's export of that ordinal: the very functions
// this host calls.
TEST_F(EntryPoints, KernelServicesAreBoundByOrdinalToTheHostsKernel) {
    const std::vector<KernelImport> imports = filter.importsFrom("wpgkernel.dll");
    std::vector<unsigned> ordinals;
    for (const KernelImport &entry : imports) {
        EXPECT_TRUE(entry.byOrdinal) << "imported by name: " << entry.name;
        ordinals.push_back(entry.ordinal);
        EXPECT_EQ(entry.boundTo, exportOf("wpgkernel.dll", entry.ordinal)) << entry.ordinal;
    }
    EXPECT_THAT(ordinals,
                ::testing::UnorderedElementsAre(134, 163, 174, 179, 188, 189, 190, 191, 192));
    // The kernel DLL gives each service its name too, at that ordinal.
    const std::pair<unsigned, const char *> services[] = {
        {134, "krnInitBitmap"}, {163, "krnCreatePalette"}, {174, "krnAlloc"},
        {179, "krnFree"},       {188, "krnClose"},         {189, "krnOpen"},
        {190, "krnRead"},       {191, "krnSeek"},          {192, "krnWrite"}};
    for (const auto &[ordinal, name] : services)
        EXPECT_EQ(exportOf("wpgkernel.dll", ordinal), exportNamed("wpgkernel.dll", name)) << name;
}

// The example files: described, loaded with the pixels and colours of the
// pictures they were drawn from, and saved again to the same bytes.
class Examples : public FilterDllTest, public ::testing::WithParamInterface<examples::Picture> {};

TEST_P(Examples, DescribeLoadAndSaveThroughTheDll) {
    const examples::Picture &picture = GetParam();
    const std::string path = std::string(WPG_EXAMPLES_DIR) + "/" + picture.file;

    const Described described = describe(filter, path);
    ASSERT_EQ(described.status, STATUS_OK);
    EXPECT_EQ(described.info.Format, FORMAT_WPG);
    EXPECT_EQ(described.info.Width, picture.width);
    EXPECT_EQ(described.info.Height, picture.height);
    EXPECT_EQ(described.info.BitsPerPixel, picture.bitsPerPixel);
    const uint32_t alignedRow = (uint32_t(picture.width * picture.bitsPerPixel) + 31) / 32 * 4;
    EXPECT_EQ(described.info.ImageBytes, alignedRow * uint32_t(picture.height));
    EXPECT_EQ(described.info.XResolution, picture.resolution);
    EXPECT_EQ(described.info.YResolution, picture.resolution);
    EXPECT_STREQ(described.info.Compression, "Run Length");
    EXPECT_EQ(described.info.Compression[11], char(0xEE)) << "bytes after the name are the host's";

    const Loaded loaded = load(filter, path);
    ASSERT_EQ(loaded.status, STATUS_OK);
    const HostImage &image = loaded.image;
    ASSERT_EQ(image.width, picture.width);
    ASSERT_EQ(image.height, picture.height);
    ASSERT_EQ(image.bitsPerPixel, picture.bitsPerPixel);
    EXPECT_EQ(image.xResolution, picture.resolution);
    ASSERT_EQ(image.rows.size(), size_t(picture.height));
    ASSERT_EQ(image.palette.size(), size_t(picture.colourCount));
    for (int32_t i = 0; i < picture.colourCount; ++i)
        EXPECT_EQ(image.palette[size_t(i)], picture.colour(unsigned(i))) << "entry " << i;
    const Bytes pixels = unpack(image.rows, image.width, image.bitsPerPixel);
    for (int32_t y = 0; y < picture.height; ++y)
        for (int32_t x = 0; x < picture.width; ++x)
            ASSERT_EQ(pixels[size_t(y * picture.width + x)], picture.pixel(x, y)) << x << ", " << y;

    const std::string copy = scratch.file("copy.wpg");
    ASSERT_EQ(save(filter, image, copy), STATUS_OK);
    EXPECT_EQ(readFile(copy), readFile(path)) << "the Linux build made the file from the picture";
}

INSTANTIATE_TEST_SUITE_P(EveryDepth, Examples, ::testing::ValuesIn(examples::kPictures),
                         [](const auto &param) {
                             return "depth" + std::to_string(param.param.bitsPerPixel);
                         });

// Files made by other programs: what another reader decoded, pixel by pixel
// and colour by colour, and a round trip through fltSave.
struct SampleCase {
    const char *file;
    const char *reference;
    int32_t width, height, bitsPerPixel;
    uint32_t resolution;
};

void PrintTo(const SampleCase &c, std::ostream *out) {
    *out << c.file;
}

class Samples : public FilterDllTest, public ::testing::WithParamInterface<SampleCase> {};

TEST_P(Samples, MatchTheOtherReaderAndSurviveARoundTrip) {
    const SampleCase &c = GetParam();
    const std::string path = std::string(WPG_SAMPLES_DIR) + "/" + c.file;
    const Bytes miff = readFile(std::string(WPG_SAMPLES_DIR) + "/" + c.reference);
    if (readFile(path).empty() || miff.empty()) GTEST_SKIP() << "no sample " << path;
    const std::vector<ReferenceImage> reference = readReference(miff);
    ASSERT_FALSE(reference.empty());

    const Described described = describe(filter, path);
    ASSERT_EQ(described.status, STATUS_OK);
    EXPECT_EQ(described.info.Width, c.width);
    EXPECT_EQ(described.info.Height, c.height);
    EXPECT_EQ(described.info.BitsPerPixel, c.bitsPerPixel);
    EXPECT_EQ(described.info.XResolution, c.resolution);

    for (uint32_t readBufferSize : {1u, 7u, 65536u}) {
        const Loaded loaded = load(filter, path, {.readBufferSize = readBufferSize});
        ASSERT_EQ(loaded.status, STATUS_OK) << readBufferSize;
        const HostImage &image = loaded.image;
        ASSERT_EQ(image.width, reference[0].columns);
        ASSERT_EQ(image.height, reference[0].rows);
        const Bytes pixels = unpack(image.rows, image.width, image.bitsPerPixel);
        ASSERT_EQ(pixels, reference[0].indices) << readBufferSize;
        for (size_t i = 0; i < pixels.size(); ++i) {
            const size_t index = pixels[i];
            ASSERT_LT(index, image.palette.size());
            const uint8_t *rgb = reference[0].colormap.data() + 3 * index;
            ASSERT_EQ(image.palette[index], (Rgb{rgb[0], rgb[1], rgb[2]})) << "pixel " << i;
        }
    }

    const Loaded original = load(filter, path);
    const std::string copy = scratch.file("copy.wpg");
    ASSERT_EQ(save(filter, original.image, copy), STATUS_OK);
    const Loaded back = load(filter, copy);
    ASSERT_EQ(back.status, STATUS_OK);
    EXPECT_EQ(back.image.rows, original.image.rows);
    EXPECT_EQ(back.image.palette, original.image.palette);
    EXPECT_EQ(back.image.xResolution, original.image.xResolution);
}

INSTANTIATE_TEST_SUITE_P(
    GraphicsMagick, Samples,
    ::testing::Values(SampleCase{"graphicsmagick/input1_4.wpg",
                                 "graphicsmagick/reference/input1_4_wpg.miff", 31, 32, 4, 75},
                      SampleCase{"graphicsmagick/input1_8_1.wpg",
                                 "graphicsmagick/reference/input1_8_1_wpg.miff", 32, 32, 1, 300}));

TEST_F(FilterDllTest, FilesThatAreNotWpg1BitmapsAreRefused) {
    for (const char *name :
         {"graphicsmagick/input2_4.wpg", "imagemagick/input.wpg", "exiftool/WPG.wpg"}) {
        const std::string path = std::string(WPG_SAMPLES_DIR) + "/" + name;
        if (readFile(path).empty()) GTEST_SKIP() << "no sample " << path;
        const Described described = describe(filter, path);
        EXPECT_EQ(described.status, STATUS_BAD_FORMAT) << name;
        EXPECT_EQ(described.info.Width, int32_t(0xEEEEEEEE)) << "the record is left alone";
        EXPECT_EQ(load(filter, path).status, STATUS_BAD_FORMAT) << name;
    }
}

// Failures reach the host as the same statuses as in the ELF builds, host
// results included.
TEST_F(FilterDllTest, FailuresArriveAsTheirStatuses) {
    EXPECT_EQ(load(filter, scratch.file("missing.wpg")).status, STATUS_OPEN_FAILED);

    HostImage image{4, 2, 8, 96, 96, {{1, 2, 3}}, {Bytes(4, 0), Bytes(4, 0)}};
    EXPECT_EQ(save(filter, image, scratch.file("no-such-folder/out.wpg")), STATUS_CREATE_FAILED);
    EXPECT_EQ(save(filter, image, scratch.file("begin.wpg"), {.beginWith = 0}), 0);
    EXPECT_EQ(save(filter, image, scratch.file("good.wpg")), STATUS_OK) << "the control";
    image.bitsPerPixel = 24;
    EXPECT_EQ(save(filter, image, scratch.file("24.wpg")), STATUS_BAD_BITS_PER_PIXEL);

    // A middle row whose code runs past the row's end.
    const Bytes damaged =
        WpgBuilder().header().bitmap(2, 2, 8, {0x86, 9, 0x02, 1, 2, 0x10, 0x00}).end().bytes();
    const std::string damagedPath = scratch.file("damaged.wpg");
    scratch.write("damaged.wpg", damaged);
    EXPECT_EQ(load(filter, damagedPath).status, STATUS_DECODE_FAILED);

    const std::string good = std::string(WPG_EXAMPLES_DIR) + "/colour-bars-4bpp.wpg";
    const Loaded stopped = load(filter, good, {.stopAtRow = 3, .stopWith = -77});
    EXPECT_EQ(stopped.status, -77);
    EXPECT_EQ(stopped.image.rows.size(), 4u);
}

// Picture 2 of a file of two bitmaps, through a view of the kernel DLL that
// leaves the first bitmap record out: the header, the colormap and the
// second bitmap, with a made header in memory and the rest from the file.
// The ranges come from the builder's own offsets.
TEST_F(FilterDllTest, LoadsTheSecondPictureThroughAView) {
    const std::vector<Bytes> second = {{0x12, 0x34, 0x50}, {0x06, 0x78, 0x90}};
    WpgBuilder builder;
    builder.header().colormap(0, {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}});
    const size_t firstAt = builder.bytes().size();
    builder.bitmap(8, 1, 8, literalRows({Bytes(8, 7)}));
    const size_t secondAt = builder.bytes().size();
    builder.bitmap2(5, 2, 4, literalRows(second), 300, 150).end();
    const Bytes &bytes = builder.bytes();
    scratch.write("two.wpg", bytes);

    const int32_t file =
        krnOpen(scratch.file("two.wpg").c_str(), KRN_OPEN_BINARY, KRN_MODE_READABLE);
    ASSERT_GE(file, 0);
    const KrnViewRange ranges[] = {
        {KRN_VIEW_MEMORY, bytes.data(), -1, nullptr, 0, 16},
        {KRN_VIEW_FILE, nullptr, file, nullptr, 16, firstAt - 16},
        {KRN_VIEW_FILE, nullptr, file, nullptr, secondAt, bytes.size() - secondAt},
    };
    const char *name = krnRegisterView(ranges, 3);
    krnClose(file);
    ASSERT_NE(name, nullptr);
    const Loaded loaded = load(filter, name);
    EXPECT_EQ(krnUnregisterView(name), 1);
    ASSERT_EQ(loaded.status, STATUS_OK);
    EXPECT_EQ(loaded.image.width, 5);
    EXPECT_EQ(loaded.image.height, 2);
    EXPECT_EQ(loaded.image.bitsPerPixel, 4);
    EXPECT_EQ(loaded.image.xResolution, 300u);
    EXPECT_EQ(loaded.image.rows, second);
    EXPECT_EQ(loaded.image.palette, (std::vector<Rgb>{{10, 20, 30}, {40, 50, 60}, {70, 80, 90}}));
}

} // namespace
