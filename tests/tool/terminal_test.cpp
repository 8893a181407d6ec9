// wpgtool at a terminal: binary is not written to it unless insisted on, a
// single conversion shows its rows as a batch shows its files, and the bar
// takes the terminal's width.
#include "tool_test.hpp"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class AtATerminal : public ToolTest {
protected:
    ToolRun onTerminal(const std::vector<std::string> &words, unsigned short columns = 80) const {
        return runToolOnTerminal(words, scratch.path().string(), {columns, "xterm"});
    }
};

// What the terminal showed of the bar: each drawing of it, between the
// carriage returns that start and end it.
std::vector<std::string> barDrawings(const std::string &screen) {
    std::vector<std::string> drawings;
    std::string piece;
    for (const char c : screen) {
        if (c == '\r' || c == '\n') {
            if (!piece.empty() && piece.front() == '[') drawings.push_back(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    return drawings;
}

TEST_F(AtATerminal, StandardOutputTakesNoBinaryUnlessForced) {
    put("a.wpg", noiseWpg(8, 8, 1));
    ASSERT_EQ(run({"decode", "a.wpg", "-o", "a.png"}).status, 0);
    for (const auto &[command, input, kind] :
         {std::tuple{"decode", "a.wpg", "PNG"}, std::tuple{"encode", "a.png", "WPG"}}) {
        SCOPED_TRACE(command);
        const ToolRun refused = onTerminal({command, input, "-o", "-"});
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.out, std::string("wpgtool: standard output is a terminal: a ") + kind +
                                   " file is not written to it (redirect it, or use -f)\r\n");
        const ToolRun forced = onTerminal({command, "-f", input, "-o", "-"});
        EXPECT_EQ(forced.status, 0);
        EXPECT_THAT(forced.out, HasSubstr(command == std::string("decode") ? "IHDR" : "WPC"));
    }
    // Into a pipe or a file, as ever, without -f.
    const ToolRun piped = run({"decode", "a.wpg", "-o", "-"});
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_THAT(piped.out, HasSubstr("IHDR"));
}

// Decoding reads the rows once; encoding twice (a survey of the colours,
// then the coding).
TEST_F(AtATerminal, ASingleConversionShowsItsRows) {
    put("tall.wpg", noiseWpg(16, 3000, 2));
    const ToolRun decoded = onTerminal({"decode", "tall.wpg"});
    EXPECT_EQ(decoded.status, 0) << decoded.out;
    EXPECT_THAT(decoded.out, HasSubstr("] row 1500 of 3000"));
    EXPECT_THAT(decoded.out, Not(HasSubstr("pass")));
    EXPECT_THAT(decoded.out, HasSubstr("\r\033[Ktall.wpg -> tall.png"));

    const ToolRun encoded = onTerminal({"encode", "--quantize", "tall.png", "-o", "back.wpg"});
    EXPECT_EQ(encoded.status, 0) << encoded.out;
    EXPECT_THAT(encoded.out, HasSubstr("] row 1500 of 3000, pass 1 of 2"));
    EXPECT_THAT(encoded.out, HasSubstr("] row 1500 of 3000, pass 2 of 2"));

    const ToolRun quiet = onTerminal({"decode", "-fq", "tall.wpg"});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out, "");
    // Nothing of the files' count for one file.
    EXPECT_THAT(decoded.out, Not(HasSubstr("0/1")));
}

// Every drawing fills the line but its last column, which is kept free
// because a line that fills it wraps on some terminals.
TEST_F(AtATerminal, TheBarTakesTheTerminalsWidth) {
    put("tall.wpg", noiseWpg(16, 400, 3));
    put("a.wpg", noiseWpg(4, 4, 4));
    put("b.wpg", noiseWpg(4, 4, 5));
    for (const unsigned short columns : {60, 132}) {
        SCOPED_TRACE(columns);
        for (const auto &words : std::vector<std::vector<std::string>>{
                 {"decode", "-f", "tall.wpg"}, {"decode", "-f", "a.wpg", "b.wpg"}}) {
            const ToolRun shown = onTerminal(words, columns);
            EXPECT_EQ(shown.status, 0) << shown.out;
            const auto drawings = barDrawings(shown.out);
            ASSERT_FALSE(drawings.empty()) << shown.out;
            for (const std::string &drawing : drawings)
                EXPECT_EQ(drawing.size(), columns - 1u) << drawing;
        }
    }
}

} // namespace
