// scripts/run.sh, the main job, on files named from the caller's directory.
#include "tool_test.hpp"

#include <cstdlib>

namespace {

using ::testing::HasSubstr;

TEST_F(ToolTest, RunScriptTakesPathsFromTheCallerAndConvertsTheRestWhenOneFails) {
    std::filesystem::create_directories(path("mine/deeper"));
    put("mine/a.wpg", wpgFile(2, 1, 8, {{1, 2}}, {{9, 9, 9}, {8, 8, 8}, {7, 7, 7}}));
    put("mine/deeper/bad.wpg", {'n', 'o', 'p', 'e'});
    put("mine/deeper/c.wpg", wpgFile(3, 1, 1, {{0b1010'0000}}));
    // Run from inside the scratch folder with relative names, a tool already
    // built, and the outputs in the scratch folder too.
    const std::string command = "cd '" + path("mine") +
                                "' && WPG_RUN_TOOL='" WPGTOOL_PATH
                                "' WPG_RUN_OUT=png bash '" WPG_SOURCE_DIR
                                "/scripts/run.sh' a.wpg deeper/bad.wpg deeper/c.wpg"
                                " >'" +
                                path("log") + "' 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const auto log = bytes("log");
    const std::string text(log.begin(), log.end());
    EXPECT_THAT(text, HasSubstr("deeper/bad.wpg: not a WPG file"));
    EXPECT_THAT(listing("mine/png"), ::testing::ElementsAre("a.png", "c.png"));
}

// The tool runs where the caller is: its lines name the files as the caller
// did, and a file named "-" is a file, not standard input.
TEST_F(ToolTest, RunScriptNamesTheFilesAsTheCallerDid) {
    put("-", wpgFile(2, 1, 8, {{1, 2}}, {{9, 9, 9}, {8, 8, 8}, {7, 7, 7}}));
    put("bad.wpg", {'n', 'o', 'p', 'e'});
    const std::string command = "cd '" + path(".") +
                                "' && WPG_RUN_TOOL='" WPGTOOL_PATH
                                "' WPG_RUN_OUT=png bash '" WPG_SOURCE_DIR
                                "/scripts/run.sh' - bad.wpg >'" +
                                path("log") + "' 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const auto log = bytes("log");
    const std::string text(log.begin(), log.end());
    EXPECT_THAT(text, HasSubstr("wpgtool: bad.wpg: not a WPG file"));
    EXPECT_THAT(text, HasSubstr("./- -> png/-.png: 2 x 1, 8 bpp"));
    EXPECT_THAT(text, ::testing::Not(HasSubstr(path("."))));
    EXPECT_THAT(listing("png"), ::testing::ElementsAre("-.png"));
}

// --help tells how to use the script instead of taking it for a file.
TEST_F(ToolTest, RunScriptHelpTellsItsUse) {
    const std::string command = "cd '" + path(".") +
                                "' && WPG_RUN_TOOL='" WPGTOOL_PATH
                                "' WPG_RUN_OUT=png bash '" WPG_SOURCE_DIR
                                "/scripts/run.sh' --help >'" +
                                path("log") + "' 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const auto log = bytes("log");
    const std::string text(log.begin(), log.end());
    EXPECT_THAT(text, HasSubstr("scripts/run.sh FILE.wpg...  your own files"));
    EXPECT_THAT(text, HasSubstr("CMAKE_BUILD_PARALLEL_LEVEL=N"));
    EXPECT_THAT(text, ::testing::Not(HasSubstr("wpgtool:")));
    EXPECT_FALSE(exists("png"));
}

// A job count that is not a positive number is refused before anything runs.
TEST_F(ToolTest, RunScriptRefusesAJobCountThatIsNotANumber) {
    put("a.wpg", wpgFile(2, 1, 8, {{1, 2}}, {{9, 9, 9}, {8, 8, 8}, {7, 7, 7}}));
    const std::string command = "cd '" + path(".") +
                                "' && CMAKE_BUILD_PARALLEL_LEVEL=two WPG_RUN_TOOL='" WPGTOOL_PATH
                                "' WPG_RUN_OUT=png bash '" WPG_SOURCE_DIR
                                "/scripts/run.sh' a.wpg >'" +
                                path("log") + "' 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    const auto log = bytes("log");
    const std::string text(log.begin(), log.end());
    EXPECT_THAT(text, HasSubstr("CMAKE_BUILD_PARALLEL_LEVEL must be a positive number of jobs"));
    EXPECT_FALSE(exists("png"));
}

} // namespace
