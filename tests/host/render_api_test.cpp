// The render library's API: the memory API's wpgrRender on bytes of a WPG
// file and of a document's streams (its statuses and reasons), and the host
// API's drawings with placed bitmaps loaded through the project's filter.
#include "drawing_builder.hpp"
#include "scratch_directory.hpp"
#include "wpg_render.h"
#include "wpg_render.hpp"

#include <gmock/gmock.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using ::testing::HasSubstr;
using wpgtest::Bytes;
using wpgtest::DrawingBuilder;

// The page is 2400 x 1200 units at 1200 to the inch. The polygon takes the middle half each way (x
// 600 to 1800, y 300 to 900) in solid colour 4 without an outline, so the centre pixel is fill and
// the corners are page at any raster size.
Bytes square() {
    DrawingBuilder builder(2400, 1200); // 2 x 1 inches
    builder.record(0x19, Bytes(5, 0)).fill(1, 4).line(0, 0, 0);
    builder.polygon({{600, 300}, {1800, 300}, {1800, 900}, {600, 900}});
    return builder.end();
}

// Owns what wpgrRender puts in output and hands it to wpgrFree at scope end, after failures too. A
// copy would free the same bytes twice, so render fills one by reference. The status has no
// initial value: read it only after render has run.
struct Rendered {
    int32_t status;
    WpgrOutput output{};
    WpgmError error{};
    ~Rendered() { wpgrFree(&output); }
};

// All-zero options ask for the defaults: in the cases below the 2 inch page then comes out 300
// pixels wide, which is 150 dpi.
void render(Rendered &into, const Bytes &bytes, int32_t stream, int32_t format,
            WpgrOptions options = {0, 0, 0, 0}) {
    into.status =
        wpgrRender(bytes.data(), bytes.size(), stream, format, &options, &into.output, &into.error);
}

// What one format must give. The vector formats report 0 x 0 pixels, and their bytes are known
// only by how they start; starts may be at most 5 characters, since the test compares no more.
struct FormatCase {
    int32_t format;
    WpgrOptions options;
    uint32_t width, height;
    size_t size; // 0: any
    const char *starts;
};

class MemoryRender : public ::testing::TestWithParam<FormatCase> {};

TEST_P(MemoryRender, GivesTheFormatsBytes) {
    const FormatCase &c = GetParam();
    Rendered rendered;
    render(rendered, square(), 0, c.format, c.options);
    ASSERT_EQ(rendered.status, WPGM_OK) << rendered.error.reason;
    EXPECT_EQ(rendered.output.width, c.width);
    EXPECT_EQ(rendered.output.height, c.height);
    if (c.size != 0) {
        EXPECT_EQ(rendered.output.size, c.size);
    }
    // The bytes are not a C string, so the length is given, cut to 5 or to the whole output when
    // that is shorter.
    const std::string head(reinterpret_cast<const char *>(rendered.output.bytes),
                           std::min<size_t>(rendered.output.size, 5));
    EXPECT_EQ(head.substr(0, std::strlen(c.starts)), c.starts);
    if (c.format == WPGR_RGBA) {
        // The middle is the square's dark red; a corner the white page.
        const uint8_t *middle =
            rendered.output.bytes + (size_t{c.height / 2} * c.width + c.width / 2) * 4;
        // For the 300 x 150 raster this is row 75, column 150: byte (75 * 300 + 150) * 4 = 90600.
        // Bytes go red, green, blue, alpha.
        EXPECT_EQ(middle[0], 0xAA);
        EXPECT_EQ(middle[1], 0);
        EXPECT_EQ(rendered.output.bytes[0], 255);
    }
}

// The first option is the resolution and the second the width. A width of 100 keeps the 2 to 1
// aspect and gives 100 x 50; 300 dpi gives 600 x 300.
INSTANTIATE_TEST_SUITE_P(
    Formats, MemoryRender,
    ::testing::Values(FormatCase{WPGR_RGBA, {0, 0, 0, 0}, 300, 150, 300 * 150 * 4, ""},
                      FormatCase{WPGR_RGBA, {0, 100, 0, 0}, 100, 50, 100 * 50 * 4, ""},
                      FormatCase{WPGR_PNG, {300, 0, 0, 0}, 600, 300, 0, "\x89PNG"},
                      FormatCase{WPGR_SVG, {0, 0, 0, 0}, 0, 0, 0, "<?xml"},
                      FormatCase{WPGR_PDF, {0, 0, 0, 0}, 0, 0, 0, "%PDF-"}));

