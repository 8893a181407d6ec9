/*
 * Opens the filter library and looks up its entry points and the kernel layer's services by name.
 * A failed open or lookup leaves its reason in error_ and load_ null, which is what loaded()
 * tests. The wrappers call through their pointers unchecked, so loaded() must be true before any
 * of them is used.
 */
#include "shared_filter.hpp"

#include "wpg_kernel.h"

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
    auto *info = reinterpret_cast<int32_t (*)(InfoRequest *)>(dlsym(library_, "fltInfo"));
    auto *load = reinterpret_cast<int32_t (*)(LoadRequest *)>(dlsym(library_, "fltLoad"));
    auto *save = reinterpret_cast<int32_t (*)(SaveRequest *)>(dlsym(library_, "fltSave"));
    // A lookup through the library's handle searches its dependencies too, which is how the kernel
    // layer's functions are found here.
    releasePalette_ = reinterpret_cast<void (*)(KrnPalette)>(dlsym(library_, "krnReleasePalette"));
    open_ =
        reinterpret_cast<int32_t (*)(const char *, int32_t, int32_t)>(dlsym(library_, "krnOpen"));
    close_ = reinterpret_cast<int32_t (*)(int32_t)>(dlsym(library_, "krnClose"));
    registerView_ = reinterpret_cast<const char *(*)(const KrnViewRange *, uint32_t)>(
        dlsym(library_, "krnRegisterView"));
    unregisterView_ =
        reinterpret_cast<int32_t (*)(const char *)>(dlsym(library_, "krnUnregisterView"));
    if (info == nullptr || load == nullptr || save == nullptr || releasePalette_ == nullptr ||
        open_ == nullptr || close_ == nullptr || registerView_ == nullptr ||
        unregisterView_ == nullptr) {
        error_ = "the filter library lacks an entry point or a kernel service";
        return;
    }
    // Set only once every lookup has succeeded, so a non-null load_ vouches for the kernel
    // services as well.
    info_ = info;
    load_ = load;
    save_ = save;
}

SharedFilter::~SharedFilter() {
    // Also closes a library that opened but lacked a symbol.
    if (library_ != nullptr) dlclose(library_);
}

int32_t SharedFilter::openForReading(const char *name) const {
    return open_(name, KRN_OPEN_BINARY, KRN_MODE_READABLE);
}

void SharedFilter::releasePalette(KrnPalette palette) const {
    if (palette != nullptr) releasePalette_(palette);
}

} // namespace bench
