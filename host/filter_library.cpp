// Loading the filter library: dlopen, the entry points by name, and DllMain
// as the load and unload notification.
#include "filter_library.hpp"

#include "wpg_kernel.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef WPG_FILTER_FILE_NAME
#error "WPG_FILTER_FILE_NAME names the filter library's file (its soname)"
#endif
#ifndef WPG_LIBDIR_FROM_BINDIR
#error "WPG_LIBDIR_FROM_BINDIR is the library directory relative to the program directory"
#endif

namespace wpghost {

namespace {

// The directory of a file, with symbolic links and ".." resolved.
std::string directoryOf(const std::string &path) {
    // Only the directory part goes through realpath, so a link in the file name itself is not
    // followed. A path without a slash counts as lying in the current directory, and a directory
    // that cannot be resolved is returned as it was written.
    const auto slash = path.rfind('/');
    const std::string directory =
        slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    char resolved[PATH_MAX];
    return ::realpath(directory.c_str(), resolved) != nullptr ? resolved : directory;
}

bool isFile(const std::string &path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// The directory of the kernel library this code runs in: the filter is
// installed beside it, and sits beside it in the build tree too.
std::string kernelLibraryDirectory() {
    Dl_info where{};
    // dladdr tells which loaded object holds the address of krnOpen, and that object's file name
    // leads to the directory. An empty result means it could not be found, which defaultPath tests
    // for.
    if (::dladdr(reinterpret_cast<void *>(&krnOpen), &where) == 0 || where.dli_fname == nullptr)
        return {};
    return directoryOf(where.dli_fname);
}

std::string programDirectory() {
    char buffer[PATH_MAX];
    // readlink writes no terminating zero, so the string is built from the returned length.
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) return {};
    return directoryOf(std::string(buffer, static_cast<size_t>(length)));
}

template <typename Function>
Function entryPoint(const Filter::Library &library, const char *name) {
    // The error text uses library.path, so the path must be set before the first lookup. The cast
    // is unchecked: the caller's Function has to match what the library exports under that name.
    void *address = ::dlsym(library.handle, name);
    if (address == nullptr)
        throw Error(library.path + ": not a WPG filter library (it has no " + name + ")");
    return reinterpret_cast<Function>(address);
}

} // namespace

Filter::Library::~Library() {
    if (handle == nullptr) return;
    // The notification has to come before dlclose, which may unmap the code it calls. dllMain is
    // still null when loading failed earlier, and then the handle is closed without it.
    if (dllMain != nullptr) dllMain(handle, kProcessDetach, nullptr);
    ::dlclose(handle);
}

int32_t openForReading(const std::string &file) {
    struct stat status {};
    // stat follows symbolic links, so a link to a regular file passes. Testing the type before
    // krnOpen gives directories and devices a message of their own.
    if (::stat(file.c_str(), &status) != 0)
        throw StatusError(STATUS_OPEN_FAILED, std::strerror(errno));
    if (S_ISDIR(status.st_mode)) throw StatusError(STATUS_OPEN_FAILED, "is a directory");
    if (!S_ISREG(status.st_mode)) throw StatusError(STATUS_OPEN_FAILED, "not a regular file");
    const int32_t handle = krnOpen(file.c_str(), KRN_OPEN_BINARY, KRN_MODE_READABLE);
    if (handle < 0) throw StatusError(STATUS_OPEN_FAILED, std::strerror(errno));
    // The caller owns the handle and must give it to krnClose.
    return handle;
}

std::string Filter::defaultPath() {
    const std::string besideKernel = kernelLibraryDirectory();
    if (!besideKernel.empty()) return besideKernel + "/" + WPG_FILTER_FILE_NAME;
    return WPG_FILTER_FILE_NAME;
}

Filter Filter::open() {
    // The first place that holds a regular file decides: if that file then fails to load, the
    // error goes to the caller and the second place is not tried.
    const std::string besideKernel = defaultPath();
    if (isFile(besideKernel)) return open(besideKernel);
    const std::string besideProgram =
        programDirectory() + "/" + WPG_LIBDIR_FROM_BINDIR + "/" + WPG_FILTER_FILE_NAME;
    if (isFile(besideProgram)) return open(besideProgram);
    throw Error("the filter library " WPG_FILTER_FILE_NAME " is neither at " + besideKernel +
                " nor at " + besideProgram);
}

Filter Filter::open(const std::string &path) {
    // The Library is owned from the start, so a throw at any later step runs its destructor, which
    // closes whatever handle was obtained.
    auto library = std::make_unique<Library>();
    library->path = path;
    // A name without a slash would make dlopen search the system's library
    // path; the host means a file.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW makes unresolved functions fail here and not at a later call; RTLD_LOCAL keeps the
    // filter's symbols out of the lookups of libraries loaded afterwards.
    library->handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library->handle == nullptr) {
        // dlerror clears its message when read, so it is called once and the result kept.
        const char *reason = ::dlerror();
        throw Error(path + ": cannot load the filter library: " +
                    (reason != nullptr ? reason : "unknown error"));
    }
    library->info = entryPoint<InfoFunction>(*library, "fltInfo");
    library->load = entryPoint<LoadFunction>(*library, "fltLoad");
    library->save = entryPoint<SaveFunction>(*library, "fltSave");
    const auto dllMain = entryPoint<DllMainFunction>(*library, "DllMain");
    if (dllMain(library->handle, kProcessAttach, nullptr) == 0)
        throw Error(path + ": the filter library refused to load");
    library->dllMain = dllMain; // from now on it is owed the unload notification
    return Filter(std::move(library));
}

Filter::Filter(std::unique_ptr<Library> library) : library_(std::move(library)) {}
// The moves and the destructor are defined where Library is a complete type, which destroying the
// owned object requires. A moved-from Filter holds no library, so path() must not be called on it.
Filter::Filter(Filter &&) noexcept = default;
Filter &Filter::operator=(Filter &&) noexcept = default;
Filter::~Filter() = default;

const std::string &Filter::path() const noexcept {
    return library_->path;
}

} // namespace wpghost
