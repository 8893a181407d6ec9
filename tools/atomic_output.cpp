#include "atomic_output.hpp"

#include "temporary_files.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <system_error>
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

// umask can only be read by setting it. It is read once, when no file of the
// run is being created with it: every file the tool makes is made by
// mkstemp (mode 0600, whatever the mask) and given its mode afterwards.
mode_t processUmask() {
    static const mode_t mask = [] {
        const mode_t current = ::umask(0);
        ::umask(current);
        return current;
    }();
    return mask;
}

// The owner, group and permission bits of the replaced file, as far as this
// process may give them. Where the group cannot be kept, the group's bits
// become those of others, so that no other group gains access (as editors
// do). Set-user-ID and set-group-ID bits are never copied.
void keepOwnerAndMode(int descriptor, const struct stat &old, mode_t &mode) {
    mode = old.st_mode & 0777;
    if (old.st_uid == ::geteuid() && old.st_gid == ::getegid()) return;
    if (::fchown(descriptor, old.st_uid, old.st_gid) == 0) return;
    if (::fchown(descriptor, static_cast<uid_t>(-1), old.st_gid) == 0) return;
    struct stat made {};
    if (::fstat(descriptor, &made) == 0 && made.st_gid != old.st_gid)
        mode = (mode & 0707) | ((mode & 07) << 3);
}

bool sameFile(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void writeAll(int to, const char *bytes, size_t count) {
    while (count > 0) {
        const ssize_t put = ::write(to, bytes, count);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            if (put == 0) errno = EIO;
            throw std::system_error(errno, std::generic_category());
        }
        bytes += put;
        count -= static_cast<size_t>(put);
    }
}

} // namespace

AtomicOutput::AtomicOutput(std::string path, bool replace)
    : path_(std::move(path)), replace_(replace) {
    if (::access("/proc/self/fd", X_OK) != 0)
        throw std::runtime_error("/proc is not mounted: wpgtool writes its temporary files "
                                 "through /proc/self/fd");
    destination_ = findDestination(path_, replace_);
    if (destination_.kind == OutputDestination::Kind::Stream) {
        try {
            temporary_ = createAnonymousFile();
        } catch (...) {
            if (destination_.ownsStream) ::close(destination_.stream);
            throw;
        }
    } else {
        const std::string &file = destination_.file;
        std::string pattern = directoryOf(file) + "/." + baseName(file) + ".XXXXXX";
        temporary_ = createTemporaryFile(pattern);
        if (temporary_ < 0) throw failure("cannot create a file in " + directoryOf(file));
        temporaryName_ = std::move(pattern);
    }
    writerPath_ = descriptorPath(temporary_);
}

AtomicOutput::~AtomicOutput() {
    if (!committed_ && !temporaryName_.empty()) removeTemporaryFile(temporaryName_);
    ::close(temporary_);
    if (destination_.ownsStream) ::close(destination_.stream);
}

void AtomicOutput::commit() {
    if (destination_.kind == OutputDestination::Kind::Stream)
        commitStream();
    else
        commitFile();
    committed_ = true;
}

void AtomicOutput::failWriting(const std::string &reason) const {
    if (destination_.kind != OutputDestination::Kind::Stream)
        throw std::runtime_error("cannot write " + path_ + ": " + reason);
    throw std::runtime_error("cannot write a temporary file in " + temporaryDirectoryText() +
                             " for " + (path_ == "-" ? "standard output" : path_) + ": " + reason);
}

int AtomicOutput::writeErrorNow() const {
    struct stat written {};
    if (::fstat(temporary_, &written) != 0) return errno;
    // One byte in a block the file does not have yet: it needs new space.
    constexpr off_t kBlock = 65536;
    const off_t probe = (written.st_size / kBlock + 1) * kBlock;
    // Past the size limit the write would raise SIGXFSZ, which ends the
    // process unless ignored.
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        static_cast<rlim_t>(probe) >= limit.rlim_cur)
        return EFBIG;
    const char zero = 0;
    if (::pwrite(temporary_, &zero, 1, probe) == 1) return 0;
    return errno;
}

void AtomicOutput::commitFile() {
    const std::string &file = destination_.file;
    mode_t mode = 0666 & ~processUmask();
    if (destination_.kind == OutputDestination::Kind::ExistingFile)
        keepOwnerAndMode(temporary_, destination_.existing, mode);
    if (::fchmod(temporary_, mode) != 0) throw failure("cannot set the permissions of " + path_);
    struct stat written {};
    if (::fstat(temporary_, &written) != 0) throw failure("cannot write " + path_);

    enum class Refusal { None, Swapped, Changed, Exists } refusal = Refusal::None;
    const bool moved = moveTemporaryFile(temporaryName_, [&] {
        struct stat now {};
        if (::lstat(temporaryName_.c_str(), &now) != 0 || !sameFile(now, written)) {
            refusal = Refusal::Swapped;
            return false;
        }
        if (::lstat(file.c_str(), &now) == 0 && !S_ISREG(now.st_mode)) {
            refusal = Refusal::Changed;
            return false;
        }
        if (replace_) return ::rename(temporaryName_.c_str(), file.c_str()) == 0;
        // Renaming without replacing; a file system that cannot do that gets
        // a hard link, which fails as well when the name exists.
        int result =
            ::renameat2(AT_FDCWD, temporaryName_.c_str(), AT_FDCWD, file.c_str(), RENAME_NOREPLACE);
        if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
            result = ::link(temporaryName_.c_str(), file.c_str());
            if (result == 0) ::unlink(temporaryName_.c_str());
        }
        if (result != 0 && errno == EEXIST) refusal = Refusal::Exists;
        return result == 0;
    });
    if (moved) return;
    switch (refusal) {
    case Refusal::Swapped:
        throw std::runtime_error("the temporary file " + temporaryName_ +
                                 " was replaced by someone else: " + path_ + " not written");
    case Refusal::Changed:
        throw std::runtime_error(path_ + " is no longer a regular file: not replaced");
    case Refusal::Exists:
        throw std::runtime_error(path_ + " exists (use -f to replace it)");
    case Refusal::None:
        break;
    }
    throw failure("cannot write " + path_);
}

void AtomicOutput::commitStream() {
    const std::string name = path_ == "-" ? "standard output" : path_;
    char buffer[65536];
    try {
        for (off_t offset = 0;;) {
            const ssize_t got = ::pread(temporary_, buffer, sizeof buffer, offset);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) throw failure("cannot read back the output for " + name);
            if (got == 0) break;
            writeAll(destination_.stream, buffer, static_cast<size_t>(got));
            offset += got;
        }
    } catch (const std::system_error &error) {
        throw std::runtime_error("cannot write " + name + ": " +
                                 std::strerror(error.code().value()));
    }
    if (destination_.ownsStream) {
        const int stream = destination_.stream;
        destination_.ownsStream = false;
        if (::close(stream) != 0) throw failure("cannot write " + name);
    }
}

} // namespace wpgtool
