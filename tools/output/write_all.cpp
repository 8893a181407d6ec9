/*
 * Repeats write from where the last call stopped until the block is out, retrying after EINTR; on
 * failure, bytes already taken stay written.
 */
#include "output/write_all.hpp"

#include <cerrno>
#include <sys/types.h>
#include <unistd.h>

namespace wpgtool {

bool writeAll(int descriptor, const void *bytes, size_t count) {
    const auto *at = static_cast<const char *>(bytes);
    while (count > 0) {
        const ssize_t put = ::write(descriptor, at, count);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            if (put == 0) errno = EIO;
            return false;
        }
        at += put;
        count -= static_cast<size_t>(put);
    }
    return true;
}

} // namespace wpgtool
