// The pictures inside WordPerfect documents through the host API and the
// project's filter: every stream listed, vector-only and empty streams told
// apart, and each picture loaded through a view with the pixels and colours
// the test wrote itself; from a file and from memory alike; and the sample.
#include "scratch_directory.hpp"
#include "wp_document_builder.hpp"
#include "wpg_builder.hpp"
#include "wpg_documents.hpp"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>

namespace {

using ::testing::HasSubstr;
using wpghost::Color;
using wpghost::FileKind;
using wpgtest::Bytes;
using wpgtest::Rgb;
using wpgtest::WpDocumentBuilder;
using wpgtest::WpgBuilder;

// Builds a WordPerfect document from pictures whose pixels and colours are known here, then checks
// what the host API lists and what the project's filter loads from it. The fixture keeps the same
// document in memory and in a scratch file, and both routes go through the same two helpers, which
// differ just in the function that makes a view. Listing comes first: its stream entries are what
// the views and spans are made from. Further tests cover the spans themselves, refused input and a
// real sample file.
wpghost::Filter projectFilter() {
    return wpghost::Filter::open(WPG_FILTER_LIBRARY);
}

// Four colours cover the pixel values 0 to 3 used below. The two later ones are stored from index
// 1, so they replace entries 1 and 2 and leave 0 and 3 alone.
const std::vector<Rgb> kFour = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {200, 100, 0}};
const std::vector<Rgb> kLater = {{1, 2, 3}, {4, 5, 6}};
// Rows of a 3 x 2 picture at 4 bits: pixel values 0..3.
const std::vector<Bytes> kRowsA = {{0x01, 0x20}, {0x32, 0x10}};
// Rows of a 5 x 1 picture at 8 bits.
const std::vector<Bytes> kRowsB = {{1, 0, 1, 1, 0}};

// Starts at the start record with no file header, unlike a standalone graphic, because that is how
// the tests store a picture inside a document.
Bytes bitmapStream() {
    return WpgBuilder()
        .start(3, 2)
        .colormap(0, kFour)
        .bitmap2(3, 2, 4, wpgtest::literalRows(kRowsA))
        .end()
        .bytes();
}

// Two bitmaps, the second with a colormap that changes entries 1 and 2.
Bytes twoBitmapStream() {
    return WpgBuilder()
        .start(3, 2)
        .colormap(0, kFour)
        .bitmap(3, 2, 4, wpgtest::literalRows(kRowsA))
        .colormap(1, kLater)
        .bitmap(5, 1, 8, wpgtest::literalRows(kRowsB))
        .end()
        .bytes();
}

// Has a start and an end record but no bitmap between them, so the listing must report it as
// vector graphics and not as damaged.
Bytes vectorStream() {
    return WpgBuilder()
        .start(3, 2)
        .record(0x01, Bytes(6, 1))
        .record(0x08, Bytes(9, 2))
        .end()
        .bytes();
}

std::vector<Color> colors(const std::vector<Rgb> &entries) {
    std::vector<Color> result;
    for (const Rgb &e : entries)
        result.push_back({e[0], e[1], e[2]});
    return result;
}

// The order fixes the indexes used in the tests: stream 0 has one bitmap, 1 has none, 2 is empty
// and 3 has two. The packets of types 7 and 15 are not streams and must not appear in the listing,
// so four streams are expected from six additions.
wpgtest::BuiltDocument sampleDocument() {
    return WpDocumentBuilder()
        .packet(7, Bytes(17, 'f'))
        .stream(bitmapStream())
        .stream(vectorStream())
        .stream({})
        .packet(15, Bytes(40, 'p'))
        .stream(twoBitmapStream())
        .build();
}

class Documents : public ::testing::Test {
protected:
    void SetUp() override {
        built_ = sampleDocument();
        path_ = (scratch_.path() / "letter.wp").string();
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a test body opens it.
        std::ofstream(path_, std::ios::binary)
            .write(reinterpret_cast<const char *>(built_.bytes.data()),
                   static_cast<std::streamsize>(built_.bytes.size()));
    }

