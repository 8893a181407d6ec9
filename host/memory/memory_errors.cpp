/*
 * Writes a status, the filter's status and a cut reason into the caller's record, then returns the
 * status so that one expression both fills and returns it. Success takes the same path with an
 * empty reason, which clears what an earlier failure left there. The status names are string
 * literals, so they need no record and no freeing.
 */
#include "memory_errors.hpp"

#include <algorithm>
#include <cstring>

namespace wpgmemory {

namespace {

// Cuts `text` to fit `room` bytes and a terminating zero, never inside a
// UTF-8 sequence (a file name in a reason may hold any character).
size_t cutAt(const std::string &text, size_t room) {
    if (text.size() <= room) return text.size();
    size_t cut = room;
    // The byte tested is the first one dropped. With room 5 and a two-byte character at bytes 4
    // and 5, byte 5 is a continuation, so the cut moves to 4 and the whole character goes.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return cut;
}

} // namespace

int32_t report(WpgmError *error, int32_t status, const std::string &reason,
               int32_t filterStatus) noexcept {
    // A null record loses only the reason; the status still reaches the caller.
    if (error != nullptr) {
        error->status = status;
        error->filterStatus = filterStatus;
        const size_t length = cutAt(reason, sizeof error->reason - 1);
        std::memcpy(error->reason, reason.data(), length);
        error->reason[length] = '\0';
    }
    return status;
}

int32_t succeed(WpgmError *error) noexcept {
    return report(error, WPGM_OK, std::string(), STATUS_OK);
}

} // namespace wpgmemory

extern "C" WPGM_API const char *wpgmStatusName(int32_t status) {
    switch (status) {
    case WPGM_OK:
        return "WPGM_OK";
    case WPGM_NOT_WPG:
        return "WPGM_NOT_WPG";
    case WPGM_UNSUPPORTED:
        return "WPGM_UNSUPPORTED";
    case WPGM_DAMAGED:
        return "WPGM_DAMAGED";
    case WPGM_BAD_ARGUMENT:
        return "WPGM_BAD_ARGUMENT";
    case WPGM_BUFFER_TOO_SMALL:
        return "WPGM_BUFFER_TOO_SMALL";
    case WPGM_NO_MEMORY:
        return "WPGM_NO_MEMORY";
    case WPGM_TOO_LARGE:
        return "WPGM_TOO_LARGE";
    case WPGM_NO_FILTER:
        return "WPGM_NO_FILTER";
    default:
        return "unknown status";
    }
}
