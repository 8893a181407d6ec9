#include "shared_filter.hpp"

#include <dlfcn.h>

namespace bench {

SharedFilter::SharedFilter() {
    // RTLD_LOCAL: the library's references to the kernel services resolve in
    // its own dependencies, the kernel layer, and never in this program's
    // fake kernel, which is not exported.
    library_ = dlopen(WPG_FILTER_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (library_ == nullptr) {
        error_ = dlerror();
        return;
    }
    auto *load = reinterpret_cast<int32_t (*)(LoadRequest *)>(dlsym(library_, "fltLoad"));
    auto *save = reinterpret_cast<int32_t (*)(SaveRequest *)>(dlsym(library_, "fltSave"));
    releasePalette_ = reinterpret_cast<void (*)(KrnPalette)>(dlsym(library_, "krnReleasePalette"));
    if (load == nullptr || save == nullptr || releasePalette_ == nullptr) {
        error_ = "the filter library lacks fltLoad, fltSave or krnReleasePalette";
        return;
    }
    load_ = load;
    save_ = save;
}

SharedFilter::~SharedFilter() {
    if (library_ != nullptr) dlclose(library_);
}

void SharedFilter::releasePalette(KrnPalette palette) const {
    if (palette != nullptr) releasePalette_(palette);
}

} // namespace bench
