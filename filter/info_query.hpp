#pragma once

#include "wpg_filter.h"

namespace wpg {

// Describes the file behind the request's handle from its first bitmap
// record; leaves the ImageInfo untouched unless the answer is STATUS_OK.
int32_t queryInfo(const InfoRequest &request) noexcept;

} // namespace wpg
