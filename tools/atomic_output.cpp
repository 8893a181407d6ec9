#include "atomic_output.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace wpgtool {

namespace {

std::string directoryOf(const std::string &path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseName(const std::string &path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::runtime_error failure(const std::string &what) {
    return std::runtime_error(what + ": " + std::strerror(errno));
}

// umask can only be read by setting it, which would race with files and
// directories that other conversions of a batch create: it is read once.
mode_t processUmask() {
    static const mode_t mask = [] {
        const mode_t current = ::umask(0);
        ::umask(current);
        return current;
    }();
    return mask;
}

} // namespace

AtomicOutput::AtomicOutput(std::string path, bool replace)
    : path_(std::move(path)), replace_(replace) {
    struct stat status {};
    if (::stat(path_.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) throw std::runtime_error(path_ + " is a directory");
        if (!replace_) throw std::runtime_error(path_ + " exists (use -f to replace it)");
    }
    std::string pattern = directoryOf(path_) + "/." + baseName(path_) + ".XXXXXX";
    const int descriptor = ::mkstemp(pattern.data());
    if (descriptor < 0) throw failure("cannot create a file in " + directoryOf(path_));
    // mkstemp makes the file private; the output gets the usual permissions.
    ::fchmod(descriptor, 0666 & ~processUmask());
    ::close(descriptor);
    temporary_ = std::move(pattern);
}

AtomicOutput::~AtomicOutput() {
    if (!committed_) ::unlink(temporary_.c_str());
}

void AtomicOutput::commit() {
    if (replace_) {
        if (::rename(temporary_.c_str(), path_.c_str()) != 0)
            throw failure("cannot write " + path_);
    } else {
        // Renaming without replacing; a file system that cannot do that gets a
        // hard link, which fails as well when the name exists.
        int result =
            ::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, path_.c_str(), RENAME_NOREPLACE);
        if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
            result = ::link(temporary_.c_str(), path_.c_str());
            if (result == 0) ::unlink(temporary_.c_str());
        }
        if (result != 0) {
            if (errno == EEXIST) throw std::runtime_error(path_ + " exists (use -f to replace it)");
            throw failure("cannot write " + path_);
        }
    }
    committed_ = true;
}

} // namespace wpgtool
