// The filter library the memory API calls: loaded once, on first use, from
// beside the kernel library, and kept for the life of the process (the
// filter keeps no state between calls, so every thread may share it).
#pragma once

#include "wpg_host.hpp"

namespace wpgmemory {

// Throws a Failure of WPGM_NO_FILTER when it cannot be loaded; a later call
// tries again.
const wpghost::Filter &sharedFilter();

} // namespace wpgmemory
