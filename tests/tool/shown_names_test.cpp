// Names shown as text: a file name's control characters reach a terminal
// escaped in every line wpgtool writes (results, notes, errors), one style
// for all, while JSON escapes them by its own rules and stays JSON.
#include "tool_test.hpp"

namespace {

using ::testing::HasSubstr;

// Bytes a terminal acts on: clear the screen, set the window's title, begin
// a line of its own, go back to the line's start, CSI as a C1 control.
const std::string kHostile = "a\033[2J\033]0;owned\007\nwpgtool: forged\rb\xc2\x9b.wpg";
const std::string kShown = "a\\033[2J\\033]0;owned\\a\\nwpgtool: forged\\rb\\302\\233.wpg";

// No byte below 0x20 but the newlines that part the lines, no DEL, no C1.
void expectNoControls(const std::string &text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        EXPECT_FALSE((byte < 0x20 && byte != '\n') || byte == 0x7F)
            << "byte " << int(byte) << " at " << i << " of: " << text;
        EXPECT_FALSE(byte == 0xC2 && i + 1 < text.size() &&
                     static_cast<unsigned char>(text[i + 1]) < 0xA0)
            << "a C1 control at " << i << " of: " << text;
    }
}

struct ShownCase {
    const char *name;
    std::vector<std::string> arguments; // the hostile name appended
    bool fails;
};

class ShownNames : public ToolTest, public ::testing::WithParamInterface<ShownCase> {};

TEST_P(ShownNames, AreEscapedInEveryLine) {
    put(kHostile, wpgFile(2, 1, 8, {{1, 2}}));
    std::vector<std::string> arguments = GetParam().arguments;
    arguments.push_back(kHostile);
    const ToolRun result = run(arguments);
    EXPECT_EQ(result.status, GetParam().fails ? 1 : 0) << result.err;
    expectNoControls(result.out);
    expectNoControls(result.err);
    EXPECT_THAT(result.out + result.err, HasSubstr(kShown));
    // No line was forged: the one error line at most begins with our name.
    size_t errors = 0;
    for (size_t at = 0; (at = result.err.find("wpgtool: ", at)) != std::string::npos; ++at)
        if (at == 0 || result.err[at - 1] == '\n') ++errors;
    EXPECT_EQ(errors, GetParam().fails ? 1u : 0u) << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    EveryKindOfLine, ShownNames,
    ::testing::Values(ShownCase{"Info", {"info"}, false},
                      ShownCase{"InfoVerbose", {"info", "-v"}, false},
                      ShownCase{"Decode", {"decode", "-d", "out"}, false},
                      ShownCase{"DecodeVerbose", {"decode", "-v", "-d", "out"}, false},
                      ShownCase{"Extract", {"extract", "-d", "out"}, false},
                      ShownCase{"RefusedOutput", {"decode", "-o", "."}, true},
                      ShownCase{"NoSuchPicture", {"decode", "--picture", "2", "-d", "out"}, true}),
    [](const auto &param) { return std::string(param.param.name); });

TEST_F(ToolTest, JsonKeepsItsOwnEscapes) {
    put(kHostile, {'x'});
    const ToolRun result = run({"info", "--json", kHostile});
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.out,
                HasSubstr("\"file\": \"a\\u001b[2J\\u001b]0;owned\\u0007\\u000awpgtool: "
                          "forged\\u000db\\u009b.wpg\""));
    expectNoControls(result.err);
    EXPECT_THAT(result.err, HasSubstr("wpgtool: " + kShown + ": not a WPG file"));
}

} // namespace
