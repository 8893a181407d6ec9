// windows.h comes before the project's headers, which take back the name
// STATUS_NO_MEMORY from it.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "filter_dll.hpp"

#include <cstring>

namespace wpgtest {

namespace {

// The class keeps the module as a void pointer, so its header does without windows.h.
HMODULE handle(void *module) {
    return static_cast<HMODULE>(module);
}

// The second argument is a name, or an ordinal carried in the pointer's low word. A module that
// failed to load gives null for every lookup.
const void *procedure(HMODULE module, LPCSTR which) {
    return module == nullptr ? nullptr
                             : reinterpret_cast<const void *>(GetProcAddress(module, which));
}

// Keeps the trailing separator, so a file name can be appended directly. If there is no separator,
// npos + 1 wraps to 0 and the result is empty.
std::string programDirectory() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string directory(path, length);
    return directory.substr(0, directory.find_last_of("\\/") + 1);
}

} // namespace

FilterDll::FilterDll(const std::string &fileName)
    : module_(LoadLibraryA((programDirectory() + fileName).c_str())) {}

// Entry points obtained from this object must not be called once it is gone, as the DLL may then
// be unmapped.
FilterDll::~FilterDll() {
    if (module_ != nullptr) FreeLibrary(handle(module_));
}

const void *FilterDll::byOrdinal(unsigned ordinal) const {
    return procedure(handle(module_), MAKEINTRESOURCEA(ordinal));
}

const void *FilterDll::byName(const char *name) const {
    return procedure(handle(module_), name);
}

// Walks the import directory of the loaded image: for each entry, the
// original thunk says how it was imported (the high bit: by ordinal) and the
// import address table holds what the loader bound it to.
std::vector<KernelImport> FilterDll::importsFrom(const char *dll) const {
    std::vector<KernelImport> imports;
    if (module_ == nullptr) return imports;
    // A module handle from LoadLibrary is the address the image is mapped at, so the offsets in
    // its headers are simply added to it.
    const auto *base = static_cast<const uint8_t *>(module_);
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS32 *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &directory =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    const auto *descriptor =
        reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(base + directory.VirtualAddress);
    // A zeroed descriptor ends the directory.
    for (; descriptor->Name != 0; ++descriptor) {
        // Windows ignores case in DLL names, so the comparison does too.
        if (_stricmp(reinterpret_cast<const char *>(base + descriptor->Name), dll) != 0) continue;
        const auto *original =
            reinterpret_cast<const IMAGE_THUNK_DATA32 *>(base + descriptor->OriginalFirstThunk);
        const auto *bound =
            reinterpret_cast<const IMAGE_THUNK_DATA32 *>(base + descriptor->FirstThunk);
        // Both tables run in step, and a zero entry ends them. The end is looked for in the
        // original one because the loader has overwritten the other with addresses.
        for (; original->u1.AddressOfData != 0; ++original, ++bound) {
            KernelImport entry{};
            // For example, 0x80000086 has the high bit set and 0x86 in its low 16 bits, which is
            // ordinal 134.
            entry.byOrdinal = IMAGE_SNAP_BY_ORDINAL32(original->u1.Ordinal);
            if (entry.byOrdinal) {
                entry.ordinal = IMAGE_ORDINAL32(original->u1.Ordinal);
            } else {
                const auto *byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME *>(
                    base + original->u1.AddressOfData);
                entry.name = reinterpret_cast<const char *>(byName->Name);
            }
            entry.boundTo =
                reinterpret_cast<const void *>(static_cast<uintptr_t>(bound->u1.Function));
            imports.push_back(entry);
        }
    }
    return imports;
}

// GetModuleHandleA neither loads the DLL nor adds a reference, so there is nothing to release, and
// a DLL that is not loaded gives null.
const void *exportOf(const char *dll, unsigned ordinal) {
    return procedure(GetModuleHandleA(dll), MAKEINTRESOURCEA(ordinal));
}

const void *exportNamed(const char *dll, const char *name) {
    return procedure(GetModuleHandleA(dll), name);
}

} // namespace wpgtest
