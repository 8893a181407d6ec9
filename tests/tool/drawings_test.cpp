// wpgtool on drawings, through the built binary: info in its three forms,
// decode to PNG at a resolution or a size, to SVG and PDF, the extensions it
// refuses, the memory budget, placed bitmaps, extract. The drawings come
// from the drawing builder; sizes and colours are worked out here.
#include "drawing_builder.hpp"
#include "tool_test.hpp"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using wpgtest::Bytes;
using wpgtest::DrawingBuilder;

// Adds nothing to the base; it gives these tests a group name of their own and a base for the
// parameterised sizes below.
class Drawings : public ToolTest {};

// One inch by half an inch: a dark red square in the middle, outlined.
Bytes redSquare() {
    // The page is in units of 1200 to the inch, so 1200 x 600 is 1.00 x 0.50 inches. Tests count
    // on the exact make-up: the polygon, polyline and ellipse are the three shapes, and records
    // 0x19 and 0x11 are the two skipped ones. Adding a record here changes the expected output of
    // info.
    DrawingBuilder builder(1200, 600);
    builder.record(0x19, Bytes(5, 0)).record(0x11, Bytes(20, '%'));
    // The square spans x 400 to 800 and y 100 to 500, so its centre (600, 300) is the centre of
    // the page, where the size tests sample the fill colour.
    builder.fill(1, 4).line(1, 0, 12).polygon({{400, 100}, {800, 100}, {800, 500}, {400, 500}});
    builder.line(1, 9, 1).polyline({{0, 20}, {300, 20}}).ellipse({100, 100}, 50, 50);
    return builder.end();
}

// A drawing that places a 2 x 1 bitmap (red, blue) in a box, turned 90 degrees.
Bytes placedBitmap() {
    // The segment is the drawing's one shape; the bitmap is not counted with the shapes but listed
    // as picture 2. Its pixels are indices 0 and 1, so red is on the left as stored.
    DrawingBuilder builder(1200, 1200);
    builder.colormap(0, {{200, 0, 0}, {0, 0, 200}});
    builder.segment({0, 0}, {1200, 1200});
    builder.placedBitmap(90, {200, 300}, {1000, 700}, 2, 1, 8, wpgtest::literalRows({{0, 1}}));
    return builder.end();
}

// Setting the fill and line attributes must count neither as a shape nor as a skipped record,
// which is why the counts are 3 and 2.
TEST_F(Drawings, InfoListsADrawingAsOnePicture) {
    put("d.wpg", redSquare());
    const ToolRun plain = run({"info", "d.wpg"});
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out, "d.wpg: drawing, 1.00 x 0.50 inches, 3 shapes, 2 records (type 0x19, "
                         "PostScript 0x11) skipped\n");
    const ToolRun verbose = run({"info", "-v", "d.wpg"});
    EXPECT_EQ(verbose.status, 0) << verbose.err;
    // The size is taken from the builder, so this line holds when the drawing is changed.
    EXPECT_THAT(verbose.out,
                HasSubstr("\n  d.wpg: " + std::to_string(redSquare().size()) + " bytes\n"));
    const ToolRun json = run({"info", "--json", "d.wpg"});
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_THAT(json.out, HasSubstr("\"pictures\": [{\"picture\": 1, \"drawing\": true, "
                                    "\"pageWidth\": 1200, \"pageHeight\": 600, \"widthInches\": "
                                    "1.00, \"heightInches\": 0.50, \"shapes\": 3, "
                                    "\"skippedRecords\": 2"));
    // JSON gives record types in decimal: 17 is the 0x11 of the plain listing.
    EXPECT_THAT(json.out, HasSubstr("{\"type\": 17, \"name\": \"PostScript\", \"count\": 1"));
}

struct SizeCase {
    std::vector<std::string> options;
    int width, height;
};

class DrawingSizes : public Drawings, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(DrawingSizes, DecodeRendersAnRgbPngOfThatSize) {
    put("d.wpg", redSquare());
    std::vector<std::string> arguments = {"decode", "d.wpg", "-o", "d.png"};
    arguments.insert(arguments.end(), GetParam().options.begin(), GetParam().options.end());
    const ToolRun result = run(arguments);
    ASSERT_EQ(result.status, 0) << result.err;
    const PngFacts facts = readPngFacts(path("d.png"));
    EXPECT_EQ(facts.width, GetParam().width);
    EXPECT_EQ(facts.height, GetParam().height);
    EXPECT_EQ(facts.colorType, 2); // RGB
    const std::vector<Rgb> pixels = readPngPixels(path("d.png"));
    const auto at = [&](int x, int y) { return pixels[size_t(y) * size_t(facts.width) + x]; };
    // The middle of the page is inside the red square at each of the sizes tested, so one check
    // serves them all.
    EXPECT_EQ(at(facts.width / 2, facts.height / 2), (Rgb{0xAA, 0, 0}));
    // One pixel in from the top right corner, where no shape reaches, so the paper must be white.
    EXPECT_EQ(at(facts.width - 2, 1), (Rgb{255, 255, 255}));
}

