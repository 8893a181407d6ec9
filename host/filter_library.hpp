// The loaded filter library: its handle and entry points.
#pragma once

#include "wpg_host.hpp"

namespace wpghost {

using DllMainFunction = int32_t (*)(void *, uint32_t, void *);
using InfoFunction = int32_t (*)(InfoRequest *);
using LoadFunction = int32_t (*)(LoadRequest *);
using SaveFunction = int32_t (*)(SaveRequest *);

// The reasons of the load and unload notification.
inline constexpr uint32_t kProcessDetach = 0;
inline constexpr uint32_t kProcessAttach = 1;

struct Filter::Library {
    void *handle = nullptr;
    std::string path;
    DllMainFunction dllMain = nullptr;
    InfoFunction info = nullptr;
    LoadFunction load = nullptr;
    SaveFunction save = nullptr;

    ~Library();
};

// What the host's own functions return to stop the filter when they fail:
// outside the filter's codes, so that it cannot be mistaken for one.
inline constexpr int32_t kHostStopped = -1000;

// Files are opened the way the filter's loader opens them.
int32_t openForReading(const std::string &file);

struct FilterAccess {
    static const Filter::Library &library(const Filter &filter) { return *filter.library_; }
};

// Filter::save for a name that is handed to fltSave as it is: the kernel
// knows a memory sink by its name pointer, not by a copy of its bytes.
void saveToName(const Filter::Library &library, const ImageHeader &header, RowSource &source,
                const char *fileName, int32_t bitsPerPixel);

} // namespace wpghost
