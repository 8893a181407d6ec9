// Every picture of a file through the built wpgtool: info lists them, decode
// writes the first with a note or each with --all, --picture picks one, a
// WordPerfect document gives all its bitmaps, extract writes each as a WPG
// file; names taken twice are refused; a bad picture fails alone. Expected
// colours come from the colormaps the tests wrote.
#include "tool_test.hpp"
#include "wp_document_builder.hpp"
#include "wpg_memory.h"

#include <fstream>
#include <iterator>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using wpgtest::Bytes;
using wpgtest::WpDocumentBuilder;
using wpgtest::WpgBuilder;

// Loaded from entry 0 on, so pixel value n has colour kFour[n] until a later colormap replaces
// that entry.
const std::vector<Rgb> kFour = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {200, 100, 0}};
// Loaded from entry 1 on, so value 1 becomes {1, 2, 3} while value 0 keeps the colour kFour gave
// it. kRowsB uses just these two values, so its pixels come out right only if both colormaps were
// applied, in order.
const std::vector<Rgb> kLater = {{1, 2, 3}, {4, 5, 6}};
// 3 x 2 at 4 bits: pixel values 0 1 2 / 3 2 1.
const std::vector<Bytes> kRowsA = {{0x01, 0x20}, {0x32, 0x10}};
// 5 x 1 at 8 bits.
const std::vector<Bytes> kRowsB = {{1, 0, 1, 1, 0}};

// The high half of a byte is the left pixel: 0x01 0x20 gives 0, 1, 2 and a padding half that must
// not show up as a fourth pixel.
const std::vector<Rgb> kPixelsA = {kFour[0], kFour[1], kFour[2], kFour[3], kFour[2], kFour[1]};
// The second colormap changes entries 1 and 2 only.
const std::vector<Rgb> kPixelsB = {kLater[0], kFour[0], kLater[0], kLater[0], kFour[0]};

// Records of two bitmaps, the second (second form) after a colormap that
// changes part of the table, then optionally a third.
WpgBuilder &twoPictures(WpgBuilder &builder) {
    // Neither a file header nor an end record is written here. The callers add them, so the same
    // records can serve as a file or as a stream inside a document, and a further bitmap can be
    // appended before the end.
    return builder.start(3, 2)
        .colormap(0, kFour)
        .bitmap(3, 2, 4, wpgtest::literalRows(kRowsA))
        .colormap(1, kLater)
        .bitmap2(5, 1, 8, wpgtest::literalRows(kRowsB));
}

// The records as a WPG file that stands on its own, with the header in front of them.
Bytes twoPictureFile() {
    WpgBuilder builder;
    builder.header();
    return twoPictures(builder).end().bytes();
}

// The same records without the file header, the form in which these tests put graphics into a
// WordPerfect document.
Bytes twoPictureStream() {
    WpgBuilder builder;
    return twoPictures(builder).end().bytes();
}

// A stream with no bitmap record, just one of type 0x02 with 8 bytes of data. The tool must still
// count it as a picture, but has nothing in it to decode.
Bytes vectorStream() {
    return WpgBuilder().start(3, 2).record(0x02, Bytes(8, 1)).end().bytes();
}

class Pictures : public ToolTest {};

