// The header scan's cost through record mixes, on real files through the
// kernel layer: records that cost many calls for few bytes (zero-length
// records; colormap records of length 4 that claim 256 entries) and a mix as
// drawing programs write them. Rates are bytes of file per second.
#pragma once

#include "shared_filter.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct ScanMix {
    const char *name; // "zero-length"
    std::vector<uint8_t> bytes;
};

// Each of about 8 MiB, ending in a 1 x 1 bitmap; built on first use.
const std::vector<ScanMix> &scanMixes();

// fltInfo on a handle from the kernel's krnOpen (no colormap gathered), or
// fltLoad (colormaps gathered). Each returns an empty string on success.
std::string describeFile(const SharedFilter &filter, const std::string &path);
std::string loadSmallFile(const SharedFilter &filter, const std::string &path);
// fltLoad through a view of the file: its header from memory, the rest from
// the file by its path.
std::string loadSmallFileThroughView(const SharedFilter &filter, const std::string &path);

} // namespace bench
