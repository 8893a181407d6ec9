// scripts/run.sh, the main job, on files named from the caller's directory.
#include "tool_test.hpp"

#include <cstdlib>

namespace {

using ::testing::HasSubstr;

struct ScriptRun {
    int exitStatus;
    std::string output;
};

class RunScriptTest : public ToolTest {
protected:
    // Runs scripts/run.sh from `folder` of the scratch folder with a tool
    // already built and the outputs in `folder`/png, and gives its exit status
    // and everything it printed.
    // An empty `out` leaves the script's own choice of folder.
    ScriptRun runScript(const std::string &folder, const std::string &arguments,
                        const std::string &environment = "", const std::string &out = "png") {
        const std::string outSetting = out.empty() ? "" : " WPG_RUN_OUT='" + out + "'";
        const std::string command = "cd '" + path(folder) + "' && " + environment +
                                    " WPG_RUN_TOOL='" WPGTOOL_PATH "'" + outSetting +
                                    " bash '" WPG_SOURCE_DIR "/scripts/run.sh' " + arguments +
                                    " >'" + path("log") + "' 2>&1";
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status));
        const auto log = bytes("log");
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, std::string(log.begin(), log.end())};
    }
};

TEST_F(RunScriptTest, TakesPathsFromTheCallerAndConvertsTheRestWhenOneFails) {
    std::filesystem::create_directories(path("mine/deeper"));
    put("mine/a.wpg", wpgFile(2, 1, 8, {{1, 2}}, {{9, 9, 9}, {8, 8, 8}, {7, 7, 7}}));
    put("mine/deeper/bad.wpg", {'n', 'o', 'p', 'e'});
    put("mine/deeper/c.wpg", wpgFile(3, 1, 1, {{0b1010'0000}}));
    const ScriptRun run = runScript("mine", "a.wpg deeper/bad.wpg deeper/c.wpg");
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_THAT(run.output, HasSubstr("deeper/bad.wpg: not a WPG file"));
    EXPECT_THAT(listing("mine/png"), ::testing::ElementsAre("a-1.png", "c-1.png"));
}

// Every picture of a file of several is converted, into out/png under the
// folder the script runs from.
TEST_F(RunScriptTest, ConvertsEveryPictureIntoTheCallersFolder) {
    std::filesystem::create_directories(path("mine"));
    wpgtest::WpgBuilder builder;
    builder.header()
        .start(2, 1)
        .bitmap(2, 1, 8, wpgtest::literalRows({{1, 2}}))
        .bitmap(1, 1, 1, wpgtest::literalRows({{0x80}}))
        .end();
    put("mine/two.wpg", builder.bytes());
    const ScriptRun run = runScript("mine", "two.wpg", "", "");
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_THAT(listing("mine/out/png"), ::testing::ElementsAre("two-1.png", "two-2.png"));
    EXPECT_THAT(run.output, HasSubstr("PNG files are in out/png"));
}

// The tool runs where the caller is: its lines name the files as the caller
// did, and a file named "-" is a file, not standard input.
TEST_F(RunScriptTest, NamesTheFilesAsTheCallerDid) {
    put("-", wpgFile(2, 1, 8, {{1, 2}}, {{9, 9, 9}, {8, 8, 8}, {7, 7, 7}}));
    put("bad.wpg", {'n', 'o', 'p', 'e'});
    const ScriptRun run = runScript(".", "- bad.wpg");
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_THAT(run.output, HasSubstr("wpgtool: bad.wpg: not a WPG file"));
    EXPECT_THAT(run.output, HasSubstr("./- (picture 1) -> png/--1.png: 2 x 1, 8 bpp"));
    EXPECT_THAT(run.output, ::testing::Not(HasSubstr(path("."))));
    EXPECT_THAT(listing("png"), ::testing::ElementsAre("--1.png"));
}

// --help tells how to use the script instead of taking it for a file.
TEST_F(RunScriptTest, HelpTellsItsUse) {
    const ScriptRun run = runScript(".", "--help");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_THAT(run.output, HasSubstr("scripts/run.sh FILE...      your own WPG files"));
    EXPECT_THAT(run.output, HasSubstr("CMAKE_BUILD_PARALLEL_LEVEL=N"));
    EXPECT_THAT(run.output, ::testing::Not(HasSubstr("wpgtool:")));
    EXPECT_FALSE(exists("png"));
}

// A job count that is not a positive number is refused before anything runs.
TEST_F(RunScriptTest, RefusesAJobCountThatIsNotANumber) {
    put("a.wpg", wpgFile(2, 1, 8, {{1, 2}}, {{9, 9, 9}, {8, 8, 8}, {7, 7, 7}}));
    const ScriptRun run = runScript(".", "a.wpg", "CMAKE_BUILD_PARALLEL_LEVEL=two");
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_THAT(run.output,
                HasSubstr("CMAKE_BUILD_PARALLEL_LEVEL must be a positive number of jobs"));
    EXPECT_FALSE(exists("png"));
}

} // namespace
