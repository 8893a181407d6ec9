// The characters of a text box that a renderer prints: its printable ASCII
// characters, line breaks as '\n'. The text is in WordPerfect 5.x character
// codes, whose codes above 127 and font are unknown here; they print
// nothing and decide nothing else.
#pragma once

#include <cstdint>
#include <string>

namespace wpg::drawing {

// Appends the printable characters of `count` bytes at `text` to `out`.
// Function codes that carry bytes of their own are passed over whole where
// both of their ends agree: a code 0xD0-0xFE followed by a subcode and a
// length word, whose last byte (at that length) repeats the code, and an
// extended character 0xC0, two bytes, 0xC0. Any other byte above 127, and
// every control byte but the line breaks 0x0A and 0x0D, prints nothing.
void appendPrintable(const uint8_t *text, uint32_t count, std::string &out);

} // namespace wpg::drawing
