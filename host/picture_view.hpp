// The view a listed picture after the first loads from, made so that its
// cost is that of the picture alone: the file header, one colormap record
// made in memory, then the file from the picture's bitmap record on.
#pragma once

#include "wpg_host.hpp"

#include <cstdint>
#include <vector>

namespace wpghost {

// A colormap record that leaves the scan with exactly `colours`: entries
// from index 0, as many as there are (none: no record at all).
std::vector<uint8_t> colormapRecord(const std::vector<Color> &colours);

// `header` gives the 16 bytes of a file header, `fromPicture` the bytes from
// the picture's record to the end of what holds it. Only for a picture whose
// colours the walk gathered itself (not coloursFromView): the scan then
// gathers from the one record what the colormaps before the picture give.
View compactPictureView(const KrnViewRange &header, const Picture &picture,
                        const KrnViewRange &fromPicture);

} // namespace wpghost
