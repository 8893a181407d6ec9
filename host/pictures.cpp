// wpghost::listPictures: the walk of wpg/picture_list.cpp on a file or a
// view, opened and closed here.
#include "filter_library.hpp"
#include "picture_list.hpp"

#include "wpg_kernel.h"

namespace wpghost {

namespace {

// Walks the records of a handle it then closes, also when the walk throws.
FileContents walkAndClose(int32_t handle) {
    struct Closer {
        int32_t handle;
        ~Closer() { krnClose(handle); }
    } closer{handle};
    return walkPictures(handle);
}

} // namespace

FileContents listPictures(const std::string &file) {
    return walkAndClose(openForReading(file));
}

FileContents listPictures(const View &view) {
    const int32_t handle = krnOpen(view.name(), KRN_OPEN_BINARY, KRN_MODE_READABLE);
    if (handle < 0) throw StatusError(STATUS_OPEN_FAILED, "cannot open the view");
    return walkAndClose(handle);
}

} // namespace wpghost
