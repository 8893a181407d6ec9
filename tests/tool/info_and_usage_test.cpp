// wpgtool info, and the command line itself: help, version, usage errors.
#include "tool_test.hpp"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Adds nothing to ToolTest; the name only groups the tests of info.
class Info : public ToolTest {};

TEST_F(Info, DescribesEachFileOnOneLine) {
    // The uncompressed size counts rows padded to 4 bytes: 100 pixels at 1 bit are 13 bytes,
    // padded to 16, and 50 rows make 800.
    put("a.wpg", wpgFile(100, 50, 1,
                         std::vector<std::vector<uint8_t>>(50, std::vector<uint8_t>(13)), {}, 300));
    // 3 pixels at 8 bits are padded to 4 bytes, so 2 rows make 8. No resolution is given here, and
    // 96 dpi is expected; the palette is mentioned for this file only, as the first has none.
    put("b.wpg", wpgFile(3, 2, 8, {{1, 2, 3}, {4, 5, 6}}, {{9, 9, 9}}));
    const ToolRun result = run({"info", "a.wpg", "b.wpg"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out,
              "a.wpg: 100 x 50, 1 bpp, 300 x 300 dpi, Run Length, 800 bytes uncompressed\n"
              "b.wpg: 3 x 2, 8 bpp, 96 x 96 dpi, Run Length, 8 bytes uncompressed, "
              "palette of 1 colour\n");
    EXPECT_EQ(result.err, "");
}

TEST_F(Info, JsonGivesTheSameFieldsOneObjectPerLine) {
    // 31 pixels at 24 bits are 93 bytes, padded to 96, and 32 rows make 3072. No pixel rows are
    // put in the file, yet the status is 0: the size is worked out from the fields of the picture.
    put("a \"q\".wpg", wpgFile(31, 32, 24, {}, {}, 75)); // a depth the loader refuses
    const ToolRun result = run({"info", "--json", "a \"q\".wpg"});
    EXPECT_EQ(result.status, 0) << result.err;
    // The fields at the top level are those of the first picture, which the list of pictures gives
    // again. Of the backslashes here only one before each quote is printed; the rest are C++
    // escaping.
    EXPECT_EQ(result.out,
              "{\"version\": 2, \"file\": \"a \\\"q\\\".wpg\", \"width\": 31, \"height\": 32, "
              "\"bitsPerPixel\": 24, \"xResolution\": 75, \"yResolution\": 75, "
              "\"compression\": \"Run Length\", \"imageBytes\": 3072, \"document\": false, "
              "\"pictures\": [{\"picture\": 1, \"width\": 31, \"height\": 32, "
              "\"bitsPerPixel\": 24, \"xResolution\": 75, \"yResolution\": 75, "
              "\"compression\": \"Run Length\", \"imageBytes\": 3072}]}\n");
}

// Each bad file gets one line on standard error naming it and the reason;
// the good ones are still described.
TEST_F(Info, BadFilesGetOneLineEachAndTheOthersGoOn) {
    put("good.wpg", wpgFile(2, 1, 8, {{1, 2}}));
    put("short.wpg", {0xFF, 0x57, 0x50, 0x43, 0x10});
    auto truncated = wpgFile(2, 1, 8, {{1, 2}});
    truncated.resize(20); // inside the start record
    put("truncated.wpg", truncated);
    put("picture.png",
        {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'});
    std::filesystem::create_directory(path("folder.wpg"));
    // The good file stands second, so its line shows that the run goes on after a failure.
    const ToolRun result = run({"info", "short.wpg", "good.wpg", "truncated.wpg", "picture.png",
                                "missing.wpg", "folder.wpg"});
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.out, StartsWith("good.wpg: 2 x 1, 8 bpp"));
    const auto lines = result.errorLines();
    // Five of the six inputs fail, reported in the order given. The count is asserted first
    // because the lines are indexed below.
    ASSERT_EQ(lines.size(), 5u) << result.err;
    EXPECT_EQ(lines[0], "wpgtool: short.wpg: damaged or truncated: the file header is cut short");
    EXPECT_EQ(lines[1], "wpgtool: truncated.wpg: damaged or truncated: the record at offset 16 "
                        "runs past the end of the file");
    EXPECT_EQ(lines[2],
              "wpgtool: picture.png: not a WPG file (it is a PNG file: wpgtool encode makes a WPG "
              "file of it)");
    EXPECT_EQ(lines[3], "wpgtool: missing.wpg: No such file or directory");
    EXPECT_EQ(lines[4], "wpgtool: folder.wpg: is a directory");
}

// The list of pictures of a WPG file of one 2 x 1 picture at 8 bits.
#define kOnePictureOfTwoByOne                                                                      \
    ", \"document\": false, \"pictures\": [{\"picture\": 1, \"width\": 2, \"height\": 1, "         \
    "\"bitsPerPixel\": 8, \"xResolution\": 96, \"yResolution\": 96, \"compression\": "             \
    "\"Run Length\", \"imageBytes\": 4}]"

// One object per input, failures included, and valid JSON whatever bytes a
// name holds: the expected text is written out by hand.
TEST_F(Info, JsonHasAnObjectForEveryInputAndEscapesEveryName) {
    put("good.wpg", wpgFile(2, 1, 8, {{1, 2}}));
    put("tab\there.wpg", {'x'});
    // A \x escape in C++ takes in every hex digit that follows, so the next character must not be
    // one: the dot here and the n below end theirs.
    put("caf\xc3\xa9.wpg", {});
    put("bad\xff\xc3name.wpg", wpgFile(2, 1, 8, {{1, 2}}));
    const ToolRun result = run({"info", "--json", "good.wpg", "tab\there.wpg", "caf\xc3\xa9.wpg",
                                "bad\xff\xc3name.wpg", "missing.wpg"});
    EXPECT_EQ(result.status, 1);
    // kOnePictureOfTwoByOne has to be a macro: the compiler joins neighbouring string literals,
    // and a constant could not stand between them. Failed inputs keep their place among the
    // objects.
    EXPECT_EQ(result.out,
              "{\"version\": 2, \"file\": \"good.wpg\", \"width\": 2, \"height\": 1, "
              "\"bitsPerPixel\": 8, \"xResolution\": 96, \"yResolution\": 96, \"compression\": "
              "\"Run Length\", \"imageBytes\": 4" kOnePictureOfTwoByOne "}\n"
              "{\"version\": 2, \"file\": \"tab\\u0009here.wpg\", \"error\": \"not a WPG file\"}\n"
              "{\"version\": 2, \"file\": \"caf\xc3\xa9.wpg\", \"error\": \"empty file\"}\n"
              "{\"version\": 2, \"file\": \"bad\\ufffd\\ufffdname.wpg\", \"fileHex\": "
              "\"626164ffc36e616d652e777067\", \"width\": 2, \"height\": 1, \"bitsPerPixel\": 8, "
              "\"xResolution\": 96, \"yResolution\": 96, \"compression\": \"Run Length\", "
              "\"imageBytes\": 4" kOnePictureOfTwoByOne "}\n"
              "{\"version\": 2, \"file\": \"missing.wpg\", \"error\": \"No such file or "
              "directory\"}\n");
    // The failures are reported on standard error, the tab shown as \t.
    EXPECT_THAT(result.errorLines(),
                ElementsAre("wpgtool: tab\\there.wpg: not a WPG file",
                            "wpgtool: caf\xc3\xa9.wpg: empty file",
                            "wpgtool: missing.wpg: No such file or directory"));
}

class CommandLine : public ToolTest {};

// -q drops results and notes, -v adds what each file became, and short
// options combine.
TEST_F(CommandLine, QuietVerboseAndCombinedShortOptions) {
    put("grey.wpg", wpgFile(2, 1, 8, {{0, 255}})); // no colormap: a note
    // The one byte holds two pixels, index 0 in its high half and 1 in its low half, so both
    // colours of the colormap are used.
    put("rgb.wpg", wpgFile(2, 1, 4, {{0x01}}, {{9, 9, 9}, {200, 0, 0}}, 300));
    const ToolRun quiet = run({"decode", "-q", "grey.wpg"});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err, "") << "no note either";
    ASSERT_TRUE(exists("grey.png"));

    // grey.png is there from the run before, so f is needed. Joining the two streams checks that
    // both are empty.
    const ToolRun combined = run({"decode", "-fq", "grey.wpg"});
    EXPECT_EQ(combined.status, 0) << combined.err;
    EXPECT_EQ(combined.out + combined.err, "");
    // j takes the rest of the word, 2, as its value, so it has to be the last letter of the group.
    const ToolRun withValue = run({"decode", "-fqj2", "grey.wpg", "rgb.wpg"});
    EXPECT_EQ(withValue.status, 0) << withValue.err;

    const ToolRun verbose = run({"decode", "-fv", "rgb.wpg"});
    EXPECT_EQ(verbose.status, 0) << verbose.err;
    // Read after the decode, since the size depends on how the PNG was compressed; the expected
    // text is then built around it.
    const auto size = std::filesystem::file_size(path("rgb.png"));
    EXPECT_EQ(verbose.out, "rgb.wpg -> rgb.png: 2 x 1, 4 bpp, indexed\n"
                           "  rgb.png: an indexed PNG of 4 bits with a palette of 16 entries (2 "
                           "from the file's colormap, the rest black), 300 x 300 dpi, " +
                               std::to_string(size) + " bytes\n");

    // Takes the PNG just decoded: it is indexed, so its palette and indices can be kept, and the
    // 300 dpi of the first WPG file must still be there.
    const ToolRun encoded = run({"encode", "-v", "rgb.png", "-o", "back.wpg"});
    EXPECT_EQ(encoded.status, 0) << encoded.err;
    EXPECT_EQ(encoded.out,
              "rgb.png -> back.wpg: 2 x 1, 4 bpp\n"
              "  back.wpg: a WPG file of 4 bits per pixel (the PNG's palette and indices kept), "
              "300 x 300 dpi, " +
                  std::to_string(std::filesystem::file_size(path("back.wpg"))) + " bytes\n");
}

// The bar fits a narrow terminal, and is drawn without escape codes where
// TERM says the terminal has none.
TEST_F(CommandLine, TheProgressBarFitsTheTerminalAndIsPlainOnADumbOne) {
    std::vector<std::string> words = {"decode", "-d", "out"};
    for (int i = 0; i < 12; ++i) {
        const std::string name = "f" + std::to_string(i) + ".wpg";
        put(name, wpgFile(2, 1, 8, {{1, 2}}, {{1, 1, 1}}));
        words.push_back(name);
    }
    // A piece is taken for a bar when it has the slash of a count such as 3/12 and no arrow, since
    // a result line such as f1.wpg -> out/f1.png has a slash too. Text after the last carriage
    // return or newline is dropped.
    const auto barLines = [](const std::string &screen) {
        // What the terminal showed between carriage returns and newlines.
        std::vector<std::string> pieces;
        std::string piece;
        for (const char c : screen) {
            if (c == '\r' || c == '\n') {
                if (piece.find('/') != std::string::npos && piece.find("->") == std::string::npos)
                    pieces.push_back(piece);
                piece.clear();
            } else {
                piece += c;
            }
        }
        return pieces;
    };
    // The last width leaves hardly room for the count: below 6 columns means 5 characters, just
    // enough for 12/12.
    for (const unsigned short columns : {20, 12, 6}) {
        SCOPED_TRACE(columns);
        const ToolRun narrow =
            runToolOnTerminal(words, scratch.path().string(), {columns, "xterm"});
        EXPECT_EQ(narrow.status, 0) << narrow.out;
        const auto bars = barLines(narrow.out);
        ASSERT_FALSE(bars.empty()) << narrow.out;
        // Strictly less, so the last column stays free: a full line could wrap, and the next
        // carriage return would then go back to the start of the wrong row. The size is in bytes,
        // so escape codes left in a piece count as well.
        for (const std::string &bar : bars)
            EXPECT_LT(bar.size(), columns) << bar;
        // Without -f the outputs of one round would stand in the way of the next.
        std::filesystem::remove_all(path("out"));
    }
    // 80 columns leave room for the bar in brackets, so the count is looked for right after the
    // closing one.
    const ToolRun dumb = runToolOnTerminal(words, scratch.path().string(), {80, "dumb"});
    EXPECT_EQ(dumb.status, 0) << dumb.out;
    EXPECT_THAT(dumb.out, HasSubstr("] 3/12"));
    EXPECT_EQ(dumb.out.find('\033'), std::string::npos) << "no escape codes";
}

TEST_F(CommandLine, HelpForTheToolAndEachCommand) {
    const ToolRun tool = run({"--help"});
    EXPECT_EQ(tool.status, 0);
    EXPECT_THAT(tool.out, HasSubstr("usage: wpgtool COMMAND"));
    for (const std::string command : {"info", "decode", "encode"}) {
        SCOPED_TRACE(command);
        const ToolRun help = run({command, "--help"});
        EXPECT_EQ(help.status, 0);
        EXPECT_THAT(help.out, StartsWith("usage: wpgtool " + command));
        // Both ways of asking must give the same text, compared as a whole.
        const ToolRun helpCommand = run({"help", command});
        EXPECT_EQ(helpCommand.status, 0);
        EXPECT_EQ(helpCommand.out, help.out);
    }
    // An unknown command is a usage error even after help, so the status is 2 and not 1.
    EXPECT_EQ(run({"help", "convert"}).status, 2);
    const ToolRun version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_THAT(version.out, StartsWith("wpgtool 1."));
    EXPECT_THAT(version.out, HasSubstr("libwpgfilter.so"));
}

TEST_F(CommandLine, UsageErrorsExitWithTwoAndTouchNothing) {
    put("a.wpg", wpgFile(2, 1, 8, {{1, 2}}));
    put("b.wpg", wpgFile(2, 1, 8, {{1, 2}}));
    // No a.png is made, yet the encode lines must end with 2 and not with the 1 of a missing file,
    // so the command line has to be judged before the input. Among the rest are -o with two inputs
    // or together with -d, a value that is missing, negative or not a number, a value for an
    // option that takes none, an unknown letter in a group, and -q against -v.
    const std::vector<std::vector<std::string>> mistakes = {
        {},
        {"convert", "a.wpg"},
        {"info"},
        {"info", "--colour", "a.wpg"},
        {"decode", "a.wpg", "b.wpg", "-o", "x.png"},
        {"decode", "a.wpg", "-o", "x.png", "-d", "out"},
        {"decode", "a.wpg", "-o"},
        {"decode", "--jobs", "many", "a.wpg"},
        {"encode", "--bpp", "2", "a.png"},
        {"encode", "--bpp=24", "a.png"},
        {"encode", "--quantize=yes", "a.png"},
        {"decode", "-fx", "a.wpg"},
        {"decode", "-qv", "a.wpg"},
        {"decode", "--max-pixels", "-5", "a.wpg"},
    };
    for (const auto &words : mistakes) {
        SCOPED_TRACE(::testing::PrintToString(words));
        const ToolRun result = run(words);
        EXPECT_EQ(result.status, 2);
        EXPECT_THAT(result.err, StartsWith("wpgtool: ")) << "a reason, not only the usage";
        EXPECT_EQ(result.out, "");
    }
    // No x.png and no folder named out, although some of the command lines ask for them.
    EXPECT_THAT(listing(), ElementsAre("a.wpg", "b.wpg"));
}

TEST_F(CommandLine, AFilterThatCannotBeLoadedFailsTheRun) {
    put("a.wpg", wpgFile(2, 1, 8, {{1, 2}}));
    // The command line is well formed here, so the failure to load gives 1, not the 2 of a usage
    // error, and the message must name the library asked for.
    const ToolRun result = run({"info", "--filter", "nowhere.so", "a.wpg"});
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.err, HasSubstr("nowhere.so"));
}

} // namespace
