/*
 * Composes small WPG2 files in memory and returns each with a name. Regular pictures go through a
 * chain of helpers: computed rows are coded if asked, then wrapped with a computed palette into a
 * whole file. The special cases drive the builder directly, record by record, because they need
 * layouts that the picture helper has no arguments for. Pixels and colours follow from their
 * indices, with nothing random here.
 */
#include "wpg2_seeds.hpp"

#include "byte_strings.hpp"
#include "wpg2_builder.hpp"

namespace fuzz {

namespace {

using wpgtest::Bytes;
using wpgtest::Wpg2Builder;

// Rows of a picture with literals, zero stretches and a repeated row.
Bytes someRows(size_t rowBytes, int rows) {
    Bytes packed;
    // Row 1 copies row 0, which is complete by then, so x alone finds its byte. Elsewhere two
    // bytes in five are zero and the others depend on column and row: byte 2 is 58 in row 0 and 72
    // in row 2. Rows of one or two bytes hold only zeros.
    for (int y = 0; y < rows; ++y)
        for (size_t x = 0; x < rowBytes; ++x)
            packed.push_back(y == 1      ? packed[x]
                             : x % 5 < 2 ? 0
                                         : static_cast<uint8_t>(x * 29 + size_t(y) * 7));
    return packed;
}

std::vector<wpgtest::Rgb> someColours(int count) {
    std::vector<wpgtest::Rgb> entries;
    // A count up to 256 keeps the first two components in range; the third wraps, so entry 100 is
    // 100, 155, 44.
    for (int i = 0; i < count; ++i)
        entries.push_back(
            {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 3)});
    return entries;
}

// `bits` sizes the rows and the palette, while `depthCode` is what the data record is given, so
// the two must name the same depth.
Bytes picture(uint16_t width, uint16_t height, int bits, uint8_t depthCode, bool runLength) {
    // Rounded up to whole bytes: 13 pixels take 2 bytes at 1 bit, 7 at 4 bits and 39 at 24 bits.
    const size_t rowBytes = (size_t(width) * size_t(bits) + 7) / 8;
    const Bytes packed = someRows(rowBytes, height);
    const Bytes stored =
        runLength ? wpgtest::concat({wpgtest::noOutput(1),
                                     wpgtest::runLengthRows(wpgtest::splitRows(packed, rowBytes))})
                  : packed;
    Wpg2Builder builder;
    // The first argument goes with the records that follow: 2 for a palette and the data, 1 for
    // the data alone.
    builder.header().start().bitmapObject(bits == 24 ? 1 : 2, 75, 75, 0x21);
    if (bits != 24) builder.palette(0, someColours(1 << bits));
    return builder.bitmapData(width, height, depthCode, runLength ? 1 : 0, stored).end().bytes();
}

} // namespace

std::vector<std::pair<std::string, std::vector<uint8_t>>> wpg2Seeds() {
    std::vector<std::pair<std::string, Bytes>> seeds;
    const struct {
        int bits;
        uint8_t code;
    } depths[] = {{1, 1}, {4, 3}, {8, 4}, {24, 8}};
    // Run-length coding is skipped at 24 bits, so the loop adds seven files.
    for (const auto &depth : depths) {
        const std::string name = "d" + std::to_string(depth.bits) + "-w13";
        seeds.emplace_back(name, picture(13, 5, depth.bits, depth.code, false));
        if (depth.bits != 24)
            seeds.emplace_back(name + "-rle", picture(13, 5, depth.bits, depth.code, true));
    }
    // Two pixels of 24 bits need 6 bytes; the data holds 8, with two bytes ahead of the pixels.
    seeds.emplace_back("d24-prefix", Wpg2Builder()
                                         .header(false)
                                         .start()
                                         .bitmapObject(1)
                                         .bitmapData(2, 1, 8, 0, {0x7D, 0x01, 1, 2, 3, 4, 5, 6})
                                         .end()
                                         .bytes());
    // The pictures differ in depth, coding and palette arguments, with other records before and
    // after them.
    seeds.emplace_back("two-pictures", Wpg2Builder()
                                           .header()
                                           .start(1)
                                           .record(0x35, {0, 0}, 0, 3)
                                           .bitmapObject(2)
                                           .palette(0, someColours(2))
                                           .bitmapData(8, 2, 1, 1, {0x7F, 0, 0x00, 0xAA, 0xFE, 0})
                                           .bitmapObject(2)
                                           .palette(1, someColours(3))
                                           .bitmapData(3, 1, 4, 0, {0, 1, 2})
                                           .record(0x1C, {}, 1)
                                           .record(0x0F, {1, 2, 3})
                                           .end()
                                           .bytes());
    // The object record is spelled out by hand here, so that its length forms can be chosen.
    seeds.emplace_back("long-forms",
                       Wpg2Builder()
                           .header()
                           .start()
                           .record(0x1B, {0, 0, 0, 0, 0, 0, 9, 0, 9, 0, 75, 0, 75, 0}, 1, 4,
                                   wpgtest::LengthForm::Long, wpgtest::LengthForm::Word)
                           .bitmapData(1, 1, 4, 0, {7}, wpgtest::LengthForm::Long)
                           .end()
                           .bytes());
    seeds.emplace_back("drawing", Wpg2Builder()
                                      .header()
                                      .start()
                                      .record(0x25, {0, 0, 0, 0})
                                      .record(0x16, {1, 2, 3, 4})
                                      .end()
                                      .bytes());
    // Cutting nine bytes off the finished file also takes away what end() wrote last.
    Bytes cut = picture(9, 4, 8, 4, true);
    cut.resize(cut.size() - 9);
    seeds.emplace_back("bad-cut-short", cut);
    // The record is given a 3, as in "two-pictures", but end() follows it at once.
    seeds.emplace_back("bad-group-overrun",
                       Wpg2Builder().header().start(3).record(0x35, {0, 0}, 0, 3).end().bytes());
    seeds.emplace_back("bad-code", Wpg2Builder()
                                       .header()
                                       .start()
                                       .bitmapObject(1)
                                       .bitmapData(4, 2, 4, 1, {0x01, 1, 2, 0x90, 0})
                                       .end()
                                       .bytes());
    return seeds;
}

} // namespace fuzz
