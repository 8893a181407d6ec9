// What every command shares: info takes -q and -v like decode and encode,
// the help lists the long options that errors name and the default of
// --jobs, and counts of one read in the singular.
#include "tool_test.hpp"

namespace {

using ::testing::HasSubstr;

class CommandOptions : public ToolTest {};

TEST_F(CommandOptions, InfoIsQuietOrVerboseOnRequest) {
    // The numbers are chosen to be easy to check: 300 x 150 pixels of one byte are 45000 bytes,
    // and at 150 dpi they print as 2.00 x 1.00 inches.
    put("a.wpg",
        wpgFile(300, 150, 8, std::vector<std::vector<uint8_t>>(150, std::vector<uint8_t>(300)),
                {{1, 2, 3}}, 150));
    put("bad.wpg", {'b', 'a', 'd'});
    const std::string line = "a.wpg: 300 x 150, 8 bpp, 150 x 150 dpi, Run Length, 45000 bytes "
                             "uncompressed, palette of 1 colour\n";

    // Quiet drops the description of the good file, but the bad one still gives its error line and
    // status 1.
    const ToolRun quiet = run({"info", "-q", "a.wpg", "bad.wpg"});
    EXPECT_EQ(quiet.status, 1);
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err, "wpgtool: bad.wpg: not a WPG file\n");
    const ToolRun quietJson = run({"info", "--quiet", "--json", "a.wpg"});
    EXPECT_EQ(quietJson.status, 0);
    // Joined so that one check covers both streams.
    EXPECT_EQ(quietJson.out + quietJson.err, "");

    const ToolRun verbose = run({"info", "-v", "a.wpg"});
    EXPECT_EQ(verbose.status, 0) << verbose.err;
    // The size is read from the file, so the test does not depend on how well the rows were
    // compressed.
    EXPECT_EQ(verbose.out, line + "  a.wpg: " + std::to_string(bytes("a.wpg").size()) +
                               " bytes, printed 2.00 x 1.00 inches\n");
    const ToolRun plain = run({"info", "a.wpg"});
    EXPECT_EQ(plain.out, line);
    // Eight pixels of 2 bits fill the two bytes of the row. At 72 dpi, 8 / 72 and 1 / 72 round to
    // 0.11 and 0.01 inches. Info describes this depth with status 0, although decode cannot read
    // it.
    put("two.wpg", wpgFile(8, 1, 2, {{0, 0}}, {}, 72));
    const ToolRun twoBits = run({"info", "-v", "two.wpg"});
    EXPECT_EQ(twoBits.status, 0) << twoBits.err;
    EXPECT_THAT(twoBits.out, HasSubstr("\n  two.wpg: " + std::to_string(bytes("two.wpg").size()) +
                                       " bytes, printed 0.11 x 0.01 inches, cannot be decoded (2 "
                                       "bits per pixel: only 1, 4 and 8 are supported)\n"));

    for (const auto &words : std::vector<std::vector<std::string>>{
             {"info", "-qv", "a.wpg"}, {"info", "--json", "--verbose", "a.wpg"}}) {
        const ToolRun refused = run(words);
        // Status 2 marks a wrong command line, unlike the 1 for a file that failed.
        EXPECT_EQ(refused.status, 2);
        EXPECT_THAT(refused.err, HasSubstr("cannot be used together"));
    }
}

// An error that names --output or --directory (as one does for -o without
// its value) points at options the help lists by that name.
TEST_F(CommandOptions, TheHelpListsTheLongOptionsErrorsName) {
    for (const std::string command : {"decode", "encode", "extract"}) {
        SCOPED_TRACE(command);
        for (const std::string option : {"output", "directory"}) {
            // The first letter of the long name gives -o or -d, placed last so that no value
            // follows. No file called "in" is made: the error concerns the command line.
            const ToolRun error = run({command, "in", "-" + option.substr(0, 1)});
            EXPECT_EQ(error.status, 2);
            EXPECT_THAT(error.err, HasSubstr("option --" + option + " needs a value"));
        }
        const ToolRun help = run({command, "--help"});
        EXPECT_THAT(help.out, HasSubstr("  -o, --output OUT."));
        EXPECT_THAT(help.out, HasSubstr("  -d, --directory DIR\n"));
        // The match stops at the semicolon, which leaves the rest of the help line free to change.
        EXPECT_THAT(help.out, HasSubstr("--jobs N  convert N files at a time (default 1;"));
    }
    const ToolRun info = run({"info", "--help"});
    EXPECT_THAT(info.out, HasSubstr("--jobs N  describe N files at a time (default 1;"));
    EXPECT_THAT(info.out, HasSubstr("  -q, --quiet "));
    EXPECT_THAT(info.out, HasSubstr("  -v, --verbose "));
}

TEST_F(CommandOptions, OneReadsInTheSingular) {
    std::vector<Rgb> blackAndWhite;
    // Every third pixel is white, which makes 6 white and 10 black ones: two colours, enough for 1
    // bit per pixel.
    for (int i = 0; i < 16; ++i)
        blackAndWhite.push_back(i % 3 == 0 ? Rgb{255, 255, 255} : Rgb{0, 0, 0});
    writeRgbPng(path("bw.png"), 4, 4, blackAndWhite);
    writeRgbPng(path("one.png"), 4, 4, std::vector<Rgb>(16, Rgb{9, 99, 199}));

    const ToolRun depthOne = run({"encode", "-v", "bw.png"});
    EXPECT_EQ(depthOne.status, 0) << depthOne.err;
    // Singular for the bit and plural for the colours; the next run checks the opposite pair.
    EXPECT_THAT(depthOne.out, HasSubstr("bw.wpg: a WPG file of 1 bit per pixel (the smallest depth "
                                        "that holds its 2 colours exactly)"));
    const ToolRun oneColour = run({"encode", "-v", "--bpp", "4", "one.png"});
    EXPECT_EQ(oneColour.status, 0) << oneColour.err;
    EXPECT_THAT(oneColour.out, HasSubstr("one.wpg: a WPG file of 4 bits per pixel (as --bpp "
                                         "asked, its 1 colour exact)"));
    // 24 colours too close to part (one cell of the quantizer's histogram).
    std::vector<Rgb> close;
    // Red runs from 0 to 7 and green from 0 to 2, so all 24 colours differ and exceed the 16 that
    // 4 bits hold. That makes the reduction necessary, yet it ends with a single colour.
    for (int i = 0; i < 24; ++i)
        close.push_back({uint8_t(i % 8), uint8_t(i / 8), 0});
    writeRgbPng(path("close.png"), 6, 4, close);
    const ToolRun quantized = run({"encode", "-v", "--bpp", "4", "--quantize", "close.png"});
    EXPECT_EQ(quantized.status, 0) << quantized.err;
    EXPECT_THAT(quantized.out, HasSubstr("4 bpp, quantized to 1 colour\n"));
    EXPECT_THAT(quantized.out, HasSubstr("(median cut to 1 colour)"));
}

} // namespace
