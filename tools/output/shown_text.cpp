/*
 * Walks a text once and copies it to a new string, putting backslash escapes in place of bytes a
 * terminal could act on. Both public functions share one walk, and its flag decides only how
 * newline and backslash are treated. ASCII is settled byte by byte; from 0x80 up, sequenceAt first
 * decides whether a valid UTF-8 sequence starts there.
 */
#include "output/shown_text.hpp"

#include <cstdint>

namespace wpgtool {

namespace {

// The digits are written in full, so a digit that follows in the text cannot be taken for part of
// the escape: 0x9B gives 2, 3, 3.
void octal(std::string &into, unsigned char byte) {
    into += '\\';
    into += static_cast<char>('0' + (byte >> 6));
    into += static_cast<char>('0' + ((byte >> 3) & 7));
    into += static_cast<char>('0' + (byte & 7));
}

// The letter of a C escape for `byte`, or 0 when it has none.
char letterOf(unsigned char byte) {
    switch (byte) {
    case '\a':
        return 'a';
    case '\b':
        return 'b';
    case '\t':
        return 't';
    case '\n':
        return 'n';
    case '\v':
        return 'v';
    case '\f':
        return 'f';
    case '\r':
        return 'r';
    default:
        return 0;
    }
}

// Bytes of the valid UTF-8 sequence at `at` (shortest form, no surrogates,
// up to U+10FFFF), with its code point; 0 when it is not one.
size_t sequenceAt(std::string_view text, size_t at, uint32_t &codePoint) {
    const auto lead = static_cast<unsigned char>(text[at]);
    size_t length = 0;
    uint32_t least = 0;
    // 0xC0 and 0xC1 could only begin overlong forms of ASCII, and leads above 0xF4 pass U+10FFFF.
    // These, and continuation bytes standing alone, fall to the last branch.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, codePoint = lead & 0x1Fu, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, codePoint = lead & 0x0Fu, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, codePoint = lead & 0x07u, least = 0x10000;
    } else {
        return 0;
    }
    if (text.size() - at < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) return 0;
        codePoint = (codePoint << 6) | (next & 0x3Fu);
    }
    // ED A0 80 has well-formed bytes but decodes to the surrogate U+D800; E0 80 80 decodes to 0,
    // below the least for three bytes.
    if (codePoint < least || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

std::string shown(std::string_view text, bool name) {
    std::string into;
    into.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80) {
            if (byte == '\n' && !name) {
                into += '\n';
            } else if (byte == '\\' && name) {
                into += "\\\\";
            } else if (byte < 0x20 || byte == 0x7F) {
                if (const char letter = letterOf(byte); letter != 0) {
                    into += '\\';
                    into += letter;
                } else {
                    octal(into, byte);
                }
            } else {
                into += static_cast<char>(byte);
            }
            ++at;
            continue;
        }
        uint32_t codePoint = 0;
        const size_t length = sequenceAt(text, at, codePoint);
        // Only this byte is escaped and the walk resumes at the next one, so text after a stray
        // lead survives: C3 41 becomes \303A.
        if (length == 0) {
            octal(into, byte);
            ++at;
        } else if (codePoint <= 0x9F) {
            // A C1 control takes two bytes: U+0085 is C2 85 and comes out as \302\205.
            for (size_t i = 0; i < length; ++i)
                octal(into, static_cast<unsigned char>(text[at + i]));
            at += length;
        } else {
            into.append(text.substr(at, length));
            at += length;
        }
    }
    return into;
}

} // namespace

std::string shownName(std::string_view name) {
    return shown(name, true);
}

std::string shownLines(std::string_view text) {
    return shown(text, false);
}

} // namespace wpgtool
