// Drawings rendered with cairo: pixels well inside fills (the exact colour),
// well outside (the page), on thick lines, the y direction and placed
// bitmaps; the budget and sizes; the SVG's elements and page size, the PDF's
// page. The drawings come from the drawing builder, the colours from the
// PC palette entries the test names.
#include "drawing_builder.hpp"
#include "drawing_reader.hpp"
#include "render.hpp"
#include "wpg_views.h"

#include <gmock/gmock.h>

#include <functional>
#include <regex>

namespace {

using ::testing::HasSubstr;
using wpg::drawing::Drawing;
using wpgtest::Bytes;
using wpgtest::DrawingBuilder;
using wpgtest::DrawPoint;

// A page of 1200 x 1200 units (one inch) at 100 dpi: 100 x 100 pixels, a
// pixel 12 units; page point (x, y) is pixel (x / 12, 100 - y / 12).
constexpr uint16_t kPage = 1200;
constexpr uint32_t kPixels = 100;

struct Rgba {
    uint8_t r, g, b, a;
    friend bool operator==(const Rgba &, const Rgba &) = default;
    // Without the casts to int the stream would print the uint8_t values as characters, and a
    // failed comparison would be unreadable.
    friend std::ostream &operator<<(std::ostream &out, const Rgba &c) {
        return out << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a)
                   << ")";
    }
};
constexpr Rgba kWhite{255, 255, 255, 255};
constexpr Rgba kDarkRed{0xAA, 0, 0, 255};         // PC colour 4
constexpr Rgba kDarkGreen{0, 0xAA, 0, 255};       // 2
constexpr Rgba kLightBlue{0x55, 0x55, 0xFF, 255}; // 9
constexpr Rgba kBlack{0, 0, 0, 255};

// The range only points into bytes, which must outlive the view. Callers pass a temporary and go
// on using the drawing after both are gone, so the drawing must not depend on either.
Drawing readBytes(const Bytes &bytes) {
    const KrnViewRange range{KRN_VIEW_MEMORY, bytes.data(), -1, nullptr, 0, bytes.size()};
    const wpghost::View view({range});
    return wpgrender::readDrawingView(view);
}

// Renders once, in the constructor, to a fixed 100 x 100 raster, and then answers for single
// pixels. By default there is no bitmap source and the page is white.
class Rendered {
public:
    Rendered(const Drawing &drawing, const wpgrender::BitmapSource &bitmaps = {},
             bool transparent = false) {
        wpgrender::RasterOptions options;
        options.transparent = transparent;
        rows_ = wpgrender::renderRgba(drawing, {kPixels, kPixels}, bitmaps, options);
    }
    // Rows run from the top with no padding, four bytes a pixel: at(50, 50) reads from byte (50 *
    // 100 + 50) * 4 = 20200. Nothing checks the range, so x and y must stay below 100.
    Rgba at(uint32_t x, uint32_t y) const {
        const uint8_t *p = rows_.data() + (size_t{y} * kPixels + x) * 4;
        return {p[0], p[1], p[2], p[3]};
    }

private:
    std::vector<uint8_t> rows_;
};

struct PixelProbe {
    uint32_t x, y;
    Rgba colour;
};

// The build function only adds records; the test makes the page before it and calls end() after
// it. Probes are raster positions, with y counted from the top.
struct PixelCase {
    const char *name;
    std::function<void(DrawingBuilder &)> build;
    std::vector<PixelProbe> probes;
};

// In pixels this is columns 25 to 75 and rows 25 to 75, symmetric about the centre, so it cannot
// show a flipped y axis; the "y up" case does that.
const std::vector<DrawPoint> kCentreSquare = {{300, 300}, {900, 300}, {900, 900}, {300, 900}};

