// What wpgmOpen makes of a caller's bytes: the view of them and the list of
// their pictures, each with the view the filter loads it from.
#pragma once

#include "memory_errors.hpp"
#include "memory_view.hpp"
#include "wpg_memory.h"

#include <memory>
#include <vector>

struct WpgmFile {
    const uint8_t *bytes = nullptr;
    size_t size = 0;
    bool document = false;
    std::unique_ptr<wpgmemory::RegisteredView> whole; // every byte given
    std::vector<WpgmPicture> pictures;
};

namespace wpgmemory {

// Fills the file's picture list from its bytes, or throws a Failure with the
// reason the file has none that loads.
void listPictures(WpgmFile &file);

// The ranges of a view in which picture `index` (from 1) is the first bitmap
// the filter meets.
std::vector<KrnViewRange> pictureRanges(const WpgmFile &file, int32_t index);

// The precise reason a picture of the file failed to load with `status`.
Failure loadFailure(const WpgmFile &file, int32_t index, int32_t status);

} // namespace wpgmemory