TEST_F(Pictures, InfoListsEveryBitmapAndAFileOfOneStaysAsItWas) {
    put("two.wpg", twoPictureFile());
    put("one.wpg", wpgFile(2, 1, 8, {{1, 2}}));
    const ToolRun result = run({"info", "two.wpg", "one.wpg"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out,
              "two.wpg: 2 pictures\n"
              "  picture 1: 3 x 2, 4 bpp, 96 x 96 dpi, Run Length, 8 bytes uncompressed, "
              "palette of 4 colours\n"
              "  picture 2: 5 x 1, 8 bpp, 96 x 96 dpi, Run Length, 8 bytes uncompressed, "
              "palette of 4 colours\n"
              "one.wpg: 2 x 1, 8 bpp, 96 x 96 dpi, Run Length, 4 bytes uncompressed\n");

    const ToolRun json = run({"info", "--json", "two.wpg"});
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_THAT(json.out, HasSubstr("{\"version\": 2, \"file\": \"two.wpg\", \"width\": 3,"));
    EXPECT_THAT(json.out,
                HasSubstr("\"document\": false, \"pictures\": [{\"picture\": 1, \"width\": 3, "
                          "\"height\": 2, \"bitsPerPixel\": 4, \"xResolution\": 96, "
                          "\"yResolution\": 96, \"compression\": \"Run Length\", \"imageBytes\": "
                          "8, \"paletteColors\": 4}, {\"picture\": 2, \"width\": 5, \"height\": 1, "
                          "\"bitsPerPixel\": 8,"));
}

TEST_F(Pictures, DecodeWritesTheFirstAndSaysWhenThereAreMore) {
    put("two.wpg", twoPictureFile());
    const ToolRun result = run({"decode", "two.wpg", "-o", "out.png"});
    EXPECT_EQ(result.status, 0) << result.err;
    // The note goes to the error stream though the run succeeds with status 0, so error output
    // alone does not mean failure.
    EXPECT_EQ(result.err, "note: two.wpg holds 2 pictures; --all writes every one\n");
    EXPECT_EQ(readPngPixels(path("out.png")), kPixelsA);
}

TEST_F(Pictures, DecodeAllWritesEachNumberedAndPictureChoosesOne) {
    put("two.wpg", twoPictureFile());
    const ToolRun all = run({"decode", "--all", "two.wpg", "-d", "out"});
    EXPECT_EQ(all.status, 0) << all.err;
    EXPECT_THAT(listing("out"), ElementsAre("two-1.png", "two-2.png"));
    EXPECT_EQ(readPngPixels(path("out/two-1.png")), kPixelsA);
    EXPECT_EQ(readPngPixels(path("out/two-2.png")), kPixelsB);
    // The second picture keeps its own depth of 8 bits, although the first one in the same file
    // has 4.
    EXPECT_EQ(readPngFacts(path("out/two-2.png")).bitDepth, 8);

    const ToolRun second = run({"decode", "--picture", "2", "two.wpg", "-o", "second.png"});
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.err, "");
    EXPECT_EQ(readPngPixels(path("second.png")), kPixelsB);

    // A number past the last picture is found out only once the file has been read, so it fails
    // that input with status 1. The malformed numbers below are wrong whatever the file holds, and
    // end with status 2 as usage errors.
    const ToolRun third = run({"decode", "--picture", "3", "two.wpg", "-o", "third.png"});
    EXPECT_EQ(third.status, 1);
    EXPECT_EQ(third.err, "wpgtool: two.wpg: it holds 2 pictures: there is no picture 3\n");
    EXPECT_FALSE(exists("third.png"));

    for (const char *bad : {"0", "x", "2x"}) {
        const ToolRun usage = run({"decode", "--picture", bad, "two.wpg"});
        EXPECT_EQ(usage.status, 2) << bad;
    }
    EXPECT_EQ(run({"decode", "--all", "--picture", "1", "two.wpg"}).status, 2);
    // A single output name clashes with --all only because this file holds two pictures. The
    // refusal is therefore an error of the input, status 1, and comes before anything is written.
    const ToolRun oneOutput = run({"decode", "--all", "two.wpg", "-o", "both.png"});
    EXPECT_EQ(oneOutput.status, 1);
    EXPECT_EQ(oneOutput.err, "wpgtool: two.wpg: it holds 2 pictures and -o names one output: "
                             "use -d DIR, or --picture N\n");
    EXPECT_FALSE(exists("both.png"));
}

// a.wpg's pictures are a-1.png and a-2.png, a-2.wpg's a-2-1.png: no name is
// shared. A document's numbered outputs beside an input of one picture
// named like one of them: the later claim is refused, nothing overwritten.
TEST_F(Pictures, NumberedNamesNeverCollideAndAClashIsRefused) {
    put("a.wpg", twoPictureFile());
    put("a-2.wpg", twoPictureFile());
    const ToolRun all = run({"decode", "--all", "--jobs", "2", "a.wpg", "a-2.wpg", "-d", "out"});
    EXPECT_EQ(all.status, 0) << all.err;
    // The expected order is that of the bytes in the names: '-' sorts before '.', so a-2-1.png
    // comes ahead of a-2.png.
    EXPECT_THAT(listing("out"), ElementsAre("a-1.png", "a-2-1.png", "a-2-2.png", "a-2.png"));
    EXPECT_EQ(readPngPixels(path("out/a-2.png")), kPixelsB);

    // A document's outputs are numbered even without --all, so its second picture claims d-2.png.
    // The file d-2.wpg holds one picture and gets no number, which leads to the same name.
    put("d.wp", WpDocumentBuilder().stream(twoPictureStream()).build().bytes);
    put("d-2.wpg", wpgFile(2, 1, 8, {{1, 2}}));
    const ToolRun clash = run({"decode", "d.wp", "d-2.wpg", "-d", "clash"});
    EXPECT_EQ(clash.status, 1);
    EXPECT_THAT(clash.errorLines(),
                ElementsAre("wpgtool: d-2.wpg: clash/d-2.png is already the output of d.wp "
                            "(picture 2)"));
    // The refusal costs only the later input. Both pictures of the document are there, and the
    // pixels checked next show that d-2.png is the document's and not that of d-2.wpg.
    EXPECT_THAT(listing("clash"), ElementsAre("d-1.png", "d-2.png"));
    EXPECT_EQ(readPngPixels(path("clash/d-2.png")), kPixelsB);
}

