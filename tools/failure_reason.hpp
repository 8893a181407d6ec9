// Why the filter refused a WPG file, in words that name the problem. The
// filter answers with a few status codes ("bad format" covers an empty file,
// a PNG, a version 2 file, a file of vector graphics and a bitmap of 2 bits
// per pixel alike); what it reported and the file's own first bytes tell
// them apart.
#pragma once

#include "wpg_host.hpp"

#include <string>

namespace wpgtool {

// The reason for a file that the information query refused (`described`
// null) or described as `*described` and the loader then refused.
std::string wpgFailureReason(const std::string &path, const wpghost::FileInfo *described);

// What the information query says about `path`, for a file that is to be
// loaded: a failure, or a depth the loader does not take, is thrown as a
// std::runtime_error with its reason.
wpghost::FileInfo describeLoadable(const wpghost::Filter &filter, const std::string &path);

// Turns a failed load of a file that describeLoadable() accepted into the
// error to report: a status from the filter gets its reason, anything else
// passes through.
[[noreturn]] void rethrowLoadFailure(const std::string &path, const wpghost::FileInfo &described);

} // namespace wpgtool
