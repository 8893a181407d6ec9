// The conventions users of image tools expect: the output's extension says
// what is written (or --format does), colours reduced by default with a
// note, several PNGs into one WPG file, the other command named for the
// other kind of input, and summaries that count the files written.
#include "tool_test.hpp"

#include <random>
#include <set>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class Conventions : public ToolTest {};

// Compared with the start of an output to tell what was really written, whatever the file is
// called.
const std::vector<uint8_t> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool startsWith(const std::vector<uint8_t> &bytes, const std::vector<uint8_t> &prefix) {
    // The size is tested first, because std::equal would otherwise read past the end of a shorter
    // file.
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

std::vector<Rgb> noisePixels(size_t count, unsigned seed) {
    // std::mt19937 gives the same sequence for the same seed on every platform, and the braces
    // below are evaluated from left to right, so a seed stands for one fixed picture.
    std::mt19937 random(seed);
    std::vector<Rgb> pixels(count);
    for (Rgb &pixel : pixels)
        pixel = {uint8_t(random()), uint8_t(random()), uint8_t(random())};
    return pixels;
}

TEST_F(Conventions, AnOutputNamedWithAnExtensionTheCommandDoesNotWriteIsRefused) {
    put("logo.wpg", noiseWpg(4, 3, 1));
    writeRgbPng(path("bw.png"), 2, 1, {Rgb{0, 0, 0}, Rgb{255, 255, 255}});
    // Each row is a command, the output it must not leave behind, and a part of the message it
    // must give. The names cover a foreign extension, an unknown one, the input's own kind in
    // capitals, and a format the command does not write.
    const struct {
        std::vector<std::string> words;
        const char *output;
        const char *reason;
    } refusals[] = {
        {{"decode", "logo.wpg", "-o", "logo.jpg"},
         "logo.jpg",
         "logo.jpg: decode does not write .jpg files; it writes .png"},
        {{"decode", "logo.wpg", "-o", "logo.wpg2"}, "logo.wpg2", "--format png"},
        {{"decode", "logo.wpg", "-o", "again.WPG"}, "again.WPG", "(encode writes .wpg)"},
        {{"encode", "bw.png", "-o", "weird.png"},
         "weird.png",
         "weird.png: encode does not write .png files (decode writes .png); it writes .wpg"},
        {{"extract", "logo.wpg", "-o", "one.png"}, "one.png", "it writes .wpg"},
        {{"decode", "--format", "gif", "logo.wpg", "-o", "x.gif"},
         "x.gif",
         "--format gif: decode writes png"},
    };
    for (const auto &refusal : refusals) {
        // Names the command in a failure, as all rows share the same checks.
        SCOPED_TRACE(::testing::PrintToString(refusal.words));
        const ToolRun result = run(refusal.words);
        // Refused as a wrong command line (2), not as a file that failed (1).
        EXPECT_EQ(result.status, 2);
        EXPECT_THAT(result.err, HasSubstr(refusal.reason));
        EXPECT_FALSE(exists(refusal.output));
    }
}

TEST_F(Conventions, TheExtensionPicksTheFormatAndFormatOverridesTheName) {
    put("logo.wpg", noiseWpg(4, 3, 1));
    writeRgbPng(path("bw.png"), 2, 1, {Rgb{0, 0, 0}, Rgb{255, 255, 255}});
    // Capitals in the extension make no difference, a name without one gets the command's own
    // format, and --format wins over a name that says otherwise: logo.jpg ends up holding a PNG.
    const struct {
        std::vector<std::string> words;
        const char *output;
        bool png; // what the output must hold
    } writes[] = {
        {{"decode", "logo.wpg", "-o", "upper.PNG"}, "upper.PNG", true},
        {{"decode", "logo.wpg", "-o", "plain"}, "plain", true},
        {{"decode", "--format", "png", "logo.wpg", "-o", "logo.jpg"}, "logo.jpg", true},
        {{"encode", "bw.png", "-o", "bw.wpg"}, "bw.wpg", false},
        {{"encode", "--format", "wpg", "bw.png", "-o", "bw.img"}, "bw.img", false},
    };
    for (const auto &write : writes) {
        SCOPED_TRACE(::testing::PrintToString(write.words));
        const ToolRun result = run(write.words);
        ASSERT_EQ(result.status, 0) << result.err;
        const auto written = bytes(write.output);
        EXPECT_EQ(startsWith(written, kPngSignature), write.png);
        // Checked along with the PNG signature, so that an output which is neither kind fails as
        // well.
        EXPECT_EQ(startsWith(written, {0xFF, 'W', 'P', 'C'}), !write.png);
    }
}

TEST_F(Conventions, EncodeReducesTooManyColoursWithDitheringAndOneNote) {
    // 600 random pixels hold far more than the 256 colours that 8 bits can index.
    writeRgbPng(path("photo.png"), 30, 20, noisePixels(600, 4));
    const ToolRun reduced = run({"encode", "photo.png"});
    ASSERT_EQ(reduced.status, 0) << reduced.err;
    EXPECT_EQ(reduced.err, "note: photo.png has more than 256 colours, more than 8 bits per pixel "
                           "holds: reduced to 256 colours by median cut with dithering (--exact "
                           "refuses instead)\n");
    EXPECT_THAT(reduced.out, HasSubstr("8 bpp, quantized with dithering to 256 colours"));
    ASSERT_EQ(run({"decode", "photo.wpg", "-o", "back.png"}).status, 0);
    const auto back = readPngPixels(path("back.png"));
    // At most 256, not exactly: the count is of colours that pixels really use, and palette
    // entries may repeat or go unused.
    EXPECT_LE(std::set<Rgb>(back.begin(), back.end()).size(), 256u);

    // Asked for, the reduction needs no note; --exact refuses it.
    const ToolRun asked = run({"encode", "-f", "--no-dither", "--bpp", "4", "photo.png"});
    ASSERT_EQ(asked.status, 0) << asked.err;
    EXPECT_EQ(asked.err, "");
    EXPECT_THAT(asked.out, HasSubstr("4 bpp, quantized to 16 colours"));
    const ToolRun exact = run({"encode", "-f", "--exact", "photo.png", "-o", "exact.wpg"});
    // The picture does not fit, so the file fails with 1; the last check below has options that
    // contradict each other, which gives 2.
    EXPECT_EQ(exact.status, 1);
    EXPECT_THAT(exact.err, HasSubstr("too many for 8 bits per pixel"));
    EXPECT_FALSE(exists("exact.wpg"));
    EXPECT_EQ(run({"encode", "--exact", "--dither", "photo.png"}).status, 2);
}

TEST_F(Conventions, SeveralPngsGoIntoOneWpgFileEachWithItsColours) {
    // Three different colours in four pixels are too many for 1 bit, so this picture is expected
    // at 4 bpp, while the two colours of the second fit 1 bpp.
    const std::vector<Rgb> first = {Rgb{200, 10, 10}, Rgb{10, 200, 10}, Rgb{10, 10, 200},
                                    Rgb{200, 10, 10}};
    const std::vector<Rgb> second = {Rgb{0, 0, 0}, Rgb{255, 255, 255}, Rgb{255, 255, 255}};
    // 300 random pixels can pass 256 colours and be reduced, so this picture's pixels are not
    // compared after decoding.
    const std::vector<Rgb> third = noisePixels(300, 9);
    writeRgbPng(path("a.png"), 2, 2, first);
    writeRgbPng(path("b.png"), 3, 1, second);
    writeRgbPng(path("c.png"), 20, 15, third);
    const ToolRun joined = run({"encode", "a.png", "b.png", "c.png", "-o", "all.wpg"});
    ASSERT_EQ(joined.status, 0) << joined.err;
    EXPECT_THAT(joined.out, HasSubstr("a.png -> all.wpg (picture 1): 2 x 2, 4 bpp"));
    EXPECT_THAT(joined.out, HasSubstr("b.png -> all.wpg (picture 2): 3 x 1, 1 bpp"));
    EXPECT_THAT(joined.out, HasSubstr("encoded 3 files into all.wpg (3 pictures)\n"));
    // The joined file is the only new one: no input gets a .wpg of its own.
    EXPECT_EQ(listing(), (std::vector<std::string>{"a.png", "all.wpg", "b.png", "c.png"}));

    const ToolRun info = run({"info", "all.wpg"});
    EXPECT_THAT(info.out, HasSubstr("all.wpg: 3 pictures\n  picture 1: 2 x 2, 4 bpp"));
    EXPECT_THAT(info.out, HasSubstr("  picture 2: 3 x 1, 1 bpp"));
    EXPECT_THAT(info.out, HasSubstr("  picture 3: 20 x 15, 8 bpp"));
    ASSERT_EQ(run({"decode", "--all", "all.wpg", "-d", "out"}).status, 0);
    // With --all the names are the input's base name and the picture number, counted from 1.
    EXPECT_EQ(readPngPixels(path("out/all-1.png")), first);
    EXPECT_EQ(readPngPixels(path("out/all-2.png")), second);
    ASSERT_EQ(run({"decode", "--picture", "2", "all.wpg", "-o", "two.png"}).status, 0);
    // The pixels match the second PNG, so --picture counts from 1 as well.
    EXPECT_EQ(readPngPixels(path("two.png")), second);
}

TEST_F(Conventions, AJoinedOutputIsNotWrittenWhenAnInputFails) {
    // A good picture that would be written if it came alone; here the failure of the other input
    // holds back the whole file.
    writeRgbPng(path("a.png"), 2, 1, {Rgb{0, 0, 0}, Rgb{255, 255, 255}});
    put("broken.png", {'n', 'o'});
    const ToolRun joined = run({"encode", "a.png", "broken.png", "-o", "all.wpg"});
    EXPECT_EQ(joined.status, 1);
    EXPECT_THAT(joined.err, HasSubstr("broken.png: not a PNG file"));
    EXPECT_THAT(joined.err, HasSubstr("all.wpg: not written, as 1 of 2 inputs failed"));
    // Neither all.wpg nor a temporary file may remain.
    EXPECT_EQ(listing(), (std::vector<std::string>{"a.png", "broken.png"}));
    EXPECT_EQ(run({"encode", "a.png", "a.png", "-o", "-"}).status, 2) << "one stream, one file";
}

TEST_F(Conventions, DecodeOfAChosenPictureSaysWhichItWrote) {
    writeRgbPng(path("a.png"), 2, 1, {Rgb{0, 0, 0}, Rgb{255, 255, 255}});
    // Three pixels wide against two for a.png, so the reported size shows which picture was taken.
    writeRgbPng(path("b.png"), 3, 1, {Rgb{9, 9, 9}, Rgb{80, 80, 80}, Rgb{9, 9, 9}});
    ASSERT_EQ(run({"encode", "a.png", "b.png", "-o", "two.wpg"}).status, 0);
    const ToolRun chosen = run({"decode", "--picture", "2", "two.wpg", "-o", "b2.png"});
    ASSERT_EQ(chosen.status, 0) << chosen.err;
    EXPECT_THAT(chosen.out, HasSubstr("two.wpg (picture 2) -> b2.png: 3 x 1"));
    // Without --picture the first one is decoded, and the result line carries no picture number.
    const ToolRun first = run({"decode", "two.wpg", "-o", "a1.png"});
    EXPECT_THAT(first.out, HasSubstr("two.wpg -> a1.png"));
}

TEST_F(Conventions, SummariesCountTheFilesWritten) {
    writeRgbPng(path("a.png"), 2, 1, {Rgb{0, 0, 0}, Rgb{255, 255, 255}});
    writeRgbPng(path("b.png"), 3, 1, {Rgb{9, 9, 9}, Rgb{80, 80, 80}, Rgb{9, 9, 9}});
    ASSERT_EQ(run({"encode", "a.png", "b.png", "-o", "two.wpg"}).status, 0);
    put("bad.wpg", {'x'});
    put("one.wpg", noiseWpg(3, 2, 5));
    // two.wpg gives two files, one.wpg gives one and bad.wpg none: 2 + 1 = 3 files. That the
    // inputs also number three is chance, as the summary counts them separately.
    const ToolRun extracted = run({"extract", "two.wpg", "one.wpg", "bad.wpg", "-d", "x"});
    EXPECT_EQ(extracted.status, 1);
    EXPECT_THAT(extracted.out, HasSubstr("extracted 3 files from 3 inputs, 1 of them failed\n"));
    EXPECT_EQ(listing("x").size(), 3u);
    const ToolRun decoded = run({"decode", "one.wpg", "bad.wpg", "-d", "y"});
    EXPECT_THAT(decoded.out, HasSubstr("decoded 1 file, 1 failed\n"));
}

TEST_F(Conventions, InfoGivesThePaletteSize) {
    // The byte 0x01 holds two 4-bit pixels, entries 0 and 1, yet the palette is reported with its
    // 3 entries: it is the stored size that counts, not the colours in use.
    put("four.wpg", wpgFile(2, 1, 4, {{0x01}}, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}));
    put("grey.wpg", wpgFile(2, 1, 8, {{1, 2}}));
    const ToolRun info = run({"info", "four.wpg", "grey.wpg"});
    EXPECT_THAT(info.out, HasSubstr("four.wpg: 2 x 1, 4 bpp, 96 x 96 dpi, Run Length, 4 bytes "
                                    "uncompressed, palette of 3 colours\n"));
    // No palette was given, so the line ends after the size. The pixels take 1 byte in four.wpg
    // and 2 here, but both are listed as 4, which fits rows rounded up to four bytes.
    EXPECT_THAT(info.out, HasSubstr("grey.wpg: 2 x 1, 8 bpp, 96 x 96 dpi, Run Length, 4 bytes "
                                    "uncompressed\n"));
    const ToolRun json = run({"info", "--json", "four.wpg", "grey.wpg"});
    EXPECT_THAT(json.out, HasSubstr("\"imageBytes\": 4, \"paletteColors\": 3}"));
    // grey.wpg has 4 image bytes too, so this text would appear if a missing palette were printed
    // as 0 instead of being left out.
    EXPECT_THAT(json.out, Not(HasSubstr("\"imageBytes\": 4, \"paletteColors\": 0")));
}

} // namespace