TEST_F(Pictures, ADocumentGivesAllItsBitmapsAndSkipsVectorStreams) {
    const wpgtest::BuiltDocument document = WpDocumentBuilder()
                                                .packet(7, Bytes(17, 'f'))
                                                .stream(vectorStream())
                                                .stream(twoPictureStream())
                                                .build();
    put("letter.wp", document.bytes);
    const ToolRun info = run({"info", "letter.wp"});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.out, "letter.wp: WordPerfect document, 3 pictures\n"
                        "  picture 1: vector graphics only (nothing to decode)\n"
                        "  picture 2: 3 x 2, 4 bpp, 96 x 96 dpi, Run Length, 8 bytes uncompressed, "
                        "palette of 4 colours\n"
                        "  picture 3: 5 x 1, 8 bpp, 96 x 96 dpi, Run Length, 8 bytes uncompressed, "
                        "palette of 4 colours\n");

    const ToolRun json = run({"info", "--json", "letter.wp"});
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_THAT(json.out, ::testing::StartsWith(
                              "{\"version\": 2, \"file\": \"letter.wp\", \"document\": true, "
                              "\"pictures\": [{\"picture\": 1, \"stream\": 1, \"vectorOnly\": "
                              "true}, {\"picture\": 2, \"stream\": 2, \"width\": 3, "));
    EXPECT_THAT(json.out, HasSubstr("{\"picture\": 3, \"stream\": 2, \"width\": 5, "));

    const ToolRun decode = run({"decode", "letter.wp"});
    EXPECT_EQ(decode.status, 0) << decode.err;
    EXPECT_EQ(decode.err, "note: letter.wp: picture 1 holds vector graphics only: nothing to "
                          "decode\n");
    EXPECT_EQ(readPngPixels(path("letter-2.png")), kPixelsA);
    EXPECT_EQ(readPngPixels(path("letter-3.png")), kPixelsB);
    EXPECT_FALSE(exists("letter-1.png"));
}

TEST_F(Pictures, TheSampleDocumentHoldsOneBitmapAndTwoDrawings) {
    const std::string sample = std::string(WPG_SAMPLES_DIR) + "/wp2latex-deb/images5.wp";
    if (!std::filesystem::exists(sample)) GTEST_SKIP() << "no samples at " << WPG_SAMPLES_DIR;
    const ToolRun info = run({"info", sample});
    EXPECT_EQ(info.status, 0) << info.err;
    // The bitmap's box and angle are the first ten bytes of its record; the
    // drawings' pages those of their start records, read off a hex dump.
    EXPECT_EQ(info.out, sample +
                            ": WordPerfect document, 3 pictures\n"
                            "  picture 1: 320 x 240, 4 bpp, 75 x 75 dpi, Run Length, 38400 bytes "
                            "uncompressed, palette of 16 colours, placed at (635, 980)-(4543, "
                            "3912), turned 33 degrees\n"
                            "  picture 2: drawing, 6.27 x 9.69 inches, 186 shapes, 1 record "
                            "(type 0x19) skipped\n"
                            "  picture 3: drawing, 9.03 x 6.35 inches, 161 shapes, 1 record "
                            "(type 0x19) skipped\n");
    const ToolRun decode = run({"decode", sample, "-d", "out", "-q"});
    EXPECT_EQ(decode.status, 0) << decode.err;
    EXPECT_THAT(listing("out"), ElementsAre("images5-1.png", "images5-2.png", "images5-3.png"));
    EXPECT_EQ(readPngFacts(path("out/images5-2.png")).width, 940);  // 7522 units at 150 dpi
    EXPECT_EQ(readPngFacts(path("out/images5-3.png")).height, 953); // 7623 units
    const PngFacts facts = readPngFacts(path("out/images5-1.png"));
    EXPECT_EQ(facts.width, 320);
    EXPECT_EQ(facts.height, 240);
    EXPECT_EQ(facts.bitDepth, 4);
    EXPECT_EQ(facts.paletteSize, 16u);
    // Its colormap record's first entries, read off a hex dump of the sample.
    const auto pixels = readPngPixels(path("out/images5-1.png"));
    EXPECT_GT(std::count(pixels.begin(), pixels.end(), Rgb{0x00, 0xB6, 0xFF}), 0);
}

