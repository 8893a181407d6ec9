// The nine kernel services over POSIX, and what views need of POSIX.
#include "wpg_export.h"
#include "wpg_kernel.h"

#include "memory_sink.hpp"
#include "palette.hpp"
#include "read_ahead.hpp"
#include "views/view_platform.hpp"
#include "views/views.hpp"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Only the flags the filter uses have a meaning; every other bit is ignored
// rather than passed on, so no caller can reach open(2) behaviour the
// services do not promise. Truncation needs write access: open(2) leaves
// O_TRUNC on a read-only descriptor unspecified (Linux cuts the file), and an
// open for reading must never change the file.
int posixOpenFlags(int32_t flags) {
    int result = O_CLOEXEC;
    const bool readWrite = (flags & KRN_OPEN_READ_WRITE) != 0;
    result |= readWrite ? O_RDWR : O_RDONLY;
    if (flags & KRN_OPEN_CREATE) result |= O_CREAT;
    if (readWrite && (flags & KRN_OPEN_TRUNCATE)) result |= O_TRUNC;
    return result;
}

// A file opened for reading must be a regular file: a FIFO or a device would
// block the open or every read for as long as its other end pleases, and a
// directory has no bytes. The open itself must not block either, since the
// name may have been swapped for a FIFO after the host looked at it; the
// type is taken from the descriptor opened, never from the name again.
int openRegularForReading(const char *name, int flags, mode_t mode) {
    int fd;
    do {
        fd = ::open(name, flags | O_NONBLOCK, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    int reason = 0;
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        reason = errno;
    } else if (!S_ISREG(status.st_mode)) {
        reason = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
    } else {
        const int statusFlags = ::fcntl(fd, F_GETFL);
        if (statusFlags < 0 || ::fcntl(fd, F_SETFL, statusFlags & ~O_NONBLOCK) != 0) reason = errno;
    }
    if (reason == 0) return fd;
    ::close(fd);
    errno = reason;
    return -1;
}

mode_t posixMode(int32_t mode) {
    mode_t result = 0;
    if (mode & KRN_MODE_READABLE) result |= S_IRUSR | S_IRGRP | S_IROTH;
    if (mode & KRN_MODE_WRITABLE) result |= S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH;
    return result;
}

// Handles without a read-ahead buffer, out of line so that the buffered
// calls, the scan's, keep their inline paths short.
//
// Short reads from pipes, signals or network file systems are retried, so a
// count below the one asked for always means the end of the file.
[[gnu::noinline]] int32_t readUnbuffered(int32_t file, void *buffer, uint32_t count) {
    if (count > INT32_MAX) count = INT32_MAX;
    auto *bytes = static_cast<char *>(buffer);
    uint32_t done = 0;
    while (done < count) {
        const ssize_t got = ::read(file, bytes + done, count - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return done > 0 ? static_cast<int32_t>(done) : -1;
        if (got == 0) break;
        done += static_cast<uint32_t>(got);
    }
    return static_cast<int32_t>(done);
}

bool regularFileSize(int descriptor, uint64_t &size) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) return false;
    size = static_cast<uint64_t>(status.st_size);
    return true;
}

[[gnu::noinline]] int32_t seekUnbuffered(int32_t file, int32_t offset, int32_t origin) {
    const int whence = origin == KRN_SEEK_CUR ? SEEK_CUR : SEEK_SET;
    const off_t position = ::lseek(file, offset, whence);
    if (position < 0 || position > INT32_MAX) return -1;
    return static_cast<int32_t>(position);
}

} // namespace

namespace wpgkernel {

namespace {

// Takes `descriptor` for a view's range when it is a regular file, and
// closes it otherwise.
bool adoptViewFile(int descriptor, ViewFile &file, uint64_t &size) noexcept {
    if (descriptor < 0) return false;
    if (!regularFileSize(descriptor, size)) {
        ::close(descriptor);
        return false;
    }
    file = descriptor;
    return true;
}

} // namespace

bool duplicateViewFile(int32_t handle, ViewFile &file, uint64_t &size) noexcept {
    return adoptViewFile(::fcntl(handle, F_DUPFD_CLOEXEC, 0), file, size);
}

bool openViewFile(const char *path, ViewFile &file, uint64_t &size) noexcept {
    return adoptViewFile(openRegularForReading(path, posixOpenFlags(0), 0), file, size);
}

int64_t readViewFile(ViewFile file, uint8_t *bytes, uint32_t count, uint64_t offset) noexcept {
    if (offset > static_cast<uint64_t>(INT64_MAX)) return -1;
    return preadOnce(static_cast<int>(file), bytes, count, static_cast<int64_t>(offset));
}

void closeViewFile(ViewFile file) noexcept {
    ::close(static_cast<int>(file));
}

// The read end of a pipe whose write end is closed: a descriptor of its own
// for as long as the view is open, which no file can share, and on which
// write(2) fails, should a caller try.
bool makeViewHandle(int32_t &handle, int &readAheadKey) noexcept {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return false;
    ::close(ends[1]);
    handle = ends[0];
    readAheadKey = ends[0];
    return true;
}

void discardViewHandle(int32_t handle) noexcept {
    ::close(handle);
}

} // namespace wpgkernel

