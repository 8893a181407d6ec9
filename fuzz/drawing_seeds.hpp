// The seeds of the drawing targets: drawings of every record type the
// reader knows and of types it skips, and a few that it refuses.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "wpg_builder.hpp"

namespace fuzz {

std::vector<std::pair<std::string, wpgtest::Bytes>> drawingSeeds();

} // namespace fuzz