// What extract writes opens as a WPG file of that one picture, with the same
// pixels and colours as the picture decoded from the original.
TEST_F(Pictures, ExtractWritesEachPictureAsAFileThatDecodesTheSame) {
    put("two.wpg", twoPictureFile());
    put("letter.wp",
        WpDocumentBuilder().stream(vectorStream()).stream(twoPictureStream()).build().bytes);
    const ToolRun extract = run({"extract", "two.wpg", "letter.wp", "-d", "x"});
    EXPECT_EQ(extract.status, 0) << extract.err;
    EXPECT_THAT(listing("x"), ElementsAre("letter-1.wpg", "letter-2.wpg", "letter-3.wpg",
                                          "two-1.wpg", "two-2.wpg"));
    const ToolRun info = run({"info", "x/two-1.wpg", "x/two-2.wpg", "x/letter-3.wpg"});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.out,
              "x/two-1.wpg: 3 x 2, 4 bpp, 96 x 96 dpi, Run Length, 8 bytes uncompressed, "
              "palette of 4 colours\n"
              "x/two-2.wpg: 5 x 1, 8 bpp, 96 x 96 dpi, Run Length, 8 bytes uncompressed, "
              "palette of 4 colours\n"
              "x/letter-3.wpg: 5 x 1, 8 bpp, 96 x 96 dpi, Run Length, 8 bytes uncompressed, "
              "palette of 4 colours\n");
    // The stream of vector records comes out whole, after the file header.
    const Bytes vector = bytes("x/letter-1.wpg");
    ASSERT_EQ(vector.size(), 16 + vectorStream().size());
    EXPECT_EQ(Bytes(vector.begin(), vector.begin() + 4), (Bytes{0xFF, 'W', 'P', 'C'}));
    EXPECT_EQ(Bytes(vector.begin() + 16, vector.end()), vectorStream());

    const ToolRun decode = run(
        {"decode", "x/two-1.wpg", "x/two-2.wpg", "x/letter-2.wpg", "x/letter-3.wpg", "-d", "p"});
    EXPECT_EQ(decode.status, 0) << decode.err;
    EXPECT_EQ(readPngPixels(path("p/two-1.png")), kPixelsA);
    EXPECT_EQ(readPngPixels(path("p/two-2.png")), kPixelsB);
    EXPECT_EQ(readPngPixels(path("p/letter-2.png")), kPixelsA);
    EXPECT_EQ(readPngPixels(path("p/letter-3.png")), kPixelsB);
}

// A bitmap record whose length leaves out its last row's codes decodes from
// the bytes after it: its extracted file keeps them and decodes the same.
TEST_F(Pictures, ExtractKeepsTheRowsThatRunPastTheRecord) {
    Bytes data = wpgtest::bitmapFields(4, 2, 8, 96, 96);
    const Bytes rows = wpgtest::literalRows({{1, 2, 3, 4}, {5, 6, 7, 8}});
    data.insert(data.end(), rows.begin(), rows.end());
    const Bytes file =
        WpgBuilder()
            .header()
            .start(4, 2)
            .colormap(0, kFour)
            .recordWithLength(0x0B, uint32_t(data.size() - 5), wpgtest::LengthForm::Long, data)
            .end()
            .end()
            .bytes();
    put("short.wpg", file);
    const ToolRun extract = run({"extract", "short.wpg", "-d", "x"});
    ASSERT_EQ(extract.status, 0) << extract.err;
    // The last row's codes are read as a record of type 4 whose five bytes
    // take the first end record in: the file is cut after it, and closed by
    // an end record of its own, which is the original's second.
    EXPECT_EQ(bytes("x/short-1.wpg"), file);
    const ToolRun decode = run({"decode", "short.wpg", "x/short-1.wpg", "-d", "p"});
    EXPECT_EQ(decode.status, 0) << decode.err;
    EXPECT_EQ(readPngPixels(path("p/short-1.png")), readPngPixels(path("p/short.png")));
}

