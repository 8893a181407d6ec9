// The drawing reader on files the drawing builder lays out from the format
// note, on the fake kernel: every shape and attribute record, colours in
// effect, skipped types, records that do not fit, limits, and the real
// drawings of the samples.
#include "drawing_builder.hpp"
#include "drawing_reader.hpp"
#include "kernel_test.hpp"
#include "layout.hpp"
#include "wpg_kernel.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

namespace {

using ::testing::HasSubstr;
using wpg::drawing::Drawing;
using wpg::drawing::ReadLimits;
using wpg::drawing::ReadResult;
using wpg::drawing::Rgb;
using wpg::drawing::Shape;
using wpg::drawing::ShapeKind;
using wpgtest::Bytes;
using wpgtest::DrawingBuilder;
using wpgtest::LengthForm;

class DrawingReader : public KernelTest {
protected:
    // Puts the bytes into the fake kernel under a fixed name, opens them, reads the drawing and
    // closes the file again, whether or not the reading succeeded. A second call in the same test
    // replaces the file.
    ReadResult read(const Bytes &bytes, Drawing &drawing, const ReadLimits &limits = {}) {
        kernel().putFile("drawing.wpg", bytes);
        const int32_t file = krnOpen("drawing.wpg", KRN_OPEN_BINARY, KRN_MODE_READABLE);
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and so cannot
        // stand in a function that returns a result.
        EXPECT_GE(file, 0);
        const ReadResult result = wpg::drawing::readDrawing(file, drawing, limits);
        krnClose(file);
        return result;
    }
};

// The offset of the first record after the header and a start record.
constexpr uint32_t kFirstShape = 16 + 8;

// One shape record and what should be read from it. The test supplies the start and end records,
// so build must add exactly one shape.
struct ShapeCase {
    const char *name;
    std::function<void(DrawingBuilder &)> build;
    std::function<void(const Drawing &, const Shape &)> check;
};

// Flattens a shape's points to x, y, x, y. The points of all shapes share one vector, and a shape
// holds just its first index and a count, so the walk starts at firstPoint and not at 0.
std::vector<uint16_t> coordinates(const Drawing &drawing, const Shape &shape) {
    std::vector<uint16_t> values;
    for (uint32_t i = 0; i < shape.pointCount; ++i) {
        values.push_back(drawing.points[shape.firstPoint + i].x);
        values.push_back(drawing.points[shape.firstPoint + i].y);
    }
    return values;
}

const ShapeCase kShapes[] = {
    {"line",
     [](DrawingBuilder &b) {
         b.segment({10, 20}, {300, 400});
     },
     [](const Drawing &d, const Shape &s) {
         EXPECT_EQ(s.kind, ShapeKind::Line);
         EXPECT_EQ(coordinates(d, s), (std::vector<uint16_t>{10, 20, 300, 400}));
     }},
    {"polyline",
     [](DrawingBuilder &b) {
         // 65535 is the largest coordinate of 16 bits and would come out as -1 if it were read as
         // signed.
         b.polyline({{1, 2}, {3, 4}, {65535, 0}});
     },
     [](const Drawing &d, const Shape &s) {
         EXPECT_EQ(s.kind, ShapeKind::Polyline);
         EXPECT_EQ(coordinates(d, s), (std::vector<uint16_t>{1, 2, 3, 4, 65535, 0}));
     }},
    {"rectangle", [](DrawingBuilder &b) { b.rectangle(100, 200, 50, 70); },
     [](const Drawing &, const Shape &s) {
         // The builder takes a corner and a size, while the shape keeps two corners: 100 + 50 =
         // 150 and 200 + 70 = 270.
         EXPECT_EQ(s.kind, ShapeKind::Rectangle);
         EXPECT_EQ(s.box.x1, 100);
         EXPECT_EQ(s.box.y1, 200);
         EXPECT_EQ(s.box.x2, 150);
         EXPECT_EQ(s.box.y2, 270);
     }},
    {"polygon",
     [](DrawingBuilder &b) {
         b.polygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
     },
     [](const Drawing &d, const Shape &s) {
         EXPECT_EQ(s.kind, ShapeKind::Polygon);
         EXPECT_EQ(coordinates(d, s), (std::vector<uint16_t>{0, 0, 100, 0, 100, 100, 0, 100}));
     }},
    {"ellipse",
     [](DrawingBuilder &b) {
         // All seven values differ, so two fields read in the wrong order cannot pass.
         b.ellipse({500, 600}, 90, 40, 30, 45, 270);
     },
     [](const Drawing &, const Shape &s) {
         EXPECT_EQ(s.kind, ShapeKind::Ellipse);
         EXPECT_EQ(s.centre.x, 500);
         EXPECT_EQ(s.centre.y, 600);
         EXPECT_EQ(s.radiusX, 90);
         EXPECT_EQ(s.radiusY, 40);
         EXPECT_EQ(s.rotation, 30);
         EXPECT_EQ(s.startAngle, 45);
         EXPECT_EQ(s.endAngle, 270);
     }},
    {"curve",
     [](DrawingBuilder &b) {
         // Four points are the shortest chain: 3k + 1 with k = 1.
         b.curve({{0, 0}, {10, 50}, {40, 50}, {50, 0}});
     },
     [](const Drawing &d, const Shape &s) {
         EXPECT_EQ(s.kind, ShapeKind::Curve);
         EXPECT_EQ(coordinates(d, s), (std::vector<uint16_t>{0, 0, 10, 50, 40, 50, 50, 0}));
     }},
    {"text box",
     // An extended character (0xC0 c s 0xC0) and a function code of four
     // bytes of its own (0xD1 sub, length 6, four bytes, the length, sub,
     // 0xD1) print nothing; a line break stays; other high bytes vanish.
     [](DrawingBuilder &b) {
         // The length 21 is given because the text holds zero bytes, at which a plain C string
         // would end. The literal is split after \xC0 and \x0A since a hex escape would swallow a
         // following c or d as another digit. The bytes 0x41 0x42 inside the function code are the
         // letters AB, so a skip that stops too early shows up in the text.
         b.text({100, 200}, {900, 400}, 240,
                std::string("\xD1\x02\x06\x00\x41\x42\x06\x00\x02\xD1"
                            "Ab\xC0\x6B\x01\xC0"
                            "c\x0A"
                            "d\x9F!",
                            21));
     },
     [](const Drawing &d, const Shape &s) {
         EXPECT_EQ(s.kind, ShapeKind::Text);
         // Of the 21 bytes six characters remain, and charCount counts these and not the bytes of
         // the record.
         EXPECT_EQ(d.text.substr(s.firstChar, s.charCount), "Abc\nd!");
         EXPECT_EQ(s.box.x1, 100);
         EXPECT_EQ(s.box.y2, 400);
         EXPECT_EQ(s.characterHeight, 240);
     }},
    {"placed bitmap",
     [](DrawingBuilder &b) {
         // One row of two 8-bit pixels. The shape holds the angle and the box, and refers to its
         // pixels by a bitmap number, 0 for the first.
         b.placedBitmap(33, {100, 200}, {300, 500}, 2, 1, 8, wpgtest::literalRows({{1, 2}}));
     },
     [](const Drawing &d, const Shape &s) {
         EXPECT_EQ(s.kind, ShapeKind::Bitmap);
         EXPECT_EQ(s.angle, 33);
         EXPECT_EQ(s.box.x1, 100);
         EXPECT_EQ(s.box.y1, 200);
         EXPECT_EQ(s.box.x2, 300);
         EXPECT_EQ(s.box.y2, 500);
         EXPECT_EQ(s.bitmap, 0u);
         EXPECT_EQ(d.bitmapRecords, 1u);
     }},
    {"figure",
     [](DrawingBuilder &b) {
         // The end is an offset in the file and not a length: 24 + 2 + 4 + 1000 = 1030.
         b.figure(1000, {5, 6}, {70, 80});
     },
     [](const Drawing &, const Shape &s) {
         EXPECT_EQ(s.kind, ShapeKind::Figure);
         // The count runs from the byte after it: type, length, count.
         EXPECT_EQ(s.figureEnd, kFirstShape + 2 + 4 + 1000);
         EXPECT_EQ(s.box.x2, 70);
         EXPECT_EQ(s.box.y2, 80);
     }},
};

// WithParamInterface and not TestWithParam, because DrawingReader already is a test fixture and
// TestWithParam would bring in a second testing::Test base.
class DrawingShapes : public DrawingReader, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(DrawingShapes, ReadsTheRecordAsTheNoteLaysItOut) {
    DrawingBuilder builder(6000, 4000);
    GetParam().build(builder);
    Drawing drawing;
    const ReadResult result = read(builder.end(), drawing);
    ASSERT_TRUE(result.ok) << result.reason;
    EXPECT_EQ(drawing.width, 6000);
    EXPECT_EQ(drawing.height, 4000);
    // Must be fatal: the lines below take shapes[0].
    ASSERT_EQ(drawing.shapes.size(), 1u);
    // A shape's offset is that of its record's type byte, 24 here, and not that of its data.
    EXPECT_EQ(drawing.shapes[0].offset, kFirstShape);
    EXPECT_TRUE(drawing.skipped.empty());
    GetParam().check(drawing, drawing.shapes[0]);
}

INSTANTIATE_TEST_SUITE_P(EveryShape, DrawingShapes, ::testing::ValuesIn(kShapes),
                         [](const auto &param) {
                             std::string name = param.param.name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

TEST_F(DrawingReader, ShapesTakeTheAttributesAndColoursInEffectAtTheirRecord) {
    // Three entries and no more, so that index 5 further down falls past the end of the colormap.
    const std::vector<wpgtest::Rgb> colours = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}};
    const std::vector<wpgtest::DrawPoint> square = {{0, 0}, {10, 0}, {10, 10}};
    DrawingBuilder builder(1000, 1000);
    // Before any colormap: the PC's 16 colours (4 is dark red, 9 light blue).
    builder.fill(1, 4).line(1, 9, 24).polygon(square);
    // Style 0 turns fill and line off, but the colour indexes are still looked up: 2 gives {70,
    // 80, 90} and 1 gives {40, 50, 60}.
    builder.colormap(0, colours).fill(0, 2).line(0, 1, 0).polygon(square);
    // Past the colormap's 3 entries the PC colours again, and past 16 black.
    builder.fill(11, 5).line(7, 200, 12).polygon(square);
    Drawing drawing;
    const ReadResult result = read(builder.end(), drawing);
    ASSERT_TRUE(result.ok) << result.reason;
    ASSERT_EQ(drawing.shapes.size(), 3u);
    const Shape &first = drawing.shapes[0], &second = drawing.shapes[1], &third = drawing.shapes[2];
    EXPECT_TRUE(first.fill.filled());
    // The colormap arrives after this shape and must not recolour it, so a colour has to be
    // resolved when the shape is read and not at the end.
    EXPECT_EQ(first.fillColour, (Rgb{0xAA, 0, 0}));
    EXPECT_EQ(first.lineColour, (Rgb{0x55, 0x55, 0xFF}));
    EXPECT_EQ(first.line.width, 24);
    EXPECT_FALSE(second.fill.filled());
    EXPECT_FALSE(second.line.stroked());
    EXPECT_EQ(second.fillColour, (Rgb{70, 80, 90}));
    EXPECT_EQ(second.lineColour, (Rgb{40, 50, 60}));
    EXPECT_EQ(third.fill.style, 11);
    EXPECT_FALSE(third.fill.filled()); // a hatch of unknown kind is drawn hollow
    EXPECT_TRUE(third.line.stroked()); // a dashed kind of unknown pattern is drawn solid
    // Index 5 is past the 3 entries but within the PC's 16 colours; index 200 is past both and
    // gives black.
    EXPECT_EQ(third.fillColour, (Rgb{0xAA, 0, 0xAA}));
    EXPECT_EQ(third.lineColour, (Rgb{0, 0, 0}));
    EXPECT_EQ(third.line.width, 12);
}

TEST_F(DrawingReader, TypesWithoutALayoutAreSkippedAndListedOncePerType) {
    DrawingBuilder builder(1000, 1000);
    builder.record(0x19, Bytes(11, 0));
    // The segment behind the skipped record proves the skip: with a wrong step over the 40 bytes
    // and their longer length field, it would not be found as the drawing's one shape.
    builder.record(0x11, Bytes(40, 0x25), LengthForm::Word).segment({0, 0}, {1, 1});
    builder.record(0x03, {1, 2}).record(0x11, Bytes(3, 0)).record(0x0C, Bytes(9, 'x'));
    Drawing drawing;
    const ReadResult result = read(builder.end(), drawing);
    ASSERT_TRUE(result.ok) << result.reason;
    // Five records but four types, since 0x11 occurs twice. The list keeps the order in which the
    // types first appear.
    ASSERT_EQ(drawing.skipped.size(), 4u);
    EXPECT_EQ(drawing.skipped[0].type, 0x19);
    EXPECT_EQ(drawing.skipped[0].firstOffset, kFirstShape);
    EXPECT_EQ(drawing.skipped[1].type, 0x11);
    EXPECT_EQ(drawing.skipped[1].count, 2u);
    EXPECT_EQ(drawing.skipped[2].type, 0x03);
    EXPECT_EQ(drawing.skipped[3].type, 0x0C);
    EXPECT_EQ(drawing.skippedRecords(), 5u);
    EXPECT_EQ(drawing.shapeCount(), 1u);
    // Two types share one name, and a type without a name is given by its number in hex.
    EXPECT_EQ(wpg::drawing::recordName(0x11), "PostScript");
    EXPECT_EQ(wpg::drawing::recordName(0x1B), "PostScript");
    EXPECT_EQ(wpg::drawing::recordName(0x19), "type 0x19");
}

struct BadCase {
    const char *name;
    Bytes bytes;
    const char *reason;
};

// Works on the plain WpgBuilder, which takes records with any content or length. The header's 16
// bytes and the start record's 8 put the first record at offset 24, the offset most reasons name.
// No end record is added; a case that needs one adds it itself.
Bytes withStart(const std::function<void(wpgtest::WpgBuilder &)> &records) {
    wpgtest::WpgBuilder builder;
    builder.header().start(1000, 1000);
    records(builder);
    return builder.bytes();
}

std::vector<BadCase> badCases() {
    using wpgtest::WpgBuilder;
    // Six points take 2 + 4 x 6 = 26 bytes. Byte 0 is the low byte of the count, so setting it to
    // 7 asks for 30.
    Bytes sevenPoints = wpgtest::pointData({{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}});
    sevenPoints[0] = 7; // the count says 7, the record holds 6
    // A curve record has four bytes ahead of its count. Five points fit the record's length but
    // not the chain, which allows 4 or 7.
    Bytes fivePointCurve{0, 0, 0, 0};
    const Bytes five = wpgtest::pointData({{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}});
    fivePointCurve.insert(fivePointCurve.end(), five.begin(), five.end());
    // The text starts after 21 bytes of fixed fields, with its count at byte 6, so 24 bytes leave
    // room for three characters.
    Bytes textTooLong(24, 'a');
    std::fill_n(textTooLong.begin(), 21, 0);
    textTooLong[6] = 5; // five characters, three present
    // A wrong length is caught in three ways: against the record's own layout, against the count
    // it holds, and against the end of the file. In the case without an end record the last record
    // closes at 24 + 2 + 8 = 34, which is the offset reported.
    return {
        {"count larger than its record",
         withStart([&](WpgBuilder &b) { b.record(0x06, sevenPoints).end(); }),
         "the polyline record (type 0x06) at offset 24 says 7 points in 26 bytes, which need 2 + "
         "4 x 7 = 30"},
        {"record past the end of the file", withStart([](WpgBuilder &b) {
             // The length says 18 bytes and two follow, so the file ends inside the record.
             b.recordWithLength(0x08, 18, LengthForm::Short, {4, 0});
         }),
         "the polygon record (type 0x08) at offset 24 runs past the end of the file"},
        {"skipped record past the end of the file", withStart([](WpgBuilder &b) {
             // A type that is merely skipped gets the same check, or the skip would run past the
             // end.
             b.recordWithLength(0x11, 4000, LengthForm::Word, {1, 2});
         }),
         "the PostScript record (type 0x11) at offset 24 runs past the end of the file"},
        {"fill attributes of three bytes", withStart([](WpgBuilder &b) {
             b.record(0x01, {1, 2, 3}).end();
         }),
         "the fill attributes record (type 0x01) at offset 24 holds 3 bytes where its layout "
         "needs 2"},
        {"ellipse short by a word",
         withStart([](WpgBuilder &b) { b.record(0x09, Bytes(14, 0)).end(); }),
         "the ellipse record (type 0x09) at offset 24 holds 14 bytes where its layout needs 16"},
        {"curve not of 3k + 1 points",
         withStart([&](WpgBuilder &b) { b.record(0x13, fivePointCurve).end(); }),
         "the curve record (type 0x13) at offset 24 holds 5 points, not a chain"},
        {"text shorter than its count",
         withStart([&](WpgBuilder &b) { b.record(0x18, textTooLong).end(); }),
         "the text box record (type 0x18) at offset 24 says 5 characters in 24 bytes"},
        {"figure without its box",
         withStart([](WpgBuilder &b) { b.record(0x15, Bytes(6, 0)).end(); }),
         "the figure record (type 0x15) at offset 24 holds 6 bytes where its layout needs 14"},
        {"placed bitmap without its box",
         withStart([](WpgBuilder &b) { b.record(0x14, Bytes(4, 0)).end(); }),
         "the bitmap record (type 0x14) at offset 24 holds 4 bytes, fewer than the 10"},
        {"polyline longer than any count", withStart([](WpgBuilder &b) {
             // The count has 16 bits, so the longest polyline takes 2 + 4 x 65535 = 262142 bytes.
             // The file is far shorter than 300000 bytes too, so the layout's limit must be tested
             // before the end of the file for this reason to appear.
             b.recordWithLength(0x06, 300000, LengthForm::Long, {1, 0});
         }),
         "the polyline record (type 0x06) at offset 24 holds 300000 bytes, more than its layout "
         "can (262142)"},
        {"length field cut short", withStart([](WpgBuilder &b) {
             // 0xFF in the length byte announces a longer length field, of which a single byte is
             // left.
             b.raw({0x08, 0xFF, 0x12});
         }),
         "the polygon record (type 0x08) at offset 24 is cut short in its length"},
        {"no end record", withStart([](WpgBuilder &b) { b.record(0x05, Bytes(8, 0)); }),
         "the records end at offset 34 without an end record"},
        {"no start record",
         [] {
             // Built without withStart, since the start record is what is missing; the first
             // record therefore lies at 16.
             WpgBuilder b;
             b.header().record(0x05, Bytes(8, 0)).end();
             return b.bytes();
         }(),
         "the first record (type 0x05) at offset 16 is not a start record"},
    };
}

class BadDrawings : public DrawingReader, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadDrawings, FailThePictureNamingTheRecordAndItsOffset) {
    Drawing drawing;
    const ReadResult result = read(GetParam().bytes, drawing);
    EXPECT_FALSE(result.ok);
    EXPECT_THAT(result.reason, HasSubstr(GetParam().reason));
}

