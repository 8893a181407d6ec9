/*
 * Sorts an output name into a new file, a file to replace or a stream, by asking the file system
 * what stands there. Only streams are opened here; files are returned by name. lstat looks at the
 * name itself, a link is then followed to its target, and the type found decides the branch.
 * Refusals leave as exceptions, and the caller must close a stream marked as owned.
 */
#include "output_destination.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace wpgtool {

namespace {

// Reads errno, so it must be called before anything else can change it.
std::runtime_error failure(const std::string &what) {
    return std::runtime_error(what + ": " + std::strerror(errno));
}

bool isStream(mode_t mode) {
    return S_ISCHR(mode) || S_ISFIFO(mode) || S_ISSOCK(mode);
}

int connectSocket(const std::string &name) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // One byte is kept for the closing null, which the copy below includes: where sun_path holds
    // 108 bytes, the longest name is 107.
    if (name.size() >= sizeof address.sun_path)
        throw std::runtime_error(name + ": socket name too long");
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0) throw failure("cannot open a socket for " + name);
    if (::connect(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        // close may change errno, which failure reads for its message.
        const int error = errno;
        ::close(socket);
        errno = error;
        throw failure("cannot connect to " + name);
    }
    return socket;
}

// Opens what stat found as a device or FIFO, and checks that it still is
// one: nothing here ever creates or truncates a file.
int openStream(const std::string &name, const struct stat &found) {
    // open does not work on a socket's name; it has to be connected to.
    if (S_ISSOCK(found.st_mode)) return connectSocket(name);
    int descriptor;
    do {
        // O_NOCTTY keeps a terminal named as output from becoming the controlling terminal.
        descriptor = ::open(name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) throw failure("cannot write " + name);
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
        destination.kind = OutputDestination::Kind::Stream;
        destination.stream = STDOUT_FILENO;
        return destination;
    }
    destination.file = name;
    struct stat found {};
    if (::lstat(name.c_str(), &found) != 0) return destination; // a new file
    if (S_ISLNK(found.st_mode)) {
        // stat overwrites what lstat found, so the checks below judge the link's target.
        if (::stat(name.c_str(), &found) != 0) {
            if (errno == ENOENT)
                throw std::runtime_error(name + " is a symbolic link to nothing: not followed");
            throw failure("cannot follow " + name);
        }
        char resolved[PATH_MAX];
        // From here the file is the target's own path, so replacing it leaves the link in place.
        if (::realpath(name.c_str(), resolved) == nullptr) throw failure("cannot follow " + name);
        destination.file = resolved;
    }
    if (S_ISDIR(found.st_mode)) throw std::runtime_error(name + " is a directory");
    // Streams are settled before the replace check, as writing into one replaces nothing and needs
    // no permission to.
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