    void expectListed(const wpghost::Document &document) const {
        ASSERT_EQ(document.streams.size(), 4u);
        const auto &s = document.streams;
        EXPECT_EQ(s[0].offset, built_.streamOffsets[0]);
        EXPECT_EQ(s[0].size, bitmapStream().size());
        EXPECT_EQ(s[0].contents.kind, FileKind::Pictures);
        ASSERT_EQ(s[0].contents.pictures.size(), 1u);
        EXPECT_EQ(s[0].contents.pictures[0].width, 3);
        EXPECT_EQ(s[0].contents.pictures[0].bitsPerPixel, 4);
        EXPECT_EQ(s[1].contents.kind, FileKind::VectorOnly);
        EXPECT_EQ(s[1].contents.reason, "no bitmap in this file (vector graphics only)");
        // An empty stream still takes its place in the list; dropping it would shift the
        // two-bitmap stream from index 3 to 2.
        EXPECT_EQ(s[2].contents.kind, FileKind::Damaged);
        EXPECT_EQ(s[2].contents.reason, "an empty record stream");
        EXPECT_EQ(s[3].contents.kind, FileKind::Pictures);
        EXPECT_EQ(s[3].contents.pictures.size(), 2u);
        // The reported index counts from 1, while the vector counts from 0.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(s[size_t(i)].index, i + 1);
    }

    // Picture `picture` of each stream that has it, loaded through `view`.
    template <typename MakeView>
    void expectLoads(const wpghost::Document &document, MakeView makeView) const {
        // Picture numbers passed to makeView count from 1 within their stream, so stream 3 is
        // asked for pictures 1 and 2.
        const wpghost::Filter filter = projectFilter();
        const wpghost::Image a = filter.load(makeView(document.streams[0], 1));
        EXPECT_EQ(a.width, 3);
        EXPECT_EQ(a.height, 2);
        EXPECT_EQ(a.bitsPerPixel, 4);
        EXPECT_EQ(a.palette, colors(kFour));
        // Three pixels of 4 bits take 12 bits, so a row is two bytes with a spare low nibble: 0x01
        // 0x20 holds pixels 0, 1, 2. The expected rows follow each other without padding to four
        // bytes.
        EXPECT_EQ(a.pixels, (Bytes{0x01, 0x20, 0x32, 0x10}));

        const wpghost::Image first = filter.load(makeView(document.streams[3], 1));
        EXPECT_EQ(first.pixels, a.pixels);
        const wpghost::Image second = filter.load(makeView(document.streams[3], 2));
        EXPECT_EQ(second.width, 5);
        EXPECT_EQ(second.bitsPerPixel, 8);
        EXPECT_EQ(second.pixels, kRowsB[0]);
        // Entries 0 and 3 come from the first colormap and 1 and 2 from the second. This holds
        // only if the view of picture 2 keeps the colormap that stands before the skipped bitmap.
        EXPECT_EQ(second.palette, colors({kFour[0], kLater[0], kLater[1], kFour[3]}));
    }

    wpgtest::BuiltDocument built_;
    ScratchDirectory scratch_;
    std::string path_;
};

TEST_F(Documents, ListsEveryStreamAndLoadsEachPictureFromTheFile) {
    const wpghost::Document document = wpghost::readDocument(path_);
    expectListed(document);
    expectLoads(document, [&](const wpghost::DocumentStream &stream, int picture) {
        return wpghost::documentPictureView(path_, stream, picture);
    });
}

TEST_F(Documents, ListsAndLoadsTheSameFromMemory) {
    const wpghost::Document document =
        wpghost::readDocument(built_.bytes.data(), built_.bytes.size());
    expectListed(document);
    expectLoads(document, [&](const wpghost::DocumentStream &stream, int picture) {
        // The view is made over the fixture's own bytes, which stay alive and unchanged while the
        // filter loads from them.
        return wpghost::documentPictureView(built_.bytes.data(), stream, picture);
    });
}

