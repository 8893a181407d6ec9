// Text for a terminal: names and lines as wpgtool shows them, with every
// control character escaped so that no byte of a file name can move the
// cursor, clear the screen, retitle the window or begin a line of its own.
//
// The style is GNU ls's -b (--quoting-style=escape): \a \b \t \n \v \f \r
// for those characters, \\ for a backslash in a name, and three octal
// digits for any other byte that is not shown as it is: the other C0
// controls and DEL (ESC is \033), the C1 controls U+0080..U+009F as the
// octal of their UTF-8 bytes, and bytes that are not valid UTF-8. Printable
// text, UTF-8 included, is kept. JSON output does not use these: its
// strings are escaped by JSON's rules.
#pragma once

#include <string>
#include <string_view>

namespace wpgtool {

// A name as part of a line: every character above escaped, the backslash
// and the newline included.
std::string shownName(std::string_view name);

// A line (or lines) as it goes to a terminal or a log: the same escapes but
// for the newlines that part its lines, and backslashes, which are kept so
// that a name escaped by shownName reads the same.
std::string shownLines(std::string_view text);

} // namespace wpgtool
