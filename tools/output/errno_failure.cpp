/*
 * Joins the caller's words and errno's message; throwing is left to callers.
 */
#include "output/errno_failure.hpp"

#include <cerrno>
#include <cstring>

namespace wpgtool {

std::runtime_error errnoFailure(const std::string &what) {
    return std::runtime_error(what + ": " + std::strerror(errno));
}

} // namespace wpgtool
