// The escapes of names shown as text, one case per kind of byte.
#include "output/shown_text.hpp"

#include <gtest/gtest.h>

namespace {

// The two expected texts differ only where the input holds a newline or a backslash.
struct Case {
    const char *name;
    // A std::string built with a length can carry the NUL byte of OtherC0, which would end a C
    // string early.
    std::string text;
    // Backslashes are doubled here, so a name that spells out \033 reads differently from one
    // holding the ESC byte.
    std::string asName;  // shownName
    std::string asLines; // shownLines
};

class ShownText : public ::testing::TestWithParam<Case> {};

TEST_P(ShownText, EscapesEveryControlInOneStyle) {
    EXPECT_EQ(wpgtool::shownName(GetParam().text), GetParam().asName);
    EXPECT_EQ(wpgtool::shownLines(GetParam().text), GetParam().asLines);
}

// Bytes that are not valid UTF-8 become three octal digits each, so 0xFF gives \377. C1InUtf8
// splits its literal because the hex escape \x9b would otherwise take in the 1 after it.
INSTANTIATE_TEST_SUITE_P(
    Bytes, ShownText,
    ::testing::Values(
        Case{"Plain", "a b.wpg", "a b.wpg", "a b.wpg"},
        Case{"Utf8Kept", "caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac",
             "caf\xc3\xa9 \xe2\x82\xac"},
        Case{"Letters", "\a\b\t\v\f\r", "\\a\\b\\t\\v\\f\\r", "\\a\\b\\t\\v\\f\\r"},
        Case{"NewlinePartsLinesOnly", "a\nb", "a\\nb", "a\nb"},
        Case{"EscapeAndDelete", "\033[2J\x7f", "\\033[2J\\177", "\\033[2J\\177"},
        Case{"OtherC0", std::string("\x01\x1f\0", 3), "\\001\\037\\000", "\\001\\037\\000"},
        Case{"C1InUtf8",
             "\xc2\x9b"
             "1m\xc2\x80",
             "\\302\\2331m\\302\\200", "\\302\\2331m\\302\\200"},
        Case{"InvalidBytes", "\xff\xc3(\xe2\x82", "\\377\\303(\\342\\202", "\\377\\303(\\342\\202"},
        Case{"OverlongAndSurrogate", "\xc0\xaf\xed\xa0\x80", "\\300\\257\\355\\240\\200",
             "\\300\\257\\355\\240\\200"},
        Case{"Backslash", "a\\033", "a\\\\033", "a\\033"}),
    [](const auto &param) { return std::string(param.param.name); });

} // namespace