// Fill takes a kind and a colour, line a style, a colour and a width in units. Both stay in effect
// for the shapes that follow, so cases that test a fill alone set line(0, 0, 0) to keep outlines
// out of the probes.
const PixelCase kPixelCases[] = {
    {"solid polygon, no line",
     [](DrawingBuilder &b) { b.fill(1, 4).line(0, 0, 0).polygon(kCentreSquare); },
     {{50, 50, kDarkRed}, {30, 30, kDarkRed}, {10, 10, kWhite}, {90, 90, kWhite}}},
    // A thick outline (120 units, 10 pixels) straddles the edge at x = 300.
    {"filled then outlined",
     [](DrawingBuilder &b) { b.fill(1, 4).line(1, 9, 120).polygon(kCentreSquare); },
     {{50, 50, kDarkRed}, {25, 50, kLightBlue}, {22, 50, kLightBlue}, {15, 50, kWhite}}},
    {"hollow and hatched fills leave the inside",
     [](DrawingBuilder &b) {
         // Kind 0 is hollow and still gets its outline: 24 units are 2 pixels astride x = 25, so
         // the probe at column 25 is black.
         b.fill(0, 4).line(1, 0, 24).polygon(kCentreSquare);
         // The second square covers columns 0 to 16 and rows 84 to 99, and the probe at (8, 92) is
         // near its middle. Its hatching is not drawn, so the page shows through.
         b.fill(11, 4).polygon({{0, 0}, {200, 0}, {200, 200}, {0, 200}});
     },
     {{50, 50, kWhite}, {8, 92, kWhite}, {25, 50, kBlack}}},
    // y grows upwards: the page's lower-left quarter is the image's.
    {"y up",
     [](DrawingBuilder &b) {
         // The square fills columns 0 to 49 and rows 50 to 99. If y were not turned over, the
         // colour would be at (20, 20) instead of (20, 80).
         b.fill(1, 2).line(0, 0, 0).polygon({{0, 0}, {600, 0}, {600, 600}, {0, 600}});
     },
     {{20, 80, kDarkGreen}, {20, 20, kWhite}, {80, 80, kWhite}}},
    {"rectangle from its lower-left corner",
     [](DrawingBuilder &b) { b.fill(1, 2).line(0, 0, 0).rectangle(600, 600, 600, 600); },
     {{80, 20, kDarkGreen}, {20, 80, kWhite}, {20, 20, kWhite}}},
    {"thick polyline",
     [](DrawingBuilder &b) {
         // Page y 600 is the boundary at row 50, and 120 units are 10 pixels, so the line covers
         // rows 45 to 54: row 47 is on it, rows 40 and 60 are clear.
         b.line(1, 9, 120).polyline({{120, 600}, {1080, 600}});
     },
     {{50, 50, kLightBlue}, {50, 47, kLightBlue}, {50, 40, kWhite}, {50, 60, kWhite}}},
    // Dashed kinds of unknown pattern (4, 7) are drawn solid: no gaps along it.
    {"dashed styles drawn solid",
     [](DrawingBuilder &b) {
         // This line covers rows 45 to 54 and the next, at page y 300, rows 70 to 79. Several
         // probes along each are needed, as a single one could fall on a dash.
         b.line(4, 4, 120).polyline({{0, 600}, {1200, 600}});
         b.line(7, 4, 120).polyline({{0, 300}, {1200, 300}});
     },
     {{10, 50, kDarkRed},
      {30, 50, kDarkRed},
      {50, 50, kDarkRed},
      {70, 50, kDarkRed},
      {90, 50, kDarkRed},
      {15, 75, kDarkRed},
      {45, 75, kDarkRed},
      {85, 75, kDarkRed}}},
    {"line record",
     [](DrawingBuilder &b) {
         // 240 units are 20 pixels, so the line covers columns 40 to 59 over the full height of
         // the page.
         b.line(1, 4, 240).segment({600, 0}, {600, 1200});
     },
     {{50, 10, kDarkRed}, {50, 90, kDarkRed}, {20, 50, kWhite}}},
    {"whole ellipse filled",
     [](DrawingBuilder &b) {
         // A radius of 300 units is 25 pixels. The probe at (50, 30) is 20 from the centre and
         // inside; (28, 28) is about 31 away, outside the circle but within its bounding box, so a
         // filled box would fail.
         b.fill(1, 4).line(0, 0, 0).ellipse({600, 600}, 300, 300);
     },
     {{50, 50, kDarkRed}, {50, 30, kDarkRed}, {28, 28, kWhite}}},
    // Turned by 90 degrees a wide ellipse stands upright.
    {"ellipse turned",
     [](DrawingBuilder &b) {
         // The radii are 45 and 10 pixels. Turned upright, the ellipse reaches from row 5 to row
         // 95 but only from column 40 to 60; unturned, the two probes would give the opposite
         // colours.
         b.fill(1, 4).line(0, 0, 0).ellipse({600, 600}, 540, 120, 90);
     },
     {{50, 10, kDarkRed}, {10, 50, kWhite}}},
    {"curve",
     [](DrawingBuilder &b) {
         // All four points have the same y, so the curve is a straight stroke along row 50 and the
         // probes need no curve arithmetic.
         b.line(1, 4, 120).curve({{120, 600}, {400, 600}, {800, 600}, {1080, 600}});
     },
     {{50, 50, kDarkRed}, {50, 30, kWhite}}},
    {"colour from a colormap",
     [](DrawingBuilder &b) {
         // The map starts at entry 0, so colour 1 is its second entry, (200, 100, 50), in place of
         // the PC palette's. The colormap record comes before the shape that uses it.
         b.colormap(0, {{1, 2, 3}, {200, 100, 50}}).fill(1, 1).line(0, 0, 0).polygon(kCentreSquare);
     },
     {{50, 50, {200, 100, 50, 255}}}},
};

