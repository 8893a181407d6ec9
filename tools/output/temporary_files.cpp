/*
 * Creates temporary files with or without a name, and tracks the named ones so that they can be
 * removed when the run is cut short. The free functions forward to one Registry for the process,
 * whose mutex joins each change in the file system to the matching change in its set of names. A
 * name enters through create or link and leaves through move or remove; an unnamed file is unknown
 * to the registry until it is linked.
 */
#include "output/temporary_files.hpp"

#include "output/errno_failure.hpp"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <unistd.h>

namespace wpgtool {

namespace {

class Registry {
public:
    int create(std::string &pattern) {
        std::lock_guard lock(mutex_);
        // mkostemp writes the name it chose back into the pattern, so the real name is what gets
        // registered.
        const int descriptor = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (descriptor >= 0) names_.insert(pattern);
        return descriptor;
    }

    bool link(int descriptor, std::string &pattern) {
        static constexpr char kLetters[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        constexpr size_t kRandom = 6;
        if (pattern.size() < kRandom) {
            errno = EINVAL;
            return false;
        }
        std::lock_guard lock(mutex_);
        const std::string source = descriptorPath(descriptor);
        // Only a name already taken leads to another draw; other errors end the loop at once.
        // After 100 clashes the result is false with errno still EEXIST.
        for (int attempt = 0; attempt < 100; ++attempt) {
            for (size_t i = pattern.size() - kRandom; i < pattern.size(); ++i)
                pattern[i] = kLetters[random_() % (sizeof kLetters - 1)];
            // Through /proc, which needs no privilege (AT_EMPTY_PATH does).
            if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, pattern.c_str(), AT_SYMLINK_FOLLOW) ==
                0) {
                names_.insert(pattern);
                return true;
            }
            if (errno != EEXIST) return false;
        }
        return false;
    }

    // The callback runs with the lock held and must not call back into the registry, as the mutex
    // is not recursive. If it returns false the name stays registered and is still removed at the
    // end.
    bool move(const std::string &name, const std::function<bool()> &putInPlace) {
        std::lock_guard lock(mutex_);
        const bool moved = putInPlace();
        const int error = errno;
        if (moved) names_.erase(name);
        errno = error;
        return moved;
    }

    void remove(const std::string &name) {
        std::lock_guard lock(mutex_);
        ::unlink(name.c_str());
        names_.erase(name);
    }

    [[noreturn]] void removeAllAndExit(int status) {
        // Locked without a guard, as the lock is never given back. _exit then runs no destructors
        // or atexit handlers and flushes no stdio buffers.
        mutex_.lock();
        for (const std::string &name : names_)
            ::unlink(name.c_str());
        ::_exit(status);
    }

private:
    std::mutex mutex_;
    std::set<std::string> names_;
    std::mt19937_64 random_{std::random_device{}()};
};

// Never destroyed: the signal thread may use it while the process exits.
Registry &registry() {
    static Registry *const instance = new Registry;
    return *instance;
}

} // namespace

int createUnnamedFile(const std::string &directory) {
    int descriptor;
    do {
        // O_EXCL is left out because it would forbid linking the file later, which
        // nameTemporaryFile does.
        descriptor = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    } while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

int createTemporaryFile(std::string &pattern) {
    return registry().create(pattern);
}

bool nameTemporaryFile(int descriptor, std::string &pattern) {
    return registry().link(descriptor, pattern);
}

bool moveTemporaryFile(const std::string &name, const std::function<bool()> &putInPlace) {
    return registry().move(name, putInPlace);
}

void removeTemporaryFile(const std::string &name) {
    registry().remove(name);
}

void removeTemporaryFilesAndExit(int status) {
    registry().removeAllAndExit(status);
}

std::string temporaryDirectory() {
    const char *named = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    return named != nullptr && *named != '\0' ? named : "/tmp";
}

std::string temporaryDirectoryText() {
    const char *named = std::getenv("TMPDIR");
    return named != nullptr && *named != '\0' ? temporaryDirectory() + " (TMPDIR)"
                                              : temporaryDirectory();
}

int createAnonymousFile() {
    const std::string directory = temporaryDirectory();
    const int unnamed = createUnnamedFile(directory);
    if (unnamed >= 0) return unnamed;
    // Otherwise named for an instant only, and registered meanwhile.
    std::string pattern = directory + "/wpgtool-XXXXXX";
    const int descriptor = createTemporaryFile(pattern);
    if (descriptor < 0)
        throw errnoFailure("cannot create a temporary file in " + temporaryDirectoryText());
    // The descriptor stays usable after the unlink; the space is freed once the last descriptor is
    // closed.
    removeTemporaryFile(pattern);
    return descriptor;
}

// The path holds only in this process and while the descriptor is open.
std::string descriptorPath(int descriptor) {
    return "/proc/self/fd/" + std::to_string(descriptor);
}

} // namespace wpgtool
