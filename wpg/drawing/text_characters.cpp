/*
 * Filters a text box's bytes in one forward pass, appending what prints to the caller's string.
 * Bytes from 0x80 up go to codeSpan, which says how far to skip; its answer is at least 1, so the
 * pass always ends.
 */
#include "text_characters.hpp"

#include "little_endian.hpp"

namespace wpg::drawing {

namespace {

constexpr uint8_t kExtendedCharacter = 0xC0;
constexpr uint32_t kExtendedCharacterBytes = 4;
constexpr uint8_t kFirstVariableCode = 0xD0;
constexpr uint8_t kLastVariableCode = 0xFE;
constexpr uint32_t kVariableHead = 4; // code, subcode, length word

// The bytes a code at `at` spans when its ends agree; 1 otherwise.
uint32_t codeSpan(const uint8_t *text, uint32_t count, uint32_t at) {
    const uint8_t code = text[at];
    const uint32_t left = count - at;
    if (code == kExtendedCharacter) {
        const bool closed = left >= kExtendedCharacterBytes &&
                            text[at + kExtendedCharacterBytes - 1] == kExtendedCharacter;
        return closed ? kExtendedCharacterBytes : 1;
    }
    if (code >= kFirstVariableCode && code <= kLastVariableCode && left >= kVariableHead) {
        // The length word counts the bytes after the head, closing code included: D1 00 03 00 41
        // 42 D1 spans 4 + 3 = 7, and its 41 and 42 are not printed.
        const uint32_t span = kVariableHead + readLe16(text + at + 2);
        if (span <= left && text[at + span - 1] == code) return span;
    }
    return 1;
}

} // namespace

void appendPrintable(const uint8_t *text, uint32_t count, std::string &out) {
    for (uint32_t at = 0; at < count;) {
        const uint8_t byte = text[at];
        if (byte >= 0x20 && byte < 0x7F) {
            out.push_back(static_cast<char>(byte));
        } else if (byte == 0x0A || byte == 0x0D) {
            out.push_back('\n');
        } else if (byte >= 0x80) {
            at += codeSpan(text, count, at);
            continue;
        }
        ++at;
    }
}

} // namespace wpg::drawing