class PixelRenders : public ::testing::TestWithParam<PixelCase> {};

TEST_P(PixelRenders, ColourWellInsideAndOutside) {
    DrawingBuilder builder(kPage, kPage);
    GetParam().build(builder);
    const Rendered image(readBytes(builder.end()));
    for (const PixelProbe &probe : GetParam().probes)
        EXPECT_EQ(image.at(probe.x, probe.y), probe.colour) << "at " << probe.x << ", " << probe.y;
}

INSTANTIATE_TEST_SUITE_P(Shapes, PixelRenders, ::testing::ValuesIn(kPixelCases),
                         [](const auto &param) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so "y up" becomes "y_up". Case names must still differ after
                             // the replacement, since duplicate test names are refused.
                             std::string name = param.param.name;
                             // The loop takes each character by reference to change it in place.
                             // The cast to unsigned char matters because std::isalnum is undefined
                             // for negative values.
                             for (char &c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

TEST(Render, ATransparentPageLeavesTheOutsideClear) {
    DrawingBuilder builder(kPage, kPage);
    builder.fill(1, 4).line(0, 0, 0).polygon(kCentreSquare);
    // The fill must stay fully opaque, as kDarkRed includes alpha 255. Outside it only the alpha
    // is compared, since the colour of a clear pixel has no meaning.
    const Rendered image(readBytes(builder.end()), {}, true);
    EXPECT_EQ(image.at(50, 50), kDarkRed);
    EXPECT_EQ(image.at(5, 5).a, 0);
}

// A bitmap of two pixels, red then blue, stretched over the left half of the
// page's lower half and turned by its angle about the box's centre.
struct BitmapCase {
    uint16_t angle;
    PixelProbe first, second;
};

class PlacedBitmaps : public ::testing::TestWithParam<BitmapCase> {};

TEST_P(PlacedBitmaps, AreStretchedOverTheirBoxAndTurned) {
    DrawingBuilder builder(kPage, kPage);
    // The box runs from corner to corner of the page, so before turning each of the two bitmap
    // pixels covers 50 columns by 100 rows.
    builder.placedBitmap(GetParam().angle, {0, 0}, {1200, 1200}, 2, 1, 8,
                         wpgtest::literalRows({{0, 1}}));
    // The renderer asks for a bitmap by its index in the drawing, and the source fills the image
    // and returns true, or returns false when it has none. The colours come from this image's own
    // palette, so the drawing needs no colormap here.
    const wpgrender::BitmapSource source = [](uint32_t index, wpghost::Image &image) {
        if (index != 0) return false;
        image = wpghost::Image(2, 1, 8);
        image.palette = {{200, 0, 0}, {0, 0, 200}};
        image.setPixel(0, 0, 0);
        image.setPixel(1, 0, 1);
        return true;
    };
    const Rendered image(readBytes(builder.end()), source);
    const BitmapCase &c = GetParam();
    EXPECT_EQ(image.at(c.first.x, c.first.y), c.first.colour);
    EXPECT_EQ(image.at(c.second.x, c.second.y), c.second.colour);
}

constexpr Rgba kRed{200, 0, 0, 255};
constexpr Rgba kBlue{0, 0, 200, 255};
// The probes lie 30 pixels from the centre. Unturned, red is at (20, 50); 180 degrees takes it to
// (80, 50), and 90 degrees counter-clockwise takes it to (50, 80), which is low on the page
// because rows count downwards.
INSTANTIATE_TEST_SUITE_P(Angles, PlacedBitmaps,
                         ::testing::Values(BitmapCase{0, {20, 50, kRed}, {80, 50, kBlue}},
                                           BitmapCase{180, {20, 50, kBlue}, {80, 50, kRed}},
                                           // Counter-clockwise: the left end goes down.
                                           BitmapCase{90, {50, 80, kRed}, {50, 20, kBlue}}));

TEST(Render, TextPrintsInsideItsBoxOnly) {
    DrawingBuilder builder(kPage, kPage);
    // The box is given by two opposite corners, and the size of 360 units is 30 pixels, which fits
    // the box's 40 rows.
    builder.text({120, 600}, {1080, 1080}, 360, "HH");
    const Rendered image(readBytes(builder.end()));
    int inside = 0, outside = 0;
    for (uint32_t y = 0; y < kPixels; ++y)
        for (uint32_t x = 0; x < kPixels; ++x) {
            // Glyph edges are blended with the white page, so a pixel counts as dark only when its
            // red value is below half.
            const bool dark = image.at(x, y).r < 128;
            // The box: x 10..90, rows 10..50 (page y 1080..600).
            const bool inBox = x >= 10 && x < 90 && y >= 10 && y < 50;
            (inBox ? inside : outside) += dark;
        }
    // The box has 80 * 40 = 3200 pixels. Asking for just over 50 dark ones shows that text was
    // drawn without fixing the glyphs' shapes, while a single dark pixel outside fails the test.
    EXPECT_GT(inside, 50);
    EXPECT_EQ(outside, 0);
}

TEST(Render, SizesFollowTheResolutionOrTheAspect) {
    DrawingBuilder builder(7522, 11632);
    const Drawing drawing = readBytes(builder.end());
    const wpgrender::RasterSize at150 = wpgrender::rasterSize(drawing, 150);
    EXPECT_EQ(at150.width, 940u); // 7522 / 1200 x 150 = 940.25
    EXPECT_EQ(at150.height, 1454u);
    // A width given in pixels wins over the resolution, and the height follows from the page's
    // aspect.
    const wpgrender::RasterSize wide = wpgrender::rasterSize(drawing, 150, 500);
    EXPECT_EQ(wide.width, 500u);
    EXPECT_EQ(wide.height, 773u); // 500 x 11632 / 7522 = 773.2
    // Zero leaves the width open, so the height decides: 100 * 7522 / 11632 = 64.7, rounded to 65.
    EXPECT_EQ(wpgrender::rasterSize(drawing, 150, 0, 100).width, 65u);
    // Four bytes a pixel with no row padding: 5,467,040 bytes. The product is formed in 64 bits
    // because large rasters would overflow 32.
    EXPECT_EQ(wpgrender::rasterBytes(at150), uint64_t{4} * 940 * 1454);
}

TEST(Render, TooLargeForTheBudgetOrForARasterIsRefusedBeforeDrawing) {
    DrawingBuilder builder(65535, 65535);
    const Drawing drawing = readBytes(builder.end());
    // At 1200 dpi one unit is one pixel, so each side would be 65535 pixels.
    EXPECT_THAT([&] { wpgrender::rasterSize(drawing, 1200); },
                ::testing::ThrowsMessage<wpghost::Error>(HasSubstr("larger than the 32767")));
    wpgrender::RasterOptions options;
    // The budget is 4 MiB, while 2000 * 2000 * 4 = 16,000,000 bytes are about 15.3 MiB, which the
    // message gives as 15.
    options.maxBytes = uint64_t{4} << 20;
    EXPECT_THAT(
        [&] {
            wpgrender::renderRgba(drawing, {2000, 2000}, {}, options);
        },
        ::testing::ThrowsMessage<wpghost::Error>(
            HasSubstr("2000 x 2000 pixels needs 15 MiB, more than the 4 MiB allowed")));
}

TEST(Render, PngIsRgbOnAWhitePageOrRgbaWhenTransparent) {
    DrawingBuilder builder(kPage, kPage);
    const Drawing drawing = readBytes(builder.end());
    for (const bool transparent : {false, true}) {
        wpgrender::RasterOptions options;
        options.transparent = transparent;
        const Bytes png = wpgrender::renderPng(drawing, {30, 20}, {}, options);
        // The 8 signature bytes and the 25 of the whole IHDR chunk make 33, so this check must
        // stop the test before the fixed positions below are read.
        ASSERT_GT(png.size(), 33u);
        // Byte 0 is the signature's non-text 0x89, so the letters start at 1.
        EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
        // IHDR: width and height big-endian at 16 and 20, colour type at 25.
        EXPECT_EQ(png[19], 30);
        // Only the lowest byte of each four-byte size is read, which is enough for sizes below
        // 256.
        EXPECT_EQ(png[23], 20);
        EXPECT_EQ(png[24], 8);
        // In PNG, colour type 6 is RGB with alpha and 2 is plain RGB.
        EXPECT_EQ(png[25], transparent ? 6 : 2);
    }
}

// The elements of an SVG document by name, and its root's attributes.
struct SvgDocument {
    std::map<std::string, int> elements;
    std::string width, height;
};

// A tag scan by regular expression, not an XML parser: enough to count elements and read the
// root's size. It relies on attribute values that hold no ">", which would end a tag early.
SvgDocument parseSvg(const std::string &text) {
    SvgDocument document;
    // The name must start with a letter right after "<", so closing tags and the XML declaration
    // do not match and each element counts once. Self-closing tags do match.
    const std::regex tag("<([a-zA-Z][a-zA-Z0-9:]*)([^>]*)>");
    // The iterators refer to text and tag without copying them, so the regex needs a name and must
    // live as long as the loop.
    for (auto it = std::sregex_iterator(text.begin(), text.end(), tag);
         it != std::sregex_iterator(); ++it) {
        const std::string name = (*it)[1];
        ++document.elements[name];
        if (name != "svg") continue;
        const std::string attributes = (*it)[2];
        std::smatch value;
        // The backslash before the last quote is needed by C++, not by the pattern: a bare
        // parenthesis and quote together would end the raw string there.
        if (std::regex_search(attributes, value, std::regex(R"(\bwidth="([^"]*)\")")))
            document.width = value[1];
        if (std::regex_search(attributes, value, std::regex(R"(\bheight="([^"]*)\")")))
            document.height = value[1];
    }
    return document;
}

TEST(Render, SvgHoldsAPathForEachShapeOnAPageInInches) {
    DrawingBuilder builder(7200, 3600); // 6 x 3 inches
    // The polygon comes before the line call and the polyline after it. With the ellipse and the
    // rectangle below, that makes four shapes for the four paths expected.
    builder.fill(1, 4).polygon(kCentreSquare).line(1, 9, 24).polyline({{0, 0}, {7200, 3600}});
    builder.ellipse({3600, 1800}, 600, 300).rectangle(10, 10, 100, 100);
    const Drawing drawing = readBytes(builder.end());
    const Bytes bytes = wpgrender::renderVector(drawing, wpgrender::VectorFormat::Svg, {});
    const SvgDocument svg = parseSvg(std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(svg.width, "6in");
    EXPECT_EQ(svg.height, "3in");
    EXPECT_EQ(svg.elements.at("svg"), 1);
    // One path a shape: cairo writes a fill and its outline as one path.
    EXPECT_EQ(svg.elements.at("path"), 4);
    // An image element would mean that part of the drawing had been turned into pixels instead of
    // staying vector.
    EXPECT_EQ(svg.elements.count("image"), 0u);
}

TEST(Render, PdfIsOnePageOfTheDrawingsSizeInPoints) {
    DrawingBuilder builder(7200, 3600);
    builder.polygon(kCentreSquare);
    const Bytes bytes =
        wpgrender::renderVector(readBytes(builder.end()), wpgrender::VectorFormat::Pdf, {});
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(text.substr(0, 5), "%PDF-");
    // A PDF point is 1/72 inch: 7200 / 1200 * 72 = 432 and 3600 / 1200 * 72 = 216. The match is on
    // exact text, so it also depends on how cairo spaces the box.
    EXPECT_THAT(text, HasSubstr("/MediaBox [ 0 0 432 216 ]"));
    EXPECT_THAT(text, HasSubstr("/Count 1"));
}

TEST(Render, ADamagedDrawingGivesTheReadersReason) {
    DrawingBuilder builder(kPage, kPage);
    // Three bytes are too few for an ellipse. The error must come while the records are read,
    // before anything is rendered.
    builder.record(0x09, Bytes(3, 0));
    EXPECT_THAT([&] { readBytes(builder.end()); },
                ::testing::ThrowsMessage<wpghost::Error>(HasSubstr(
                    "damaged drawing: the ellipse record (type 0x09) at offset 24 holds 3")));
}

} // namespace
