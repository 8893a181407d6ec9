// The words of the WPG2 reader's refusals: each names the value and the
// offset where it stands, so that a person can find it in a hex dump.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace wpg::wpg2 {

// "0x0E"-style hexadecimal, with at least `digits` digits.
std::string hex(uint32_t value, int digits = 2);

// "the bitmap data record (0x0E) at offset 177": how a refusal names a record.
std::string recordAt(uint8_t type, size_t offset);

} // namespace wpg::wpg2