// With no options the drawing is rendered at 150 dpi, giving 150 x 75. One side alone sets the
// other by the page's ratio of 2 to 1, so a width of 60 gives a height of 30. Both together are
// taken as they are, even when the ratio differs, as in 50 x 50.
INSTANTIATE_TEST_SUITE_P(Options, DrawingSizes,
                         ::testing::Values(SizeCase{{}, 150, 75},
                                           SizeCase{{"--dpi", "300"}, 300, 150},
                                           SizeCase{{"--width", "60"}, 60, 30},
                                           SizeCase{{"--height", "30"}, 60, 30},
                                           SizeCase{{"--width", "50", "--height", "50"}, 50, 50}));

TEST_F(Drawings, DecodeWritesSvgAndPdfByExtensionOrFormat) {
    put("d.wpg", redSquare());
    ASSERT_EQ(run({"decode", "d.wpg", "-o", "d.svg", "-q"}).status, 0);
    const Bytes svg = bytes("d.svg");
    const std::string svgText(svg.begin(), svg.end());
    EXPECT_THAT(svgText, StartsWith("<?xml"));
    // SVG and PDF keep the physical size instead of a pixel count, so the page's inches must
    // appear in the file.
    EXPECT_THAT(svgText, HasSubstr("width=\"1in\" height=\"0.5in\""));
    ASSERT_EQ(run({"decode", "d.wpg", "-o", "d.pdf", "-q"}).status, 0);
    const Bytes pdf = bytes("d.pdf");
    EXPECT_THAT(std::string(pdf.begin(), pdf.end()), StartsWith("%PDF-"));
    // PDF measures in points, 72 to the inch: 1 x 0.5 inches is 72 x 36.
    EXPECT_THAT(std::string(pdf.begin(), pdf.end()), HasSubstr("/MediaBox [ 0 0 72 36 ]"));
    // With -d there is no output name to take an extension from, so --format decides both the kind
    // of file and its ending.
    ASSERT_EQ(run({"decode", "d.wpg", "-d", "out", "--format", "pdf", "-q"}).status, 0);
    EXPECT_THAT(listing("out"), ElementsAre("d.pdf"));
}

TEST_F(Drawings, AnExtensionDecodeCannotWriteIsRefusedWithTheOnesItCan) {
    put("d.wpg", redSquare());
    // Refused before anything is read, as a usage error: the table of the
    // formats the tool writes lists what decode can.
    const ToolRun result = run({"decode", "d.wpg", "-o", "d.jpg"});
    // Status 2 marks a wrong command line, as opposed to 1 for a file that could not be converted.
    EXPECT_EQ(result.status, 2);
    EXPECT_THAT(result.err,
                HasSubstr("d.jpg: decode does not write .jpg files; it writes .png, .svg, .pdf"));
    EXPECT_FALSE(exists("d.jpg"));
    const ToolRun format = run({"decode", "d.wpg", "-d", "out", "--format", "gif"});
    EXPECT_EQ(format.status, 2);
    EXPECT_THAT(format.err, HasSubstr("--format gif: decode writes png, svg, pdf"));
}

// The input file is tiny, so what counts is the size of the rendered page: 3000 x 3000 pixels at 4
// bytes each is 36,000,000 bytes, about 34 MiB against a budget of 16.
TEST_F(Drawings, TheRenderIsCheckedAgainstTheMemoryBudgetBeforeDrawing) {
    DrawingBuilder builder(24000, 24000); // 20 inches: 3000 x 3000 at 150 dpi, 34 MiB
    put("big.wpg", builder.polygon({{0, 0}, {24000, 0}, {0, 24000}}).end());
    const ToolRun result = run({"decode", "big.wpg", "-o", "big.png", "--max-memory", "16M"});
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.err, HasSubstr("3000 x 3000 pixels"));
    EXPECT_THAT(result.err, HasSubstr("--max-memory"));
    EXPECT_FALSE(exists("big.png"));
    // The same budget is enough at a lower resolution: 50 dpi gives 1000 x 1000 pixels, about 3.8
    // MiB. So the refusal depends on the render and not on the drawing.
    EXPECT_EQ(
        run({"decode", "big.wpg", "-o", "big.png", "--max-memory", "16M", "--dpi", "50"}).status,
        0);
}