Bytes readSample(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Every route extracts the same bytes: wpgtool's files are what the memory
// API (and so the Python package) gives for the same pictures.
TEST_F(Pictures, ExtractWritesTheBytesTheMemoryApiGives) {
    std::vector<std::pair<std::string, Bytes>> inputs = {
        {"two.wpg", twoPictureFile()},
        {"letter.wp", WpDocumentBuilder()
                          .stream(twoPictureStream())
                          .stream(vectorStream())
                          .stream(twoPictureStream())
                          .build()
                          .bytes}};
    const std::filesystem::path samples = WPG_SAMPLES_DIR;
    for (const char *sample : {"graphicsmagick/input1_8_1.wpg", "graphicsmagick/input1_4.wpg",
                               "wp2latex-deb/images5.wp", "exiftool/WPG.wpg"})
        if (std::filesystem::exists(samples / sample))
            inputs.push_back(
                {std::filesystem::path(sample).filename().string(), readSample(samples / sample)});
    for (const auto &[name, file] : inputs) {
        put(name, file);
        const ToolRun extract = run({"extract", name, "-d", "x"});
        EXPECT_EQ(extract.status, 0) << extract.err;
        // The memory API numbers the pictures as the tool does, drawings
        // and a document's streams of vector records included.
        const std::string stem = std::filesystem::path(name).stem().string();
        std::vector<Bytes> written;
        for (int n = 1; exists("x/" + stem + "-" + std::to_string(n) + ".wpg"); ++n)
            written.push_back(bytes("x/" + stem + "-" + std::to_string(n) + ".wpg"));
        WpgmFile *opened = nullptr;
        ASSERT_EQ(wpgmOpen(file.data(), file.size(), &opened, nullptr), WPGM_OK) << name;
        ASSERT_EQ(size_t(wpgmPictureCount(opened)), written.size()) << name;
        for (int32_t index = 1; index <= wpgmPictureCount(opened); ++index) {
            uint8_t *block = nullptr;
            size_t size = 0;
            ASSERT_EQ(wpgmExtract(opened, index, &block, &size, nullptr), WPGM_OK);
            const Bytes extracted(block, block + size);
            wpgmFree(block);
            EXPECT_EQ(extracted, written[size_t(index - 1)]) << name << " picture " << index;
        }
        wpgmClose(opened);
    }
}

// A picture whose file would pass the limit on file sizes fails alone, and
// leaves no part of itself behind.
TEST_F(Pictures, ExtractOfAPictureOverTheFileSizeLimitFailsAlone) {
    // The rows are stored as literals, so 100 x 100 pixels need at least 10,000 bytes and the
    // stream cannot shrink below the limit of 8192. The assertion after it guards that premise;
    // without it the test could pass through a file that simply fits.
    const std::vector<Bytes> rows(100, Bytes(100, 7));
    const Bytes large =
        WpgBuilder().start(100, 100).bitmap(100, 100, 8, wpgtest::literalRows(rows)).end().bytes();
    ASSERT_GT(large.size(), 8192u);
    put("letter.wp", WpDocumentBuilder().stream(large).stream(vectorStream()).build().bytes);
    ToolLimits limits;
    limits.maxFileBytes = 8192;
    const ToolRun result = run({"extract", "letter.wp", "-d", "x"}, limits);
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.err, HasSubstr("wpgtool: letter.wp: picture 1: cannot write x/letter-1.wpg: "
                                      "file too large"));
    // The vector stream after the failed picture is small enough and is still written, so the
    // failure does not end the work on the document.
    EXPECT_THAT(listing("x"), ElementsAre("letter-2.wpg"));
}

// One WordPerfect file that holds nothing the tool can decode, with the text expected after the
// file's name in the error. The name becomes part of the test's name.
struct WordPerfectReason {
    const char *name;
    Bytes bytes;
    const char *reason;
};

