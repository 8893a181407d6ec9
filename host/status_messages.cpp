// Messages for a person for the filter's status codes.
#include "wpg_host.hpp"

namespace wpghost {

// Turns a status code of the filter into text for a person, with unknown codes shown by their
// number, and builds the StatusError that carries such a text together with its code.
std::string statusMessage(int32_t status) {
    switch (status) {
    case STATUS_OK:
        return "done";
    case STATUS_DECODE_FAILED:
        return "damaged or truncated WPG file: its coded rows end early or run past a row";
    case STATUS_NO_MEMORY:
        return "out of memory";
    case STATUS_WRITE_FAILED:
        return "could not write the whole file (disk full or file too large?)";
    case STATUS_READ_FAILED:
        return "could not read the file header";
    case STATUS_BAD_FORMAT:
        return "not a WPG version 1 raster file, or its bitmap is not of 1, 4 or 8 bits per "
               "pixel";
    case STATUS_OPEN_FAILED:
        return "cannot open the file for reading";
    case STATUS_CREATE_FAILED:
        return "cannot create the file";
    case STATUS_BAD_BITS_PER_PIXEL:
        return "unsupported bits per pixel (the filter handles 1, 4 and 8)";
    // Keeps a code without a text of its own identifiable in the message.
    default:
        return "the filter stopped with status " + std::to_string(status);
    }
}

StatusError::StatusError(int32_t status) : StatusError(status, statusMessage(status)) {}

// Takes a caller's own wording in place of the standard text; the constructor above passes through
// here, so both set the code in one place.
StatusError::StatusError(int32_t status, const std::string &message)
    : Error(message), status_(status) {}

} // namespace wpghost
