// Every bitmap of a WPG file through the host API and the project's filter:
// listed with the colours in effect, and each loaded through a view of the
// file without the bitmaps before it. The expected pixels are the rows the
// test coded itself, the expected colours are worked out here from the
// colormaps the test wrote, and the sample is checked against another
// reader's decodes.
#include "scratch_directory.hpp"
#include "miff_reference.hpp"
#include "reference_encoder.hpp"
#include "wpg_builder.hpp"
#include "wpg_host.hpp"

#include <gmock/gmock.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>
#include <utility>

namespace {

using ::testing::HasSubstr;
using wpghost::Color;
using wpghost::FileKind;
using wpgtest::Bytes;
using wpgtest::LengthForm;
using wpgtest::Rgb;
using wpgtest::WpgBuilder;

wpghost::Filter projectFilter() {
    return wpghost::Filter::open(WPG_FILTER_LIBRARY);
}

// The colormap as the test applies it: entries from `first` on, below 256,
// and the count raised to cover first + count.
struct Colours {
    std::array<Rgb, 256> table{};
    int count = 0;

    void apply(uint16_t first, const std::vector<Rgb> &entries) {
        for (size_t i = 0; i < entries.size() && first + i < 256; ++i)
            table[first + i] = entries[i];
        count = std::min(256, std::max<int>(count, first + static_cast<int>(entries.size())));
    }
    std::vector<Color> colors() const {
        std::vector<Color> result;
        for (int i = 0; i < count; ++i)
            result.push_back({table[i][0], table[i][1], table[i][2]});
        return result;
    }
};

std::vector<Rgb> ramp(size_t count, unsigned seed) {
    std::vector<Rgb> entries(count);
    for (size_t i = 0; i < count; ++i)
        entries[i] = {uint8_t(i * 3 + seed), uint8_t(i * 5 + 2 * seed), uint8_t(255 - i - seed)};
    return entries;
}

// What the test put into one bitmap record.
struct Expected {
    uint8_t type;
    uint32_t offset;
    int width, height, depth;
    uint16_t xResolution, yResolution;
    std::vector<Bytes> rows;
    std::vector<Color> colormap; // in effect when it was written
};

// Rows of pixel values that vary with the seed, packed at the depth.
std::vector<Bytes> packedRows(int width, int height, int depth, unsigned seed) {
    std::vector<Bytes> rows;
    for (int y = 0; y < height; ++y) {
        wpghost::Image line(width, 1, depth);
        for (int x = 0; x < width; ++x)
            line.setPixel(x, 0, (unsigned(x * 7 + y * 3) / (seed + 1) + seed) % (1u << depth));
        rows.push_back(line.pixels);
    }
    return rows;
}

// A file of several bitmaps of mixed depths and both record forms, with
// colormaps before, between and after them, one changing part of the table.
class ManyPictures : public ::testing::Test {
protected:
    void SetUp() override {
        builder.header().start(40, 40);
        colormap(0, ramp(16, 1), LengthForm::Shortest);
        bitmap(REC_BITMAP, 13, 7, 4, 0, 300, 300, false);
        colormap(4, ramp(3, 90), LengthForm::Word); // three entries of sixteen change
        // A start past 255: no entry read, the count raised to 256, entries
        // 16 to 255 black as no record gives them.
        colormap(300, ramp(2, 5), LengthForm::Shortest);
        builder.record(0x01, Bytes(9, 0x0B)); // a vector record, bitmap bytes inside
        bitmap(REC_BITMAP2, 9, 5, 8, 1, 72, 96, true);
        colormap(0, ramp(256, 7), LengthForm::Word); // entry 0 has red: depth 1 is white first
        bitmap(REC_BITMAP, 17, 3, 1, 2, 96, 96, true);
        colormap(250, ramp(10, 3), LengthForm::Long); // past 255: only 250 to 255 apply
        bitmap(REC_BITMAP2, 5, 6, 4, 3, 150, 75, false);
        colormap(0, {{0, 0, 0}}, LengthForm::Shortest); // after the last: no effect
        builder.end();
        scratch.write("many.wpg", builder.bytes());
        file = scratch.file("many.wpg");
    }

