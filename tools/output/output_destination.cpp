#include "output/output_destination.hpp"

#include "output/errno_failure.hpp"
#include "output/standard_streams.hpp"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace wpgtool {

namespace {

constexpr int kMostLinksFollowed = 40; // as the kernel: ELOOP beyond

std::string directoryOf(const std::string &path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Linux's protected-symlinks rule, which not every system turns on: in a
// folder that everyone may write to and that has the sticky bit (the
// system's shared temporary folder is one), a link is followed only by its
// owner, or when its owner also owns the folder. Anyone else could have
// planted it there to make the tool replace a file of the caller's
// elsewhere.
bool mayFollow(const struct stat &link, const struct stat &folder) {
    const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    return !shared || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

// Follows the links that `name` is, one by one, each under the rule above,
// to the first name that is not a link; `found` is then what that is.
std::string followLinks(const std::string &name, struct stat &found) {
    std::string current = name;
    for (int hops = 0; S_ISLNK(found.st_mode); ++hops) {
        if (hops == kMostLinksFollowed) {
            errno = ELOOP;
            throw errnoFailure("cannot follow " + name);
        }
        struct stat folder {};
        if (::stat(directoryOf(current).c_str(), &folder) != 0)
            throw errnoFailure("cannot follow " + name);
        if (!mayFollow(found, folder))
            throw std::runtime_error(
                name + " is another user's symbolic link in a shared folder: not followed");
        char target[PATH_MAX];
        const ssize_t length = ::readlink(current.c_str(), target, sizeof target);
        if (length < 0) throw errnoFailure("cannot follow " + name);
        if (static_cast<size_t>(length) == sizeof target) {
            errno = ENAMETOOLONG;
            throw errnoFailure("cannot follow " + name);
        }
        // The target read must be that of the link whose owner was checked.
        struct stat again {};
        if (::lstat(current.c_str(), &again) != 0 || again.st_dev != found.st_dev ||
            again.st_ino != found.st_ino)
            throw std::runtime_error(name + " changed while it was followed: not written");
        const std::string next(target, static_cast<size_t>(length));
        current = next.front() == '/' ? next : directoryOf(current) + "/" + next;
        if (::lstat(current.c_str(), &found) != 0) {
            if (errno == ENOENT)
                throw std::runtime_error(name + " is a symbolic link to nothing: not followed");
            throw errnoFailure("cannot follow " + name);
        }
    }
    return current;
}

bool isStream(mode_t mode) {
    return S_ISCHR(mode) || S_ISFIFO(mode) || S_ISSOCK(mode);
}

int connectSocket(const std::string &name) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (name.size() >= sizeof address.sun_path)
        throw std::runtime_error(name + ": socket name too long");
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0) throw errnoFailure("cannot open a socket for " + name);
    if (::connect(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        const int error = errno;
        ::close(socket);
        errno = error;
        throw errnoFailure("cannot connect to " + name);
    }
    return socket;
}

// Opens what stat found as a device or FIFO, and checks that it still is
// one: nothing here ever creates or truncates a file.
int openStream(const std::string &name, const struct stat &found) {
    if (S_ISSOCK(found.st_mode)) return connectSocket(name);
    int descriptor;
    do {
        descriptor = ::open(name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) throw errnoFailure("cannot write " + name);
    struct stat opened {};
    if (::fstat(descriptor, &opened) != 0 || !isStream(opened.st_mode)) {
        ::close(descriptor);
        throw std::runtime_error(name + " changed while it was opened");
    }
    return descriptor;
}

} // namespace

OutputDestination findDestination(const std::string &name, bool replace) {
    OutputDestination destination;
    if (name == "-") {
        // It is /dev/null now (see standard_streams.hpp): the bytes would be
        // lost.
        if (standardStreamWasClosed(STDOUT_FILENO))
            throw std::runtime_error("standard output is closed: nothing can be written to it");
        destination.kind = OutputDestination::Kind::Stream;
        destination.stream = STDOUT_FILENO;
        return destination;
    }
    destination.file = name;
    struct stat found {};
    if (::lstat(name.c_str(), &found) != 0) return destination; // a new file
    if (S_ISLNK(found.st_mode)) destination.file = followLinks(name, found);
    if (S_ISDIR(found.st_mode)) throw std::runtime_error(name + " is a directory");
    if (isStream(found.st_mode)) {
        destination.kind = OutputDestination::Kind::Stream;
        destination.stream = openStream(destination.file, found);
        destination.ownsStream = true;
        return destination;
    }
    // A block device is a disk or a partition: an image is never written
    // over one.
    if (S_ISBLK(found.st_mode)) throw std::runtime_error(name + " is a block device: not written");
    if (!S_ISREG(found.st_mode))
        throw std::runtime_error(name + " is not a regular file, device, FIFO or socket");
    if (!replace) throw std::runtime_error(name + " exists (use -f to replace it)");
    destination.kind = OutputDestination::Kind::ExistingFile;
    destination.existing = found;
    return destination;
}

} // namespace wpgtool
