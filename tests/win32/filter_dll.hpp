// The filter DLL as a 32-bit Windows host loads it: LoadLibrary, then each
// entry point found by its export ordinal, never by name.
#pragma once

#include "wpg_filter.h"

#include <string>
#include <vector>

namespace wpgtest {

using DllMainEntry = int32_t(WPG_SYSTEM_CALL *)(void *, uint32_t, void *);
using InfoEntry = int32_t (*)(InfoRequest *);
using LoadEntry = int32_t (*)(LoadRequest *);
using SaveEntry = int32_t (*)(SaveRequest *);

// One entry of the filter's import table for the kernel DLL, as the loader
// resolved it.
struct KernelImport {
    bool byOrdinal;
    unsigned ordinal; // when byOrdinal
    std::string name; // otherwise
    const void *boundTo;
};

class FilterDll {
public:
    // Loads the DLL of this name from the test program's own directory.
    explicit FilterDll(const std::string &fileName);
    ~FilterDll();
    FilterDll(const FilterDll &) = delete;
    FilterDll &operator=(const FilterDll &) = delete;

    bool loaded() const { return module_ != nullptr; }
    // What GetProcAddress gives for an ordinal, or for a name.
    const void *byOrdinal(unsigned ordinal) const;
    const void *byName(const char *name) const;

    DllMainEntry dllMain() const { return reinterpret_cast<DllMainEntry>(byOrdinal(1)); }
    InfoEntry info() const { return reinterpret_cast<InfoEntry>(byOrdinal(100)); }
    LoadEntry load() const { return reinterpret_cast<LoadEntry>(byOrdinal(101)); }
    SaveEntry save() const { return reinterpret_cast<SaveEntry>(byOrdinal(102)); }

    // The entries the loaded filter imports from the named DLL.
    std::vector<KernelImport> importsFrom(const char *dll) const;

private:
    void *module_ = nullptr;
};

// The address of an export of a loaded DLL, found by ordinal or by name.
const void *exportOf(const char *dll, unsigned ordinal);
const void *exportNamed(const char *dll, const char *name);

} // namespace wpgtest