    void colormap(uint16_t first, const std::vector<Rgb> &entries, LengthForm form) {
        builder.colormap(first, entries, form);
        colours.apply(first, entries);
    }

    void bitmap(uint8_t type, int width, int height, int depth, unsigned seed, uint16_t xres,
                uint16_t yres, bool encoded) {
        Expected picture{type,
                         static_cast<uint32_t>(builder.bytes().size()),
                         width,
                         height,
                         depth,
                         xres,
                         yres,
                         packedRows(width, height, depth, seed),
                         colours.colors()};
        // Literal codes, or the reference encoder's runs, so both kinds of
        // code are met.
        Bytes coded;
        if (encoded) {
            for (const Bytes &row : picture.rows) {
                const Bytes code = wpgtest::referenceEncode(row, false);
                coded.insert(coded.end(), code.begin(), code.end());
            }
        } else {
            coded = wpgtest::literalRows(picture.rows);
        }
        const auto w = static_cast<uint16_t>(width), h = static_cast<uint16_t>(height),
                   d = static_cast<uint16_t>(depth);
        if (type == REC_BITMAP) {
            builder.bitmap(w, h, d, coded, xres, yres);
        } else {
            builder.bitmap2(w, h, d, coded, xres, yres);
        }
        expected.push_back(picture);
    }

    // The palette a load gives: depth 1 black and white, ordered by the red
    // of entry 0 of the colours in effect; other depths those colours.
    static std::vector<Color> loadedPalette(const Expected &picture) {
        if (picture.depth != 1) return picture.colormap;
        const bool whiteFirst = !picture.colormap.empty() && picture.colormap[0].red != 0;
        const Color white{255, 255, 255}, black{0, 0, 0};
        return whiteFirst ? std::vector<Color>{white, black} : std::vector<Color>{black, white};
    }

    ScratchDirectory scratch;
    WpgBuilder builder;
    Colours colours;
    std::vector<Expected> expected;
    std::string file;
};

TEST_F(ManyPictures, AreListedInFileOrderWithTheColoursInEffect) {
    const wpghost::FileContents contents = wpghost::listPictures(file);
    EXPECT_EQ(contents.kind, FileKind::Pictures);
    EXPECT_EQ(contents.damage, "");
    ASSERT_EQ(contents.pictures.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i + 1);
        const wpghost::Picture &got = contents.pictures[i];
        const Expected &want = expected[i];
        EXPECT_EQ(got.index, static_cast<int>(i + 1));
        EXPECT_EQ(got.recordType, want.type);
        EXPECT_EQ(got.offset, want.offset);
        EXPECT_EQ(got.width, want.width);
        EXPECT_EQ(got.height, want.height);
        EXPECT_EQ(got.bitsPerPixel, want.depth);
        EXPECT_EQ(got.xResolution, want.xResolution);
        EXPECT_EQ(got.yResolution, want.yResolution);
        EXPECT_EQ(got.colormap, want.colormap);
    }
    ASSERT_EQ(expected[2].colormap.size(), 256u);
    ASSERT_EQ(expected[1].colormap[5],
              (Color{uint8_t(3 + 90), uint8_t(5 + 180), uint8_t(254 - 90)}));
}

