// wpgtool info, and the command line itself: help, version, usage errors.
#include "tool_test.hpp"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class Info : public ToolTest {};

TEST_F(Info, DescribesEachFileOnOneLine) {
    put("a.wpg", wpgFile(100, 50, 1,
                         std::vector<std::vector<uint8_t>>(50, std::vector<uint8_t>(13)), {}, 300));
    put("b.wpg", wpgFile(3, 2, 8, {{1, 2, 3}, {4, 5, 6}}, {{9, 9, 9}}));
    const ToolRun result = run({"info", "a.wpg", "b.wpg"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out,
              "a.wpg: 100 x 50, 1 bpp, 300 x 300 dpi, Run Length, 800 bytes uncompressed\n"
              "b.wpg: 3 x 2, 8 bpp, 96 x 96 dpi, Run Length, 8 bytes uncompressed\n");
    EXPECT_EQ(result.err, "");
}

TEST_F(Info, JsonGivesTheSameFieldsOneObjectPerLine) {
    put("a \"q\".wpg", wpgFile(31, 32, 24, {}, {}, 75)); // a depth the loader refuses
    const ToolRun result = run({"info", "--json", "a \"q\".wpg"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "{\"file\": \"a \\\"q\\\".wpg\", \"width\": 31, \"height\": 32, "
                          "\"bitsPerPixel\": 24, \"xResolution\": 75, \"yResolution\": 75, "
                          "\"compression\": \"Run Length\", \"imageBytes\": 3072}\n");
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
    const ToolRun result = run({"info", "short.wpg", "good.wpg", "truncated.wpg", "picture.png",
                                "missing.wpg", "folder.wpg"});
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.out, StartsWith("good.wpg: 2 x 1, 8 bpp"));
    const auto lines = result.errorLines();
    ASSERT_EQ(lines.size(), 5u) << result.err;
    EXPECT_EQ(lines[0], "wpgtool: short.wpg: damaged or truncated");
    EXPECT_EQ(lines[1], "wpgtool: truncated.wpg: damaged or truncated");
    EXPECT_EQ(lines[2], "wpgtool: picture.png: not a WPG file");
    EXPECT_EQ(lines[3], "wpgtool: missing.wpg: No such file or directory");
    EXPECT_EQ(lines[4], "wpgtool: folder.wpg: is a directory");
}

class CommandLine : public ToolTest {};

TEST_F(CommandLine, HelpForTheToolAndEachCommand) {
    const ToolRun tool = run({"--help"});
    EXPECT_EQ(tool.status, 0);
    EXPECT_THAT(tool.out, HasSubstr("usage: wpgtool COMMAND"));
    for (const std::string command : {"info", "decode", "encode"}) {
        SCOPED_TRACE(command);
        const ToolRun help = run({command, "--help"});
        EXPECT_EQ(help.status, 0);
        EXPECT_THAT(help.out, StartsWith("usage: wpgtool " + command));
    }
    const ToolRun version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_THAT(version.out, StartsWith("wpgtool 1."));
    EXPECT_THAT(version.out, HasSubstr("libwpgfilter.so"));
}

TEST_F(CommandLine, UsageErrorsExitWithTwoAndTouchNothing) {
    put("a.wpg", wpgFile(2, 1, 8, {{1, 2}}));
    put("b.wpg", wpgFile(2, 1, 8, {{1, 2}}));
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
    };
    for (const auto &words : mistakes) {
        SCOPED_TRACE(::testing::PrintToString(words));
        const ToolRun result = run(words);
        EXPECT_EQ(result.status, 2);
        EXPECT_THAT(result.err, StartsWith("wpgtool: ")) << "a reason, not only the usage";
        EXPECT_EQ(result.out, "");
    }
    EXPECT_THAT(listing(), ElementsAre("a.wpg", "b.wpg"));
}

TEST_F(CommandLine, AFilterThatCannotBeLoadedFailsTheRun) {
    put("a.wpg", wpgFile(2, 1, 8, {{1, 2}}));
    const ToolRun result = run({"info", "--filter", "nowhere.so", "a.wpg"});
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.err, HasSubstr("nowhere.so"));
}

} // namespace
