// Writing a whole block to a descriptor, through short writes and signals.
#pragma once

#include <cstddef>

namespace wpgtool {

// Returns false with errno set when a write fails (EIO for a write that
// takes nothing).
bool writeAll(int descriptor, const void *bytes, size_t count);

} // namespace wpgtool