// By number (the file walked for the load), and from a listing made once
// (the view of a made colormap record and the picture's record on): the
// same pixels and colours, worked out from what the test wrote.
TEST_F(ManyPictures, EachLoadsWithItsPixelsAndColoursByNumberAndFromTheListing) {
    const auto filter = projectFilter();
    const wpghost::FileContents contents = wpghost::listPictures(file);
    const std::vector<std::pair<const char *, std::function<wpghost::Image(int)>>> loads = {
        {"by number", [&](int n) { return filter.load(file, n); }},
        {"from the listing", [&](int n) { return filter.load(file, contents, n); }},
    };
    for (const auto &[how, load] : loads)
        for (size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(std::string(how) + ", picture " + std::to_string(i + 1));
            const Expected &want = expected[i];
            const wpghost::Image image = load(static_cast<int>(i + 1));
            ASSERT_EQ(image.width, want.width);
            ASSERT_EQ(image.height, want.height);
            ASSERT_EQ(image.bitsPerPixel, want.depth);
            EXPECT_EQ(image.xResolution, want.xResolution);
            EXPECT_EQ(image.yResolution, want.yResolution);
            EXPECT_EQ(image.palette, loadedPalette(want));
            for (int y = 0; y < want.height; ++y)
                ASSERT_TRUE(std::equal(want.rows[size_t(y)].begin(), want.rows[size_t(y)].end(),
                                       image.row(y)))
                    << "row " << y;
        }
    ASSERT_EQ(expected[1].colormap.size(), 256u) << "the case shows nothing";
}

// A listing of a file that has since become shorter than the picture's
// record: the load fails with a reason, and reads nothing outside the file.
TEST_F(ManyPictures, AListingOfAFileThatShrankSinceIsRefused) {
    const auto filter = projectFilter();
    const wpghost::FileContents contents = wpghost::listPictures(file);
    const Bytes &bytes = builder.bytes();
    scratch.write("many.wpg", Bytes(bytes.begin(), bytes.begin() + expected[3].offset - 1));
    try {
        filter.load(file, contents, 4);
        ADD_FAILURE() << "loaded a picture past the end of the file";
    } catch (const wpghost::Error &error) {
        EXPECT_THAT(error.what(), HasSubstr("has changed since it was listed"));
    }
    EXPECT_THROW(filter.load(file, contents, 9), wpghost::Error);
}

// Picture 1 is the file as the filter has always loaded it; the streaming
// form of load gives the same rows as the whole one.
TEST_F(ManyPictures, PictureOneIsThePlainLoadAndStreamsAlike) {
    const auto filter = projectFilter();
    const wpghost::Image plain = filter.load(file);
    const wpghost::Image first = filter.load(file, 1);
    EXPECT_EQ(first.pixels, plain.pixels);
    EXPECT_EQ(first.palette, plain.palette);

    struct Rows : wpghost::RowSink {
        wpghost::ImageHeader header;
        std::vector<Bytes> rows;
        void begin(const wpghost::ImageHeader &h) override { header = h; }
        void row(int32_t, const uint8_t *pixels) override {
            rows.emplace_back(pixels, pixels + header.rowBytes());
        }
    } sink;
    filter.load(file, 3, sink);
    EXPECT_EQ(sink.rows, expected[2].rows);
}