TEST_F(Documents, APictureSpansTheStreamWithoutTheBitmapsBeforeIt) {
    const wpghost::Document document = wpghost::readDocument(path_);
    const wpghost::DocumentStream &two = document.streams[3];
    const auto whole = wpghost::documentPictureSpans(two, 1);
    // Nothing precedes the first bitmap that has to be left out, so a single span covers the
    // stream, including the second bitmap after it.
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0].offset, two.offset);
    EXPECT_EQ(whole[0].size, two.size);
    // Picture 2 leaves out the first bitmap record, whose type byte stands at
    // its offset less the header we put first.
    const auto spans = wpghost::documentPictureSpans(two, 2);
    ASSERT_EQ(spans.size(), 2u);
    // Picture offsets count the 16 header bytes that the stream itself lacks. Taking them off
    // gives a position in the stream, and adding the stream's offset gives one in the document.
    const uint64_t firstBitmap = two.offset + two.contents.pictures[0].offset - 16;
    EXPECT_EQ(spans[0].offset, two.offset);
    // The first span ends right before the skipped bitmap's type byte, which keeps the start
    // record and first colormap. The second runs to the end of the stream, with the later colormap
    // and bitmap.
    EXPECT_EQ(spans[0].offset + spans[0].size, firstBitmap);
    EXPECT_EQ(spans[1].offset + spans[1].size, two.offset + two.size);
}

TEST_F(Documents, ARefusedIndexAndAFileThatIsNoDocumentSayWhy) {
    Bytes broken = built_.bytes;
    // Makes the first index block name its own offset, 16, as the next block, so following the
    // chain would never end. The change is made in a copy, and the fixture's document stays intact
    // for the checks below.
    wpgtest::putLe32(broken, built_.blocks.at(0) + 6, built_.blocks.at(0));
    try {
        wpghost::readDocument(broken.data(), broken.size());
        // Reached only if nothing was thrown; the try block is used instead of EXPECT_THROW
        // because the message text is compared too.
        ADD_FAILURE() << "a looping chain was accepted";
    } catch (const wpghost::Error &error) {
        EXPECT_STREQ(error.what(),
                     "damaged document index: the chain of index blocks loops back to 16");
    }
    const Bytes wpg = WpgBuilder().header().bitmap(1, 1, 8, {0x01, 0x05}).end().bytes();
    EXPECT_THROW(wpghost::readDocument(wpg.data(), wpg.size()), wpghost::Error);
    EXPECT_EQ(wpghost::identifyBytes(wpg.data(), wpg.size()).kind,
              wpghost::WordPerfectFile::Graphic);
    EXPECT_EQ(wpghost::identifyFile(path_).kind, wpghost::WordPerfectFile::Document);
    // A file that cannot be opened is an error of its own type, not a kind of file.
    EXPECT_THROW(wpghost::identifyFile((scratch_.path() / "missing.wp").string()),
                 wpghost::StatusError);
}

TEST(DocumentSample, HoldsABitmapOf16ColoursAndTwoVectorStreams) {
    const std::string sample =
        (std::filesystem::path(WPG_SAMPLES_DIR) / "wp2latex-deb" / "images5.wp").string();
    // The sample is optional, so its absence skips the test instead of failing it.
    if (!std::filesystem::exists(sample)) GTEST_SKIP() << "the sample files are not present";
    const wpghost::Document document = wpghost::readDocument(sample);
    ASSERT_EQ(document.streams.size(), 3u);
    const wpghost::DocumentStream &bitmap = document.streams[0];
    ASSERT_EQ(bitmap.contents.kind, FileKind::Pictures);
    ASSERT_EQ(bitmap.contents.pictures.size(), 1u);
    EXPECT_EQ(bitmap.contents.pictures[0].recordType, 0x14);
    EXPECT_EQ(document.streams[1].contents.kind, FileKind::VectorOnly);
    EXPECT_EQ(document.streams[2].contents.kind, FileKind::VectorOnly);

    const wpghost::Image image =
        projectFilter().load(wpghost::documentPictureView(sample, bitmap, 1));
    EXPECT_EQ(image.width, 320);
    EXPECT_EQ(image.height, 240);
    EXPECT_EQ(image.bitsPerPixel, 4);
    // An assertion that ends the test, since the lines below index the palette.
    ASSERT_EQ(image.palette.size(), 16u);
    // The stream's colormap record (at 370), read off a hex dump of the
    // sample: start 0, count 16, then 00 B6 FF, FF 91 24, 00 00 00, ...
    EXPECT_EQ(image.palette[0], (Color{0x00, 0xB6, 0xFF}));
    EXPECT_EQ(image.palette[1], (Color{0xFF, 0x91, 0x24}));
    EXPECT_EQ(image.palette[2], (Color{0, 0, 0}));
}

} // namespace
