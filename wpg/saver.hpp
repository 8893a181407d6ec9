// The saver: has the host convert its bitmap, then writes a complete WPG file
// with run-length coded rows through one output buffer.
#pragma once

#include "wpg_filter.h"

namespace wpg {

int32_t saveBitmap(SaveRequest &request) noexcept;

} // namespace wpg