TEST_F(ManyPictures, LoadOnManyThreadsAtOnce) {
    const auto filter = projectFilter();
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 10; ++round) {
                const size_t n = size_t(t + round) % expected.size();
                const wpghost::Image image = filter.load(file, static_cast<int>(n + 1));
                if (image.width != expected[n].width || image.palette != loadedPalette(expected[n]))
                    ++wrong;
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(ManyPictures, APictureNumberPastTheLastIsRefused) {
    const auto filter = projectFilter();
    for (const int picture : {0, -1, 5}) {
        try {
            filter.load(file, picture);
            FAIL() << picture;
        } catch (const wpghost::Error &error) {
            EXPECT_THAT(error.what(), HasSubstr("holds 4 pictures"));
        }
    }
}

// Files that yield nothing, or stop part way: each has its one-line reason,
// and the pictures before the damage are still listed and load.
struct BadFile {
    const char *name;
    Bytes bytes;
    FileKind kind;
    size_t pictures;
    const char *reason; // of the kind, or of the damage when pictures remain
};

void PrintTo(const BadFile &c, std::ostream *out) {
    *out << c.name;
}

const Bytes kOnePixel = wpgtest::literalRows({{5}});

class Refusals : public ::testing::TestWithParam<BadFile> {
protected:
    ScratchDirectory scratch;
};

TEST_P(Refusals, SayWhatTheFileIs) {
    const BadFile &c = GetParam();
    scratch.write("bad.wpg", c.bytes);
    const std::string file = scratch.file("bad.wpg");
    const wpghost::FileContents contents = wpghost::listPictures(file);
    EXPECT_EQ(contents.kind, c.kind);
    EXPECT_EQ(contents.pictures.size(), c.pictures);
    const auto filter = projectFilter();
    if (c.kind != FileKind::Pictures) {
        EXPECT_EQ(contents.reason, c.reason);
        try {
            filter.load(file);
            FAIL() << "loaded";
        } catch (const wpghost::StatusError &error) {
            EXPECT_EQ(error.status(), STATUS_BAD_FORMAT);
            EXPECT_EQ(std::string(error.what()), c.reason);
        }
        return;
    }
    EXPECT_EQ(contents.damage, c.reason);
    for (size_t n = 1; n <= c.pictures; ++n)
        EXPECT_NO_THROW(filter.load(file, static_cast<int>(n))) << n;
    EXPECT_THROW(filter.load(file, static_cast<int>(c.pictures + 1)), wpghost::Error);
}

INSTANTIATE_TEST_SUITE_P(
    BadInput, Refusals,
    ::testing::Values(
        BadFile{"empty", {}, FileKind::Empty, 0, "empty file"},
        BadFile{"not wpg", {'G', 'I', 'F', '8', '9', 'a'}, FileKind::NotWpg, 0, "not a WPG file"},
        BadFile{"header cut",
                {0xFF, 'W', 'P', 'C', 16, 0},
                FileKind::Damaged,
                0,
                "damaged or truncated: the file header is cut short"},
        BadFile{"version 3", WpgBuilder().header(3).bitmap(1, 1, 8, kOnePixel).end().bytes(),
                FileKind::UnsupportedVersion, 0, "WPG version 3 file: not supported"},
        // Version 2 has records of its own: WPG1 records under its header are
        // refused by the WPG2 reader.
        BadFile{"version 2 of WPG1 records",
                WpgBuilder().header(2).bitmap(1, 1, 8, kOnePixel).end().bytes(), FileKind::Damaged,
                0,
                "WPG2 file: the record (0xFF) at offset 16: its length 128 runs past the end of "
                "the file (16 bytes left at offset 20)"},
        BadFile{"a document",
                [] {
                    Bytes bytes = WpgBuilder().header(0).end().bytes();
                    bytes[9] = 0x0A;
                    return bytes;
                }(),
                FileKind::NotAGraphic, 0,
                "a WordPerfect 5.x document, not a WPG file: its pictures are inside it"},
        BadFile{"a dictionary",
                [] {
                    Bytes bytes = WpgBuilder().header(0).end().bytes();
                    bytes[9] = 0x0B;
                    return bytes;
                }(),
                FileKind::NotAGraphic, 0,
                "WordPerfect file of type 0x0B (not a graphic or a document)"},
        BadFile{"vector only",
                WpgBuilder().header().start(1, 1).record(0x01, Bytes(6)).end().bytes(),
                FileKind::VectorOnly, 0, "no bitmap in this file (vector graphics only)"},
        BadFile{"24 bits only", WpgBuilder().header().bitmap(1, 1, 24, kOnePixel).end().bytes(),
                FileKind::UnsupportedDepth, 1,
                "bitmap of 24 bits per pixel: only 1, 4 and 8 are supported"},
        BadFile{"record past the end before any bitmap",
                WpgBuilder().header().recordWithLength(0x01, 1000, LengthForm::Word, {}).bytes(),
                FileKind::Damaged, 0,
                "damaged or truncated: the record at offset 16 runs past the end of the file"},
        BadFile{"a record claims 2 GiB after a picture",
                WpgBuilder()
                    .header()
                    .bitmap(1, 1, 8, kOnePixel)
                    .recordWithLength(0x01, 0x7FFFF000, LengthForm::Long, {1, 2})
                    .bytes(),
                FileKind::Pictures, 1,
                "damaged or truncated: the record at offset 34 runs past the end of the file"},
        BadFile{"a record reaches past 2 GiB after a picture",
                WpgBuilder()
                    .header()
                    .bitmap(1, 1, 8, kOnePixel)
                    .recordWithLength(0x01, 0x7FFFFFFF, LengthForm::Long, {1, 2})
                    .bytes(),
                FileKind::Pictures, 1,
                "damaged or truncated: the record at offset 34 reaches past the 2 GiB that 32-bit "
                "offsets address"},
        BadFile{"no end record",
                WpgBuilder().header().bitmap(1, 1, 8, kOnePixel).bitmap(1, 1, 4, kOnePixel).bytes(),
                FileKind::Pictures, 2, "damaged or truncated: the file ends without an end record"},
        BadFile{"second bitmap cut short",
                WpgBuilder().header().bitmap(1, 1, 8, kOnePixel).raw({0x0B, 0x05, 1, 0, 1}).bytes(),
                FileKind::Pictures, 1,
                "damaged or truncated: the bitmap record at offset 34 is cut short"},
        BadFile{"length field cut short",
                WpgBuilder().header().bitmap(1, 1, 8, kOnePixel).raw({0x0E, 0xFF, 0x10}).bytes(),
                FileKind::Pictures, 1,
                "damaged or truncated: the record at offset 34 is cut short"}));

// A bitmap of a depth the loader refuses, after one it takes.
TEST(PictureRefusals, APictureOfAnotherDepthGivesItsOwnReason) {
    ScratchDirectory scratch;
    scratch.write(
        "mixed.wpg",
        WpgBuilder().header().bitmap(1, 1, 8, kOnePixel).bitmap(1, 1, 24, kOnePixel).end().bytes());
    const auto filter = projectFilter();
    EXPECT_NO_THROW(filter.load(scratch.file("mixed.wpg"), 1));
    try {
        filter.load(scratch.file("mixed.wpg"), 2);
        FAIL();
    } catch (const wpghost::StatusError &error) {
        EXPECT_EQ(error.status(), STATUS_BAD_FORMAT);
        EXPECT_STREQ(error.what(), "bitmap of 24 bits per pixel: only 1, 4 and 8 are supported");
    }
}

// Ten megabytes of the smallest records (two bytes each), then a bitmap: the
// walk reads each record once, so it takes no longer than the filter's scan.
TEST(PictureWalk, WalksTenMegabytesOfRecords) {
    ScratchDirectory scratch;
    WpgBuilder builder;
    builder.header();
    Bytes filler(10u << 20);
    for (size_t i = 0; i < filler.size(); i += 2)
        filler[i] = 0x01; // type 1, length 0
    builder.raw(filler).bitmap(2, 1, 4, wpgtest::literalRows({{0x12}})).end();
    scratch.write("long.wpg", builder.bytes());
    const wpghost::FileContents contents = wpghost::listPictures(scratch.file("long.wpg"));
    ASSERT_EQ(contents.pictures.size(), 1u);
    EXPECT_EQ(contents.pictures[0].offset, 16u + filler.size());
}

// The sample holds two bitmaps (32 x 32 at 1 bit, 31 x 32 at 8 bits), and
// the other reader's MIFF holds its decodes of both, in that order: every
// pixel of both pictures has the colour the other reader gave it.
TEST(PictureSamples, BothBitmapsOfTheSampleMatchTheOtherReader) {
    const std::string samples = WPG_SAMPLES_DIR;
    const std::string file = samples + "/graphicsmagick/input1_8_1.wpg";
    std::ifstream in(samples + "/graphicsmagick/reference/input1_8_1_wpg.miff", std::ios::binary);
    if (!std::filesystem::exists(file) || !in) GTEST_SKIP() << "no sample at " << file;
    const Bytes miff{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::vector<wpgtest::ReferenceImage> reference = wpgtest::readReference(miff);
    ASSERT_EQ(reference.size(), 2u);

    const wpghost::FileContents contents = wpghost::listPictures(file);
    ASSERT_EQ(contents.pictures.size(), 2u);
    EXPECT_EQ(contents.pictures[0].recordType, REC_BITMAP2);
    EXPECT_EQ(contents.pictures[1].bitsPerPixel, 8);
    const auto filter = projectFilter();
    for (int n = 1; n <= 2; ++n) {
        SCOPED_TRACE(n);
        const wpgtest::ReferenceImage &other = reference[size_t(n - 1)];
        const wpghost::Image image = filter.load(file, n);
        ASSERT_EQ(image.width, other.columns);
        ASSERT_EQ(image.height, other.rows);
        EXPECT_EQ(image.bitsPerPixel, contents.pictures[size_t(n - 1)].bitsPerPixel);
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                const size_t index = other.indices[size_t(y * other.columns + x)];
                const Color want{other.colormap[3 * index], other.colormap[3 * index + 1],
                                 other.colormap[3 * index + 2]};
                ASSERT_EQ(image.colorOf(image.pixel(x, y)), want) << x << ", " << y;
            }
    }
}

} // namespace

