// The run-length codes of a WPG bitmap row: their bits and limits, for the
// row decoder, its windows and the row encoder alike.
//
// A coded row is a sequence of codes, each an opcode and its operands:
//   0x01..0x7F  literal: that many bytes follow, stored unchanged
//   0x81..0xFF  repeat: one byte v follows, stored (opcode & 0x7F) times
//   0x80 c      fill: c bytes of 0xFF (nothing when c is 0)
//   0x00 c      repeat row: c >= 1 completes the row at once, the positions
//               not yet produced keeping the previous row's bytes, and makes
//               the next c - 1 rows equal to it (c rows in all); 0x00 0x00
//               produces nothing and decoding goes on with the next code.
#pragma once

#include <cstdint>

namespace wpg {

// The opcode's top bit: set for a repeat and the fill, clear for a literal
// and the repeat-row code.
inline constexpr uint8_t kRepeatFlag = 0x80;
inline constexpr unsigned kRepeatShift = 7; // opcode >> kRepeatShift: 1 for a repeat
// The low seven bits count a repeat's or a literal's bytes (1 to 127); they
// are 0 for the fill and the repeat-row code.
inline constexpr uint8_t kRunCountMask = 0x7F;
static_assert(kRepeatFlag == 1u << kRepeatShift && (kRepeatFlag | kRunCountMask) == 0xFF);

// The repeat flag with a count of 0: the fill, whose operand counts bytes of
// kFillValue.
inline constexpr uint8_t kFillOpcode = kRepeatFlag;
inline constexpr uint8_t kFillValue = 0xFF;
// A count of 0 without the flag: the repeat-row code.
inline constexpr uint8_t kRepeatRowOpcode = 0x00;

// What the writer codes: literals of 1 to 125 bytes and repeats of 2 to 126,
// below the codes' limit of 127.
inline constexpr uint32_t kMaxLiteral = 125;
inline constexpr uint32_t kMaxRepeat = 126;
static_assert(kMaxLiteral < kRunCountMask && kMaxRepeat < kRunCountMask);

} // namespace wpg