// GoogleTest finds this overload by the argument's namespace and prints the short name instead of
// dumping the members, file bytes included.
void PrintTo(const WordPerfectReason &c, std::ostream *out) {
    *out << c.name;
}

std::vector<WordPerfectReason> wordPerfectReasons() {
    wpgtest::BuiltDocument looping = WpDocumentBuilder().stream(twoPictureStream()).build();
    // Offset 6 of an index block holds the link to the next one. Writing the block's own position
    // there makes the chain lead back to itself, at 16 as the expected message says, and a reader
    // that did not notice would never finish.
    wpgtest::putLe32(looping.bytes, looping.blocks[0] + 6, looping.blocks[0]);
    return {
        {"dictionary", WpDocumentBuilder().version(0x0B, 0).build().bytes,
         "WordPerfect file of type 0x0B (not a graphic or a document)"},
        {"document without graphics", WpDocumentBuilder().packet(7, Bytes(9, 'f')).build().bytes,
         "a WordPerfect document with no pictures"},
        {"document of version 6", WpDocumentBuilder().version(0x0A, 2).build().bytes,
         "WordPerfect document of major version 2 (only 5.x documents, major version 0, are "
         "read)"},
        {"index that loops", looping.bytes,
         "damaged document index: the chain of index blocks loops back to 16"},
    };
}

class WordPerfectFiles : public ToolTest,
                         public ::testing::WithParamInterface<WordPerfectReason> {};

// Both commands must give the same single line and status 1, and the listing at the end shows that
// decode left no output behind.
TEST_P(WordPerfectFiles, AreNamedForWhatTheyAreByInfoAndDecode) {
    put("in.wp", GetParam().bytes);
    for (const char *command : {"info", "decode"}) {
        const ToolRun result = run({command, "in.wp"});
        EXPECT_EQ(result.status, 1) << command;
        EXPECT_EQ(result.err, std::string("wpgtool: in.wp: ") + GetParam().reason + "\n")
            << command;
    }
    EXPECT_THAT(listing(), ElementsAre("in.wp"));
}

INSTANTIATE_TEST_SUITE_P(Reasons, WordPerfectFiles, ::testing::ValuesIn(wordPerfectReasons()),
                         [](const auto &test) {
                             std::string name = test.param.name;
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so "index that loops" becomes index_that_loops.
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

// A picture the loader refuses, and a stream whose rows are cut, fail alone:
// the pictures beside them are written, and the exit status says one failed.
TEST_F(Pictures, ABadPictureFailsAloneAndTheOthersConvert) {
    WpgBuilder builder;
    builder.header();
    // The third bitmap is complete, but its depth of 24 bits is not supported. It comes last, so
    // the file as a whole stays readable and the two pictures before it must convert.
    twoPictures(builder).bitmap(1, 1, 24, wpgtest::literalRows({{1, 2, 3}})).end();
    put("three.wpg", builder.bytes());
    const ToolRun result = run({"decode", "--all", "three.wpg", "-d", "out"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "wpgtool: three.wpg: picture 3: bitmap of 24 bits per pixel: only 1, "
                          "4 and 8 are supported\n");
    EXPECT_THAT(listing("out"), ElementsAre("three-1.png", "three-2.png"));
    EXPECT_THAT(result.out, HasSubstr("three.wpg (picture 2) -> out/three-2.png"));

    // The bitmap declares two rows but has data for one, and no end record follows. The damage is
    // thus in the pixels rather than in the depth.
    Bytes cut =
        WpgBuilder().start(4, 2).bitmap(4, 2, 8, wpgtest::literalRows({{1, 2, 3, 4}})).bytes();
    const wpgtest::BuiltDocument document =
        WpDocumentBuilder().stream(cut).stream(twoPictureStream()).build();
    put("doc.wp", document.bytes);
    const ToolRun doc = run({"decode", "doc.wp", "-d", "doc"});
    EXPECT_EQ(doc.status, 1);
    ASSERT_EQ(doc.errorLines().size(), 1u) << doc.err;
    EXPECT_THAT(doc.errorLines()[0], HasSubstr("wpgtool: doc.wp: picture 1: damaged or truncated"));
    // The cut picture keeps number 1 though it gives no file, so the good stream's pictures are 2
    // and 3 just as they would be beside an intact one.
    EXPECT_THAT(listing("doc"), ElementsAre("doc-2.png", "doc-3.png"));
}

} // namespace
