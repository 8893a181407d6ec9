// Runs the information query on a file the test opened, as a host does.
#pragma once

#include "wpg_filter.h"

namespace wpgtest {

inline int32_t describeHandle(int32_t handle, ImageInfo &info) {
    InfoRequest request{};
    request.FileHandle = handle;
    request.Info = &info;
    return fltInfo(&request);
}

} // namespace wpgtest