namespace {

// A record stream without its file header, as a document holds one, behind a
// header made in memory: the view describes, lists and loads as a file.
TEST(PictureViews, AStreamBehindAMadeHeaderReadsAsAFile) {
    ScratchDirectory scratch;
    const std::vector<Bytes> rows = {{0x12, 0x30}, {0x45, 0x60}};
    const Bytes file = WpgBuilder()
                           .header()
                           .colormap(0, ramp(16, 4))
                           .bitmap(3, 2, 4, wpgtest::literalRows(rows))
                           .end()
                           .bytes();
    const Bytes stream(file.begin() + 16, file.end());
    const Bytes document = [&] {
        Bytes bytes(1000, 0xEE); // what comes before the stream in its document
        bytes.insert(bytes.end(), stream.begin(), stream.end());
        bytes.resize(bytes.size() + 77, 0xEE);
        return bytes;
    }();
    scratch.write("document", document);
    const std::string path = scratch.file("document");
    const Bytes header(file.begin(), file.begin() + 16);
    const wpghost::View view({{KRN_VIEW_MEMORY, header.data(), -1, nullptr, 0, 16},
                              {KRN_VIEW_PATH, nullptr, -1, path.c_str(), 1000, stream.size()}});

    const wpghost::FileContents contents = wpghost::listPictures(view);
    ASSERT_EQ(contents.pictures.size(), 1u);
    EXPECT_EQ(contents.pictures[0].offset, 16u + 2 + 4 + 3 * 16);
    Colours colours;
    colours.apply(0, ramp(16, 4));
    EXPECT_EQ(contents.pictures[0].colormap, colours.colors());

    const auto filter = projectFilter();
    const wpghost::FileInfo info = filter.describe(view);
    EXPECT_EQ(info.width, 3);
    EXPECT_EQ(info.bitsPerPixel, 4);
    const wpghost::Image image = filter.load(view);
    ASSERT_EQ(image.height, 2);
    EXPECT_TRUE(std::equal(rows[1].begin(), rows[1].end(), image.row(1)));
    EXPECT_EQ(image.palette, colours.colors());

    // A view of the document's own start is no WPG file, and says so.
    const wpghost::View wrong({{KRN_VIEW_PATH, nullptr, -1, path.c_str(), 0, 100}});
    try {
        filter.load(wrong);
        FAIL();
    } catch (const wpghost::StatusError &error) {
        EXPECT_STREQ(error.what(), "not a WPG file");
    }
    EXPECT_THROW(wpghost::View({{KRN_VIEW_PATH, nullptr, -1, path.c_str(), 1000, document.size()}}),
                 wpghost::Error);
}

} // namespace

