// The loader: opens a WPG file, sets up the host's descriptor and palette, and
// hands the decoded rows to the host's row callback one at a time.
#pragma once

#include "wpg_filter.h"

namespace wpg {

int32_t loadBitmap(const LoadRequest &request) noexcept;

} // namespace wpg
