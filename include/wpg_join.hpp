// One WPG file of several pictures from WPG files of one picture each, as
// the saver writes them: what Pillow's save_all and wpgtool encode of several
// inputs into one output write.
#pragma once

#include "wpg_host.hpp"

#include <cstdint>
#include <vector>

namespace wpghost {

// The first file's header and start record, then each file's records after
// its start record and before its end record (its colormap and bitmap, so
// that each picture keeps its own colours), then one end record. Throws
// Error naming the file (from 1) that does not begin with a header and a
// start record or does not end with an end record.
WPG_HOST_API std::vector<uint8_t> joinPictures(const std::vector<std::vector<uint8_t>> &files);

} // namespace wpghost
