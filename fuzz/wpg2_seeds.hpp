// The seed corpus of the WPG2 reader's fuzz target: files of every depth and
// coding, several pictures, the long forms of the numbers, and a few damaged
// files, from the test builder of WPG2 files.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace fuzz {

std::vector<std::pair<std::string, std::vector<uint8_t>>> wpg2Seeds();

} // namespace fuzz
