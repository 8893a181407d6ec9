// The memory API (and so the Python package) lists and extracts what
// wpgtool info and extract do, drawings included: the same pictures,
// numbered alike and of the same kinds, and the same bytes, for WPG files
// and documents of shapes and bitmaps made by the builders.
#include "drawing_builder.hpp"
#include "tool_test.hpp"
#include "wp_document_builder.hpp"
#include "wpg_memory.h"

#include <string>

namespace {

using wpgtest::Bytes;
using wpgtest::DrawingBuilder;
using wpgtest::WpDocumentBuilder;
using wpgtest::WpgBuilder;

constexpr int32_t kBitmap = WPGM_PICTURE_BITMAP;
constexpr int32_t kVector = WPGM_PICTURE_VECTOR;
constexpr int32_t kDrawing = WPGM_PICTURE_DRAWING;

Bytes shapesOnly() {
    DrawingBuilder builder(2400, 1200);
    builder.fill(1, 2).rectangle(100, 100, 600, 300).ellipse({1200, 600}, 200, 100);
    return builder.end();
}

// Shapes with two second-form bitmaps among them: a drawing before them.
Bytes shapesAndBitmaps() {
    DrawingBuilder builder(1200, 1800);
    builder.colormap(0, {{200, 0, 0}, {0, 0, 200}});
    builder.segment({0, 0}, {1200, 1200});
    builder.placedBitmap(0, {200, 300}, {1000, 700}, 2, 1, 8, wpgtest::literalRows({{0, 1}}));
    builder.polygon({{10, 10}, {500, 10}, {500, 900}});
    builder.placedBitmap(45, {100, 900}, {700, 1500}, 3, 2, 8,
                         wpgtest::literalRows({{1, 0, 1}, {0, 1, 0}}));
    return builder.end();
}

Bytes bitmapsOnly() {
    return WpgBuilder()
        .header()
        .start(4, 2)
        .colormap(0, {{1, 2, 3}, {4, 5, 6}})
        .bitmap(2, 1, 8, wpgtest::literalRows({{0, 1}}))
        .bitmap2(3, 1, 8, wpgtest::literalRows({{1, 1, 0}}))
        .end()
        .bytes();
}

// A document of a stream of bitmaps, one of shapes and a placed bitmap, and
// one of vector records that are no shape.
Bytes documentWithADrawing() {
    const Bytes drawing = shapesAndBitmaps();
    const Bytes bitmaps = bitmapsOnly();
    return WpDocumentBuilder()
        .stream(Bytes(bitmaps.begin() + 16, bitmaps.end()))
        .stream(Bytes(drawing.begin() + 16, drawing.end()))
        .stream(WpgBuilder().start(3, 2).record(0x02, Bytes(8, 1)).end().bytes())
        .build()
        .bytes;
}

struct AgreementCase {
    const char *name;
    Bytes (*make)();
    std::vector<int32_t> kinds; // as the builder made them
};

// What wpgtool info --json says of each picture: its kind, stream and a
// drawing's page.
struct ToolPicture {
    int32_t kind = WPGM_PICTURE_DAMAGED;
    int32_t stream = 0;
    uint32_t pageWidth = 0, pageHeight = 0;
};

uint32_t numberAfter(const std::string &text, const std::string &key) {
    const size_t at = text.find("\"" + key + "\": ");
    return at == std::string::npos ? 0 : uint32_t(std::stoul(text.substr(at + key.size() + 4)));
}

std::vector<ToolPicture> toolPictures(const std::string &json) {
    std::vector<ToolPicture> listed;
    const std::string mark = "{\"picture\": ";
    for (size_t at = json.find(mark); at != std::string::npos;) {
        const size_t next = json.find(mark, at + 1);
        const std::string entry = json.substr(at, next == std::string::npos ? next : next - at);
        ToolPicture picture;
        if (entry.find("\"drawing\": true") != std::string::npos)
            picture.kind = kDrawing;
        else if (entry.find("\"vectorOnly\": true") != std::string::npos)
            picture.kind = kVector;
        else if (entry.find("\"width\": ") != std::string::npos)
            picture.kind = kBitmap;
        picture.stream = int32_t(numberAfter(entry, "stream"));
        picture.pageWidth = numberAfter(entry, "pageWidth");
        picture.pageHeight = numberAfter(entry, "pageHeight");
        listed.push_back(picture);
        at = next;
    }
    return listed;
}

class MemoryAgreement : public ToolTest, public ::testing::WithParamInterface<AgreementCase> {};

TEST_P(MemoryAgreement, PicturesAndExtractedBytesAreTheTools) {
    const AgreementCase &test = GetParam();
    const Bytes file = test.make();
    put(test.name, file);
    const ToolRun info = run({"info", "--json", test.name});
    ASSERT_EQ(info.status, 0) << info.err;
    const std::vector<ToolPicture> tool = toolPictures(info.out);
    const ToolRun extract = run({"extract", "-q", test.name, "-d", "x"});
    ASSERT_EQ(extract.status, 0) << extract.err;
    const std::string stem = std::filesystem::path(test.name).stem().string();

    WpgmFile *opened = nullptr;
    ASSERT_EQ(wpgmOpen(file.data(), file.size(), &opened, nullptr), WPGM_OK);
    ASSERT_EQ(wpgmPictureCount(opened), int32_t(test.kinds.size()));
    ASSERT_EQ(tool.size(), test.kinds.size()) << info.out;
    for (int32_t index = 1; index <= wpgmPictureCount(opened); ++index) {
        const ToolPicture &listed = tool[size_t(index - 1)];
        uint32_t width = 0, height = 0;
        const int32_t kind = wpgmPictureKind(opened, index, &width, &height);
        EXPECT_EQ(kind, test.kinds[size_t(index - 1)]) << "picture " << index;
        EXPECT_EQ(kind, listed.kind) << "picture " << index;
        EXPECT_EQ(width, listed.pageWidth) << "picture " << index;
        EXPECT_EQ(height, listed.pageHeight) << "picture " << index;
        WpgmPicture picture{};
        ASSERT_EQ(wpgmPicture(opened, index, &picture, nullptr), WPGM_OK);
        EXPECT_EQ(picture.index, index);
        EXPECT_EQ(picture.stream, listed.stream) << "picture " << index;
        EXPECT_EQ(picture.recordType == 0, kind != kBitmap) << "picture " << index;

        uint8_t *block = nullptr;
        size_t size = 0;
        ASSERT_EQ(wpgmExtract(opened, index, &block, &size, nullptr), WPGM_OK);
        const Bytes extracted(block, block + size);
        wpgmFree(block);
        EXPECT_EQ(extracted, bytes("x/" + stem + "-" + std::to_string(index) + ".wpg"))
            << "picture " << index;
        // A drawing of a WPG file is the file, the bitmaps it places kept.
        if (kind == kDrawing && listed.stream == 0) {
            EXPECT_EQ(extracted, file);
        }
    }
    EXPECT_FALSE(exists("x/" + stem + "-" + std::to_string(test.kinds.size() + 1) + ".wpg"));
    wpgmClose(opened);
}

INSTANTIATE_TEST_SUITE_P(
    BuiltFiles, MemoryAgreement,
    ::testing::Values(AgreementCase{"shapes.wpg", shapesOnly, {kDrawing}},
                      AgreementCase{"placed.wpg", shapesAndBitmaps, {kDrawing, kBitmap, kBitmap}},
                      AgreementCase{"bitmaps.wpg", bitmapsOnly, {kBitmap, kBitmap}},
                      AgreementCase{"letter.wp",
                                    documentWithADrawing,
                                    {kBitmap, kBitmap, kDrawing, kBitmap, kBitmap, kVector}}),
    [](const auto &named) {
        std::string name = named.param.name;
        return name.substr(0, name.find('.'));
    });

// A drawing has nothing to load: its load is refused with the reason, and
// the bitmaps after it load as the tool numbers them.
TEST(MemoryDrawings, ADrawingIsRefusedByLoadAndItsBitmapsLoad) {
    const Bytes file = shapesAndBitmaps();
    WpgmFile *opened = nullptr;
    ASSERT_EQ(wpgmOpen(file.data(), file.size(), &opened, nullptr), WPGM_OK);
    uint8_t pixels[6] = {};
    WpgmError error{};
    EXPECT_EQ(wpgmLoad(opened, 1, WPGM_ROWS_UNPACKED, pixels, 2, 2, nullptr, &error),
              WPGM_UNSUPPORTED);
    EXPECT_THAT(error.reason, ::testing::HasSubstr("picture 1: a drawing"));
    WpgmImage image{};
    ASSERT_EQ(wpgmLoad(opened, 3, WPGM_ROWS_UNPACKED, pixels, 3, 6, &image, &error), WPGM_OK)
        << error.reason;
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(Bytes(pixels, pixels + 6), (Bytes{1, 0, 1, 0, 1, 0}));
    EXPECT_EQ(wpgmPictureKind(opened, 4, nullptr, nullptr), WPGM_BAD_ARGUMENT);
    EXPECT_EQ(wpgmPictureKind(nullptr, 1, nullptr, nullptr), WPGM_BAD_ARGUMENT);
    wpgmClose(opened);
}

} // namespace