TEST(MemoryRenderFailures, SayWhyWithTheMemoryApisStatuses) {
    wpgtest::WpgBuilder bitmapOnly;
    bitmapOnly.header().start(10, 10).bitmap(1, 1, 8, wpgtest::literalRows({{0}})).end();
    DrawingBuilder damaged(1200, 1200);
    // The record claims 5 points (5, 0 is little-endian) but only two bytes follow, so the reader
    // must stop on the count rather than read past the record.
    damaged.record(0x06, {5, 0, 1, 1});
    // At 600 dpi a side of 65535 units comes to 65535 / 1200 * 600 = 32767.5 pixels, just over the
    // limit of 32767.
    DrawingBuilder huge(65535, 65535);
    huge.segment({0, 0}, {1, 1});
    struct Case {
        Bytes bytes;
        int32_t stream;
        WpgrOptions options;
        int32_t status;
        const char *reason;
    } cases[] = {
        {bitmapOnly.bytes(), 0, {0, 0, 0, 0}, WPGM_UNSUPPORTED, "no drawing in it"},
        {damaged.end(),
         0,
         {0, 0, 0, 0},
         WPGM_DAMAGED,
         "damaged drawing: the polyline record (type 0x06) at offset 24 says 5 points"},
        {huge.end(), 0, {600, 0, 0, 0}, WPGM_TOO_LARGE, "larger than the 32767"},
        {square(), 2, {0, 0, 0, 0}, WPGM_UNSUPPORTED, "not a WordPerfect"},
    };
    // The status comes back twice, as the return value and in the error record, and the two must
    // agree. A failed render must leave no bytes behind.
    for (const Case &c : cases) {
        Rendered rendered;
        render(rendered, c.bytes, c.stream, WPGR_PNG, c.options);
        EXPECT_EQ(rendered.status, c.status) << c.reason;
        EXPECT_EQ(rendered.error.status, c.status);
        EXPECT_THAT(rendered.error.reason, HasSubstr(c.reason));
        EXPECT_EQ(rendered.output.bytes, nullptr);
    }
    // With no bytes, no options and no error record to fill, the return value alone has to carry
    // the failure.
    Rendered rendered;
    EXPECT_EQ(wpgrRender(nullptr, 0, 0, WPGR_PNG, nullptr, &rendered.output, nullptr),
              WPGM_BAD_ARGUMENT);
}

TEST(MemoryRenderFailures, TheSampleDocumentsDrawingsRenderByStream) {
    const std::filesystem::path sample =
        std::filesystem::path(WPG_SAMPLES_DIR) / "wp2latex-deb/images5.wp";
    if (!std::filesystem::exists(sample)) GTEST_SKIP() << sample << " is not here";
    std::ifstream in(sample, std::ios::binary);
    // The extra parentheses round the first iterator are needed: without them the line would
    // declare a function named bytes.
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Streams of a document count from 1, while 0 in the tests above means that the bytes
    // themselves are the WPG file.
    Rendered technical, fruit, bitmap;
    render(technical, bytes, 2, WPGR_PNG);
    render(fruit, bytes, 3, WPGR_PNG);
    render(bitmap, bytes, 1, WPGR_PNG);
    ASSERT_EQ(technical.status, WPGM_OK) << technical.error.reason;
    EXPECT_EQ(technical.output.width, 940u); // 7522 units at 150 dpi
    ASSERT_EQ(fruit.status, WPGM_OK) << fruit.error.reason;
    EXPECT_EQ(fruit.output.height, 953u);       // 7623 units
    EXPECT_EQ(bitmap.status, WPGM_UNSUPPORTED); // a figure with a bitmap: no shapes
    // Their start records' pages, and their shapes as a walk of the records counts them.
    WpgrDrawing described{};
    WpgmError error{};
    ASSERT_EQ(wpgrDescribe(bytes.data(), bytes.size(), 3, &described, &error), WPGM_OK);
    EXPECT_EQ(described.pageWidth, 10836u);
    EXPECT_EQ(described.pageHeight, 7623u);
    EXPECT_EQ(described.shapes, 161u);
    EXPECT_EQ(described.skippedRecords, 1u);
    // One past the last stream, to pin the upper bound of the numbering.
    EXPECT_EQ(wpgrDescribe(bytes.data(), bytes.size(), 4, &described, &error), WPGM_BAD_ARGUMENT);
    EXPECT_THAT(error.reason, HasSubstr("there is no stream 4 among 3"));
}

TEST(HostRender, PlacedBitmapsAreDrawnWhenAFilterLoadsThem) {
    DrawingBuilder builder(1200, 1200);
    // The tiny segment gives the file a shape, as a file with only a bitmap counts as having no
    // drawing. The bitmap is not counted: shapes() stays 1.
    builder.colormap(0, {{200, 0, 0}, {0, 0, 200}}).segment({0, 0}, {10, 10});
    builder.placedBitmap(0, {0, 0}, {1200, 1200}, 2, 1, 8, wpgtest::literalRows({{0, 1}}));
    const ScratchDirectory scratch;
    scratch.write("placed.wpg", builder.end());
    const std::string file = scratch.file("placed.wpg");
    const wpghost::Drawing drawing = wpghost::readDrawing(file);
    EXPECT_EQ(drawing.pageWidth(), 1200);
    EXPECT_EQ(drawing.shapes(), 1u);
    EXPECT_TRUE(drawing.skippedTypes().empty());
    wpghost::RenderOptions options;
    options.width = 100;
    const wpghost::Filter filter = wpghost::Filter::open(WPG_FILTER_LIBRARY);
    // The filter and the file name go together: the bitmap is loaded from that file through the
    // filter. The call without them draws the same page and leaves the bitmap out.
    const wpghost::RenderedDrawing with =
        wpghost::renderDrawing(drawing, wpghost::RenderFormat::Rgba, options, filter, file);
    const wpghost::RenderedDrawing without =
        wpghost::renderDrawing(drawing, wpghost::RenderFormat::Rgba, options);
    // Row 50 of the 100 x 100 raster, at columns 20 and 80, one in each half of the two-pixel
    // bitmap. The offsets are 20080 and 20320, and adding 2 reaches the blue byte.
    const size_t left = (50 * 100 + 20) * 4, right = (50 * 100 + 80) * 4;
    EXPECT_EQ(with.bytes[left], 200);
    EXPECT_EQ(with.bytes[right + 2], 200);
    EXPECT_EQ(without.bytes[left], 255); // the page
}

} // namespace
