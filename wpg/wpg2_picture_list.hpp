// The host side's list of the pictures of a WPG version 2 file, and their
// loads: the WPG2 reader (wpg2/) on the file's bytes, its pictures given as
// the host API's Picture, its rows handed to a RowSink. The filter reads
// WPG1 only and is not asked.
#pragma once

#include "wpg_host.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace wpghost {

inline constexpr uint8_t kWpg2MajorVersion = 2;

// Every byte of the file behind a handle from krnOpen, from its start.
std::vector<uint8_t> readWholeFile(int32_t file);

// The pictures of the WPG2 file `bytes`, as walkPictures lists a WPG1 file's.
FileContents listWpg2Pictures(std::span<const uint8_t> bytes);

// The rows of picture `index` (1-based) of the WPG2 file `bytes` into
// `sink`: begin() with its header, then every row, top first (red, green and
// blue bytes at 24 bits). Throws StatusError(STATUS_BAD_FORMAT) with the
// reader's reason before begin() for a picture that does not decode, and
// Error for one past the limit of `options`.
void loadWpg2Picture(std::span<const uint8_t> bytes, int index, RowSink &sink,
                     const LoadOptions &options);

// describeWpg2Picture (wpg_host.hpp) is defined beside these.

} // namespace wpghost