TEST_F(Drawings, APlacedBitmapIsAPictureOfItsOwnWithItsPlacement) {
    put("p.wpg", placedBitmap());
    const ToolRun info = run({"info", "p.wpg"});
    EXPECT_EQ(info.status, 0) << info.err;
    // The bitmap is listed at its stored size of 2 x 1, with the box and the angle given apart.
    EXPECT_EQ(info.out, "p.wpg: 2 pictures\n"
                        "  picture 1: drawing, 1.00 x 1.00 inches, 1 shape\n"
                        "  picture 2: 2 x 1, 8 bpp, 300 x 300 dpi, Run Length, 4 bytes "
                        "uncompressed, palette of 2 colours, placed at (200, 300)-(1000, 700), "
                        "turned 90 degrees\n");
    EXPECT_THAT(run({"info", "--json", "p.wpg"}).out,
                HasSubstr("\"placement\": {\"box\": [200, 300, 1000, 700], \"angle\": 90}"));
    // --all: the drawing, then the bitmap as stored.
    ASSERT_EQ(run({"decode", "--all", "p.wpg", "-q"}).status, 0);
    // Without --apply-rotation the angle is left out, so the picture keeps its stored 2 x 1 shape.
    const PngFacts stored = readPngFacts(path("p-2.png"));
    EXPECT_EQ(stored.width, 2);
    EXPECT_EQ(stored.height, 1);
    // The drawing draws it turned in its box: the box's left end (red) goes
    // down. Page x 600, y 400 is pixel (75, 100); y 350 and 650 either side.
    const std::vector<Rgb> page = readPngPixels(path("p-1.png"));
    // Page y grows upwards and image rows grow downwards, so the row is 150 minus y / 8, with 8
    // page units to a pixel. Here 350 / 8 is 43, which gives row 107, below the box's middle; 650
    // / 8 is 81, which gives row 69, above it. Column 85 is inside the box in both.
    EXPECT_EQ(page[size_t(150 - 350 / 8) * 150 + 75 + 10], (Rgb{200, 0, 0}));
    EXPECT_EQ(page[size_t(150 - 650 / 8) * 150 + 75 + 10], (Rgb{0, 0, 200}));
    // --apply-rotation turns it as the drawing does: 1 x 2, red below.
    ASSERT_EQ(run({"decode", "p.wpg", "--picture", "2", "--apply-rotation", "-o", "t.png"}).status,
              0);
    const PngFacts turned = readPngFacts(path("t.png"));
    EXPECT_EQ(turned.width, 1);
    EXPECT_EQ(turned.height, 2);
    // Rows are read from the top, so blue comes first and red below it, the same way round as on
    // the rendered page.
    EXPECT_THAT(readPngPixels(path("t.png")), ElementsAre(Rgb{0, 0, 200}, Rgb{200, 0, 0}));
}

TEST_F(Drawings, ExtractOfADrawingGivesItsStreamWhichListsTheSame) {
    put("p.wpg", placedBitmap());
    ASSERT_EQ(run({"extract", "p.wpg", "-d", "x", "-q"}).status, 0);
    // The extracted drawing is the input byte for byte, with the placed bitmap still inside it.
    EXPECT_EQ(bytes("x/p-1.wpg"), placedBitmap());
    // Since the bitmap went along, info again finds more than one picture and numbers the drawing
    // as picture 1.
    EXPECT_THAT(run({"info", "x/p-1.wpg"}).out,
                HasSubstr("picture 1: drawing, 1.00 x 1.00 inches, 1 shape\n"));
}

TEST_F(Drawings, ADamagedDrawingFailsWithTheRecordAndItsOffset) {
    DrawingBuilder builder(1200, 1200);
    // The segment is whole and the ellipse record after it is too short, 10 bytes instead of 16.
    // The message must therefore point at the second record, by its offset from the start of the
    // file.
    builder.segment({0, 0}, {5, 5}).record(0x09, Bytes(10, 0));
    put("bad.wpg", builder.end());
    const ToolRun info = run({"info", "bad.wpg"});
    EXPECT_EQ(info.status, 1);
    EXPECT_THAT(info.err, HasSubstr("damaged drawing: the ellipse record (type 0x09) at offset 34 "
                                    "holds 10 bytes where its layout needs 16"));
    const ToolRun decode = run({"decode", "bad.wpg"});
    EXPECT_EQ(decode.status, 1);
    EXPECT_THAT(decode.err, HasSubstr("at offset 34"));
    // The segment before the damage could have been drawn, yet a damaged drawing must not leave a
    // partial PNG.
    EXPECT_FALSE(exists("bad.png"));
}

} // namespace
