/*
 * Keeps the names of live temporary files in one mutex-guarded set, so that an interrupt can
 * unlink whatever is still there. Creating, moving and removing each change the disk and the set
 * under the same lock. The thread started by handleInterrupts takes that lock too, unlinks the
 * remaining names and ends the process. An anonymous file goes through the same registration, then
 * lives on through its descriptor alone.
 */
#include "temporary_files.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <set>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace wpgtool {

namespace {

class Registry {
public:
    int create(std::string &pattern) {
        // mkostemp writes the chosen name into `pattern`, so it can be registered only once the
        // file exists; holding the lock over both steps keeps an interrupt from missing the file.
        std::lock_guard lock(mutex_);
        const int descriptor = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (descriptor >= 0) names_.insert(pattern);
        return descriptor;
    }

    bool move(const std::string &name, const std::function<bool()> &putInPlace) {
        std::lock_guard lock(mutex_);
        // Runs with the non-recursive mutex held, so the callback must not call back into the
        // registry.
        const bool moved = putInPlace();
        // Erasing may change errno, so the callback's value is put back afterwards.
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

    // Keeps the lock for good: the process ends next, and no other thread
    // may make a file that nobody would remove.
    [[noreturn]] void removeAllAndExit(int status) {
        mutex_.lock();
        for (const std::string &name : names_)
            ::unlink(name.c_str());
        ::_exit(status);
    }

private:
    std::mutex mutex_;
    std::set<std::string> names_;
};

// Never destroyed: the interrupt thread may use it while the process exits.
Registry &registry() {
    static Registry *const instance = new Registry;
    return *instance;
}

sigset_t interruptSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    return signals;
}

} // namespace

void handleInterrupts() {
    const sigset_t signals = interruptSignals();
    if (::pthread_sigmask(SIG_BLOCK, &signals, nullptr) != 0)
        throw std::runtime_error("cannot block the interrupt signals");
    ::signal(SIGPIPE, SIG_IGN);
    std::thread([signals] {
        int signal = 0;
        while (::sigwait(&signals, &signal) != 0) {
        }
        // SIGINT, number 2, gives exit status 130.
        registry().removeAllAndExit(128 + signal);
    }).detach();
}

int createTemporaryFile(std::string &pattern) {
    return registry().create(pattern);
}

bool moveTemporaryFile(const std::string &name, const std::function<bool()> &putInPlace) {
    return registry().move(name, putInPlace);
}

void removeTemporaryFile(const std::string &name) {
    registry().remove(name);
}

std::string temporaryDirectory() {
    const char *named = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset; otherwise the file pattern would point into the root
    // directory.
    return named != nullptr && *named != '\0' ? named : "/tmp";
}

std::string temporaryDirectoryText() {
    const char *named = std::getenv("TMPDIR");
    return named != nullptr && *named != '\0' ? temporaryDirectory() + " (TMPDIR)"
                                              : temporaryDirectory();
}

int createAnonymousFile() {
    // Named for an instant only, and registered meanwhile.
    std::string pattern = temporaryDirectory() + "/wpgtool-XXXXXX";
    const int descriptor = createTemporaryFile(pattern);
    if (descriptor < 0)
        throw std::runtime_error("cannot create a temporary file in " + temporaryDirectoryText() +
                                 ": " + std::strerror(errno));
    // The open descriptor keeps the unlinked file's data alive until the caller closes it.
    removeTemporaryFile(pattern);
    return descriptor;
}

std::string descriptorPath(int descriptor) {
    return "/proc/self/fd/" + std::to_string(descriptor);
}

} // namespace wpgtool
