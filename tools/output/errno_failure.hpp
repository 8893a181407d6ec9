// The error for a system call that failed: what was being done, and errno's
// words for why ("cannot write out.png: No space left on device").
#pragma once

#include <stdexcept>
#include <string>

namespace wpgtool {

// Reads errno: call it straight after the call that failed.
std::runtime_error errnoFailure(const std::string &what);

} // namespace wpgtool
