/*
 * Each block builds one byte stream with its own builder and stores it under a name that tells
 * what it exercises. Calls on a builder are chained in the order the records should appear, so
 * attributes come before the shapes drawn with them. The well-formed streams are closed with
 * end(), while the last two are damaged on purpose.
 */
#include "drawing_seeds.hpp"

#include "drawing_builder.hpp"

namespace fuzz {

using wpgtest::Bytes;
using wpgtest::DrawingBuilder;

std::vector<std::pair<std::string, Bytes>> drawingSeeds() {
    std::vector<std::pair<std::string, Bytes>> seeds;
    // Shared by three seeds; its corners stay inside each of their pages, the smallest being 1200
    // by 1000.
    const auto square = std::vector<wpgtest::DrawPoint>{{10, 10}, {900, 10}, {900, 900}, {10, 900}};
    {
        DrawingBuilder b(1200, 1000);
        b.record(0x19, Bytes(5, 0)).colormap(0, {{1, 2, 3}, {200, 100, 0}});
        b.fill(1, 1).line(1, 0, 24).polygon(square).fill(0, 0).line(4, 1, 1).rectangle(5, 5, 90,
                                                                                       80);
        b.segment({0, 0}, {1200, 1000}).polyline({{1, 1}, {2, 900}, {1100, 3}});
        b.ellipse({600, 500}, 300, 200, 30, 0, 360).ellipse({600, 500}, 100, 50, 0, 45, 300);
        b.curve({{0, 0}, {100, 900}, {800, 900}, {1000, 0}});
        b.text({100, 100}, {800, 400}, 240, "Label\n\xC0\x41\x01\xC0 two");
        seeds.push_back({"every-shape", b.end()});
    }
    {
        DrawingBuilder b(2000, 2000);
        b.figure(40, {100, 100}, {1900, 1900});
        // Four pixels at 8 bits make four bytes a row, matching the two rows given.
        b.placedBitmap(33, {100, 100}, {1900, 1900}, 4, 2, 8,
                       wpgtest::literalRows({{0, 1, 2, 3}, {3, 2, 1, 0}}));
        b.fill(11, 2).polygon(square).fill(13, 3).fill(18, 4).polygon(square);
        seeds.push_back({"figure-and-bitmap", b.end()});
    }
    {
        DrawingBuilder b(500, 500);
        b.record(0x11, Bytes(30, '%'), wpgtest::LengthForm::Word).record(0x03, {1, 1});
        // The segment runs far past the 500 by 500 page, up to the largest 16-bit coordinate.
        b.record(0x0C, Bytes(12, 'x')).record(0x1B, Bytes(3, 0)).segment({0, 0}, {65535, 65535});
        seeds.push_back({"skipped-types", b.end()});
    }
    {
        DrawingBuilder b(65535, 65535);
        std::vector<wpgtest::DrawPoint> many(3000);
        // No cast wraps: the last point, i = 2999, is (62979, 26548).
        for (size_t i = 0; i < many.size(); ++i)
            many[i] = {static_cast<uint16_t>(i * 21), static_cast<uint16_t>(65535 - i * 13)};
        b.polyline(many);
        for (int i = 0; i < 40; ++i)
            b.ellipse({static_cast<uint16_t>(i * 1500), 30000}, 700, 9000);
        seeds.push_back({"long-polyline", b.end()});
    }
    {
        DrawingBuilder b(1200, 1200);
        Bytes counted = wpgtest::pointData({{1, 1}, {2, 2}});
        // The leading count now claims nine points, though data for only two follows.
        counted[0] = 9;
        b.record(0x08, counted);
        seeds.push_back({"bad-count", b.end()});
    }
    {
        DrawingBuilder b(1200, 1200);
        b.polygon(square);
        Bytes cut = b.bytes();
        // Dropping five bytes ends the stream inside the polygon's point data.
        cut.resize(cut.size() - 5);
        seeds.push_back({"bad-truncated", cut});
    }
    return seeds;
}

} // namespace fuzz
