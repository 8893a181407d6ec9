// The filter as a host meets it: the shared library, loaded at run time with
// the kernel layer it is linked against, so that its file work goes through
// real files. The benchmark's own copy of the codec runs on the fake kernel;
// loading the library keeps the two sets of kernel services apart.
#pragma once

#include "wpg_filter.h"
#include "wpg_views.h"

#include <string>

namespace bench {

class SharedFilter {
public:
    // Loads the library named at build time; `error()` says why it failed.
    SharedFilter();
    ~SharedFilter();
    SharedFilter(const SharedFilter &) = delete;
    SharedFilter &operator=(const SharedFilter &) = delete;

    bool loaded() const { return load_ != nullptr; }
    const std::string &error() const { return error_; }

    int32_t info(InfoRequest &request) const { return info_(&request); }
    int32_t load(LoadRequest &request) const { return load_(&request); }
    int32_t save(SaveRequest &request) const { return save_(&request); }
    // The kernel layer's file services, as a host opens the file it describes.
    int32_t openForReading(const char *name) const;
    void close(int32_t handle) const { close_(handle); }
    // The kernel layer's views: a name the filter opens like a file's.
    const char *registerView(const KrnViewRange *ranges, uint32_t count) const {
        return registerView_(ranges, count);
    }
    void unregisterView(const char *name) const { unregisterView_(name); }
    // Palettes that a load made belong to the host, which releases them.
    void releasePalette(KrnPalette palette) const;

private:
    void *library_ = nullptr;
    int32_t (*info_)(InfoRequest *) = nullptr;
    int32_t (*load_)(LoadRequest *) = nullptr;
    int32_t (*save_)(SaveRequest *) = nullptr;
    void (*releasePalette_)(KrnPalette) = nullptr;
    int32_t (*open_)(const char *, int32_t, int32_t) = nullptr;
    int32_t (*close_)(int32_t) = nullptr;
    const char *(*registerView_)(const KrnViewRange *, uint32_t) = nullptr;
    int32_t (*unregisterView_)(const char *) = nullptr;
    std::string error_;
};

} // namespace bench