INSTANTIATE_TEST_SUITE_P(EachDamage, BadDrawings, ::testing::ValuesIn(badCases()),
                         [](const auto &param) {
                             // These names hold signs such as the + in "3k + 1", so everything but
                             // letters and digits is replaced and not just the spaces. The cast is
                             // needed because isalnum is undefined for negative char values.
                             std::string name = param.param.name;
                             for (char &c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

TEST_F(DrawingReader, LongPolylinesAndManyShapesReadWithinTheLimits) {
    // 50000 points make a record of 200002 bytes, more than a 16-bit length can state.
    std::vector<wpgtest::DrawPoint> points(50000);
    for (size_t i = 0; i < points.size(); ++i)
        points[i] = {static_cast<uint16_t>(i), static_cast<uint16_t>(i * 7)};
    DrawingBuilder builder(65535, 65535);
    builder.polyline(points).polyline(points);
    for (int i = 0; i < 3000; ++i)
        builder.ellipse({100, 100}, 5, 5);
    const Bytes bytes = builder.end();
    Drawing drawing;
    const ReadResult result = read(bytes, drawing);
    ASSERT_TRUE(result.ok) << result.reason;
    EXPECT_EQ(drawing.points.size(), 100000u);
    EXPECT_EQ(drawing.points[99999].x, 49999);
    // The y values wrap at 65536: 49999 x 7 = 349993 becomes 22313. The last point of the second
    // polyline is checked, so an error in either record's step shows.
    EXPECT_EQ(drawing.points[99999].y, static_cast<uint16_t>(49999 * 7));
    EXPECT_EQ(drawing.shapeCount(), 3002u);

    ReadLimits limits;
    limits.maxShapes = 1000;
    const ReadResult limited = read(bytes, drawing, limits);
    EXPECT_FALSE(limited.ok);
    EXPECT_THAT(limited.reason, HasSubstr("more than 1000 shapes"));
    // Puts the shape limit back to its default, so that the point limit is the one that trips.
    limits = {};
    // One polyline of 50000 points fits and the second does not: the limit holds for the whole
    // drawing and not for each record.
    limits.maxPoints = 60000;
    EXPECT_THAT(read(bytes, drawing, limits).reason, HasSubstr("more than 60000 points"));
}

// The real drawings: page sizes from their start records, shape counts by
// kind as a plain walk of their records counts them, nothing skipped but the
// record 0x19 that follows each start record, every point on the page.
struct SampleCase {
    const char *name;
    const char *file;
    uint32_t from, to; // the stream's bytes; 0, 0 for a whole WPG file
    uint16_t width, height;
    // These five kinds are the ones the samples contain; the test also checks that their sum is
    // the whole shape count.
    size_t polygons, polylines, ellipses, curves, texts;
};

// The byte ranges are the second and third streams of images5.wp, with to as the first byte after
// the stream: 10999 + 6834 = 17833 and 17833 + 9193 = 27026.
const SampleCase kSamples[] = {
    {"ship", "exiftool/WPG.wpg", 0, 0, 10617, 4614, 5, 0, 0, 0, 0},
    {"technical_drawing", "wp2latex-deb/images5.wp", 10999, 17833, 7522, 11632, 73, 52, 11, 14, 36},
    {"fruit", "wp2latex-deb/images5.wp", 17833, 27026, 10836, 7623, 40, 21, 100, 0, 0},
};

class SampleDrawings : public DrawingReader, public ::testing::WithParamInterface<SampleCase> {};

TEST_P(SampleDrawings, ReadWithoutSkippedShapes) {
    const SampleCase &sample = GetParam();
    const std::filesystem::path path = std::filesystem::path(WPG_SAMPLES_DIR) / sample.file;
    if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is not here";
    std::ifstream in(path, std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (sample.to != 0) {
        // Must be fatal: with a shorter file the iterators below would run past the end of the
        // vector.
        ASSERT_LE(sample.to, bytes.size());
        // A stream inside a document starts with its records and has no file header of its own, so
        // one is put in front before the drawing reader sees it.
        Bytes file(wpg::kFileHeaderAsWritten.begin(), wpg::kFileHeaderAsWritten.end());
        file.insert(file.end(), bytes.begin() + sample.from, bytes.begin() + sample.to);
        bytes = file;
    }
    Drawing drawing;
    const ReadResult result = read(bytes, drawing);
    ASSERT_TRUE(result.ok) << result.reason;
    EXPECT_EQ(drawing.width, sample.width);
    EXPECT_EQ(drawing.height, sample.height);
    // Looking up a kind that never occurred gives 0, so the zero counts in the table need no
    // special case.
    std::map<ShapeKind, size_t> kinds;
    for (const Shape &shape : drawing.shapes)
        ++kinds[shape.kind];
    EXPECT_EQ(kinds[ShapeKind::Polygon], sample.polygons);
    EXPECT_EQ(kinds[ShapeKind::Polyline], sample.polylines);
    EXPECT_EQ(kinds[ShapeKind::Ellipse], sample.ellipses);
    EXPECT_EQ(kinds[ShapeKind::Curve], sample.curves);
    EXPECT_EQ(kinds[ShapeKind::Text], sample.texts);
    // Catches shapes of any other kind, such as a line or a rectangle, which the five counts above
    // would miss.
    EXPECT_EQ(drawing.shapeCount(),
              sample.polygons + sample.polylines + sample.ellipses + sample.curves + sample.texts);
    ASSERT_EQ(drawing.skipped.size(), 1u);
    EXPECT_EQ(drawing.skipped[0].type, 0x19);
    for (const wpg::drawing::Point &point : drawing.points) {
        EXPECT_LE(point.x, drawing.width);
        EXPECT_LE(point.y, drawing.height);
    }
}

// The sample names are already valid test names and are used as they are.
INSTANTIATE_TEST_SUITE_P(RealFiles, SampleDrawings, ::testing::ValuesIn(kSamples),
                         [](const auto &param) { return std::string(param.param.name); });

} // namespace
