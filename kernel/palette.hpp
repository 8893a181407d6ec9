/*
 * Copies colour entries into a heap-allocated palette object.
 */
#pragma once

#include "wpg_filter.h"

namespace wpgkernel {

// Null entries, a count outside 0 to 256 or failed allocation give null.
KrnPalette createPalette(const void *entries, int32_t count) noexcept;

} // namespace wpgkernel