extern "C" {

WPG_EXPORT int32_t krnOpen(const char *name, int32_t flags, int32_t mode) {
    if (name == nullptr) return -1;
    if (int32_t view; wpgkernel::openIfView(name, flags, view)) return view;
    bool isSink = false;
    const int32_t sink = wpgkernel::openMemorySink(name, flags, isSink);
    if (isSink) return sink;
    if ((flags & KRN_OPEN_READ_WRITE) == 0) {
        const int fd = openRegularForReading(name, posixOpenFlags(flags), posixMode(mode));
        if (fd >= 0) wpgkernel::attachReadAhead(fd, wpgkernel::fileSource(fd));
        return fd;
    }
    int fd;
    do {
        fd = ::open(name, posixOpenFlags(flags), posixMode(mode));
    } while (fd < 0 && errno == EINTR);
    return fd;
}

WPG_EXPORT int32_t krnRead(int32_t file, void *buffer, uint32_t count) {
    if (wpgkernel::isMemorySinkHandle(file)) {
        wpgkernel::MemorySink *sink = wpgkernel::memorySinkFor(file);
        return sink != nullptr ? sink->read(buffer, count) : -1;
    }
    if (wpgkernel::ReadAhead *ahead = wpgkernel::readAheadFor(file))
        return ahead->read(buffer, count);
    return readUnbuffered(file, buffer, count);
}

WPG_EXPORT int32_t krnSeek(int32_t file, int32_t offset, int32_t origin) {
    if (wpgkernel::isMemorySinkHandle(file)) {
        wpgkernel::MemorySink *sink = wpgkernel::memorySinkFor(file);
        return sink != nullptr ? sink->seek(offset, origin) : -1;
    }
    if (wpgkernel::ReadAhead *ahead = wpgkernel::readAheadFor(file))
        return ahead->seek(offset, origin);
    return seekUnbuffered(file, offset, origin);
}

WPG_EXPORT int32_t krnWrite(int32_t file, const void *buffer, uint32_t count) {
    if (wpgkernel::isMemorySinkHandle(file)) {
        wpgkernel::MemorySink *sink = wpgkernel::memorySinkFor(file);
        return sink != nullptr ? sink->write(buffer, count) : -1;
    }
    if (count > INT32_MAX) count = INT32_MAX;
    const auto *bytes = static_cast<const char *>(buffer);
    uint32_t done = 0;
    while (done < count) {
        const ssize_t put = ::write(file, bytes + done, count - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) break;
        done += static_cast<uint32_t>(put);
    }
    return static_cast<int32_t>(done);
}

WPG_EXPORT int32_t krnClose(int32_t file) {
    if (wpgkernel::isMemorySinkHandle(file)) return wpgkernel::closeMemorySink(file);
    wpgkernel::detachReadAhead(file);
    return ::close(file) == 0 ? 1 : -1;
}

WPG_EXPORT void *krnAlloc(uint32_t size) {
    return std::malloc(size == 0 ? 1 : size);
}

WPG_EXPORT int32_t krnFree(void *block) {
    std::free(block);
    return 1;
}

WPG_EXPORT int32_t krnInitBitmap(BitmapDescriptor *bitmap, int32_t width, int32_t height,
                                 int32_t bitsPerPixel) {
    bitmap->Width = width;
    bitmap->Height = height;
    bitmap->BitsPerPixel = bitsPerPixel;
    return 1;
}

WPG_EXPORT KrnPalette krnCreatePalette(const void *entries, int32_t count) {
    return wpgkernel::createPalette(entries, count);
}
}
