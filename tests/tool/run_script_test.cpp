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

} // namespace