namespace {

// A colormap record whose length (4) is shorter than its two entries: the
// scan reads them from the six bytes after it, here the start of the first
// bitmap record. Picture 2's view leaves that record out, so there the
// entries come from the second bitmap's bytes: the list gives each picture
// the colours its own load gathers. The oracle for picture 2 is the filter
// loading a file the builder wrote without the first bitmap.
TEST(PictureColours, AColormapReadPastItsEndTakesTheBytesOfEachPicturesView) {
    ScratchDirectory scratch;
    const Bytes row = wpgtest::literalRows({{9, 8, 7}});
    const auto colormapShort = [](WpgBuilder &builder) -> WpgBuilder & {
        return builder.recordWithLength(REC_COLORMAP, 4, LengthForm::Shortest, {0, 0, 2, 0});
    };
    WpgBuilder both;
    colormapShort(both.header());
    const size_t firstAt = both.bytes().size();
    both.bitmap(3, 1, 8, row).bitmap2(3, 1, 8, row, 300, 300).end();
    WpgBuilder withoutFirst;
    colormapShort(withoutFirst.header()).bitmap2(3, 1, 8, row, 300, 300).end();
    scratch.write("both.wpg", both.bytes());
    scratch.write("second.wpg", withoutFirst.bytes());

    const wpghost::FileContents contents = wpghost::listPictures(scratch.file("both.wpg"));
    ASSERT_EQ(contents.pictures.size(), 2u);
    const Bytes &bytes = both.bytes();
    const auto entry = [&bytes](size_t at) {
        return Color{bytes[at], bytes[at + 1], bytes[at + 2]};
    };
    EXPECT_EQ(contents.pictures[0].colormap,
              (std::vector<Color>{entry(firstAt), entry(firstAt + 3)}));

    const auto filter = projectFilter();
    const wpghost::Image alone = filter.load(scratch.file("second.wpg"));
    ASSERT_EQ(alone.palette.size(), 2u);
    EXPECT_NE(alone.palette, contents.pictures[0].colormap) << "the case shows nothing";
    EXPECT_EQ(contents.pictures[1].colormap, alone.palette);
    EXPECT_EQ(filter.load(scratch.file("both.wpg"), 2).palette, alone.palette);
    EXPECT_EQ(filter.load(scratch.file("both.wpg"), 1).palette, contents.pictures[0].colormap);
}

// Colormap records shorter than their entries, before the last picture of
// a file: its load from a listing gives what the filter gives on a file the
// builder wrote without the bitmaps before it (the oracle), pixels and
// palette, or the same refusal.
struct OverreadCase {
    const char *name;
    std::function<void(WpgBuilder &, bool withEarlier)> records;
};

// Two entries in a record of four data bytes: six bytes read past it.
WpgBuilder &shortColormap(WpgBuilder &builder, uint16_t count = 2) {
    return builder.recordWithLength(REC_COLORMAP, 4, LengthForm::Shortest,
                                    {0, 0, uint8_t(count & 0xFF), uint8_t(count >> 8)});
}

const Bytes kOneRow = wpgtest::literalRows({{9, 8, 7}});

std::vector<Bytes> bigRows() {
    return packedRows(40, 20, 8, 3);
}

class ColormapOverreads : public ::testing::TestWithParam<OverreadCase> {};

TEST_P(ColormapOverreads, TheListedLoadIsTheLoadOfTheFileWithoutTheBitmapsBefore) {
    ScratchDirectory scratch;
    WpgBuilder whole, alone;
    GetParam().records(whole.header(), true);
    GetParam().records(alone.header(), false);
    scratch.write("whole.wpg", whole.end().bytes());
    scratch.write("alone.wpg", alone.end().bytes());
    const std::string file = scratch.file("whole.wpg");
    const auto filter = projectFilter();
    const wpghost::FileContents contents = wpghost::listPictures(file);
    ASSERT_GE(contents.pictures.size(), 2u);
    const int last = static_cast<int>(contents.pictures.size());

    int32_t refusal = STATUS_OK;
    wpghost::Image oracle;
    try {
        oracle = filter.load(scratch.file("alone.wpg"));
    } catch (const wpghost::StatusError &error) {
        refusal = error.status();
    }
    const std::vector<std::pair<const char *, std::function<wpghost::Image()>>> loads = {
        {"by number", [&] { return filter.load(file, last); }},
        {"from the listing", [&] { return filter.load(file, contents, last); }},
    };
    for (const auto &[how, load] : loads) {
        SCOPED_TRACE(how);
        if (refusal != STATUS_OK) {
            try {
                load();
                ADD_FAILURE() << "loaded what the filter refuses";
            } catch (const wpghost::StatusError &error) {
                EXPECT_EQ(error.status(), refusal);
            }
            continue;
        }
        const wpghost::Image image = load();
        EXPECT_EQ(image.palette, oracle.palette);
        EXPECT_EQ(image.palette, contents.pictures.back().colormap);
        EXPECT_EQ(image.pixels, oracle.pixels);
        EXPECT_EQ(image.pixels, Bytes({9, 8, 7}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ColormapOverreads,
    ::testing::Values(
        // The entries come from the picture's own record, in both views.
        OverreadCase{"IntoThePicture",
                     [](WpgBuilder &b, bool earlier) {
                         if (earlier) b.bitmap(40, 20, 8, wpgtest::literalRows(bigRows()));
                         shortColormap(b).bitmap2(3, 1, 8, kOneRow, 300, 300);
                     }},
        // The entries come from an earlier bitmap, which the picture's view
        // leaves out: there they come from the picture's record.
        OverreadCase{"IntoAnEarlierBitmap",
                     [](WpgBuilder &b, bool earlier) {
                         shortColormap(b);
                         if (earlier) b.bitmap(3, 1, 8, kOneRow);
                         b.bitmap2(3, 1, 8, kOneRow, 300, 300);
                     }},
        // 200 entries from the earlier bitmap's 820 bytes; without them the
        // entries run past the end: the filter refuses the picture.
        OverreadCase{"PastTheEndWithoutTheEarlierBitmap",
                     [](WpgBuilder &b, bool earlier) {
                         shortColormap(b, 200);
                         if (earlier) b.bitmap(40, 20, 8, wpgtest::literalRows(bigRows()));
                         b.bitmap(3, 1, 8, kOneRow);
                     }},
        // A whole colormap after the short one: the listing's record must
        // carry both.
        OverreadCase{"ThenAWholeColormap",
                     [](WpgBuilder &b, bool earlier) {
                         shortColormap(b);
                         if (earlier) b.bitmap(3, 1, 8, kOneRow);
                         b.colormap(1, ramp(3, 40)).bitmap(3, 1, 8, kOneRow);
                     }}),
    [](const ::testing::TestParamInfo<OverreadCase> &each) { return each.param.name; });

} // namespace

namespace {

// Bitmap records of two bytes each (an empty record: its fields are read
// from the records after it, as the scan reads them) after a colormap of 256
// colours: the list stops at its limit with the reason, and stays small.
TEST(PictureWalk, AFileOfTinyBitmapsStopsAtTheListsLimit) {
    ScratchDirectory scratch;
    WpgBuilder builder;
    builder.header().colormap(0, ramp(256, 1), LengthForm::Word);
    Bytes tiny;
    for (int i = 0; i < 20000; ++i)
        tiny.insert(tiny.end(), {0x0B, 0x00});
    builder.raw(tiny).raw(Bytes(20, 0)).end();
    scratch.write("tiny.wpg", builder.bytes());
    const wpghost::FileContents contents = wpghost::listPictures(scratch.file("tiny.wpg"));
    EXPECT_EQ(contents.pictures.size(), 16384u);
    EXPECT_EQ(contents.damage, "the walk stopped after 16384 pictures; those after are not listed");
    EXPECT_EQ(contents.kind, FileKind::UnsupportedDepth)
        << "the fields are the next records' bytes";
}

} // namespace
