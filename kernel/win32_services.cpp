// The nine kernel services over Win32 file calls, for the kernel layer's DLL,
// and what views need of Win32. A file handle is the Win32 handle itself: on
// 32-bit Windows a handle is a 32-bit value, and those of files are small
// positive numbers. Files are read unbuffered; a view's handle reads through
// a read-ahead buffer, as on POSIX, found by the handle's value divided by
// four (handle values are multiples of four).
// windows.h comes before the project's headers, which take back the name
// STATUS_NO_MEMORY from it.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "wpg_kernel.h"

#include "palette.hpp"
#include "read_ahead.hpp"
#include "views/view_platform.hpp"
#include "views/views.hpp"

#include <cstdint>
#include <cstdlib>

namespace {

HANDLE win32Handle(int32_t file) {
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(file));
}

// A handle that does not fit a non-negative 32-bit value cannot be given out
// (a negative one would read as a failed open).
int32_t kernelHandle(HANDLE handle) {
    const auto value = reinterpret_cast<intptr_t>(handle);
    if (value <= 0 || value > INT32_MAX) {
        CloseHandle(handle);
        return -1;
    }
    return static_cast<int32_t>(value);
}

// Only the flags the filter uses have a meaning, as in the C runtime's
// numbering they come from; every other bit (write-only, append, exclusive,
// text mode) is ignored rather than acted on. Files are always bytes, never
// text with translated line ends. Truncation needs write access: an open for
// reading never changes the file.
struct OpenRequest {
    DWORD access;
    DWORD disposition;
    DWORD attributes;
    bool creates;
    bool truncate;
};

OpenRequest openRequest(int32_t flags, int32_t mode) {
    const bool readWrite = (flags & KRN_OPEN_READ_WRITE) != 0;
    OpenRequest request{};
    request.access = GENERIC_READ | (readWrite ? GENERIC_WRITE : 0);
    // The mode applies to a file the call creates, never to one that exists
    // (OPEN_ALWAYS sets attributes on creation only): without the writable
    // bit the new file is read-only, as the C runtime makes it.
    request.creates = (flags & KRN_OPEN_CREATE) != 0;
    request.disposition = request.creates ? OPEN_ALWAYS : OPEN_EXISTING;
    request.attributes =
        (mode & KRN_MODE_WRITABLE) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
    request.truncate = readWrite && (flags & KRN_OPEN_TRUNCATE) != 0;
    return request;
}

int readAheadKey(int32_t file) {
    return file >> 2;
}

// The read-ahead of a view's handle, or null for a file's.
wpgkernel::ReadAhead *viewReadAhead(int32_t file) {
    return file > 0 && (file & 3) == 0 ? wpgkernel::readAheadFor(readAheadKey(file)) : nullptr;
}

bool diskFileSize(HANDLE handle, uint64_t &size) {
    LARGE_INTEGER length;
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &length)) return false;
    size = static_cast<uint64_t>(length.QuadPart);
    return true;
}

} // namespace

namespace wpgkernel {

bool duplicateViewFile(int32_t handle, ViewFile &file, uint64_t &size) noexcept {
    HANDLE copy = nullptr;
    if (handle <= 0 || viewReadAhead(handle) != nullptr ||
        !DuplicateHandle(GetCurrentProcess(), win32Handle(handle), GetCurrentProcess(), &copy, 0,
                         FALSE, DUPLICATE_SAME_ACCESS))
        return false;
    if (!diskFileSize(copy, size)) {
        CloseHandle(copy);
        return false;
    }
    file = reinterpret_cast<intptr_t>(copy);
    return true;
}

bool openViewFile(const char *path, ViewFile &file, uint64_t &size) noexcept {
    const HANDLE handle =
        CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    if (!diskFileSize(handle, size)) {
        CloseHandle(handle);
        return false;
    }
    file = reinterpret_cast<intptr_t>(handle);
    return true;
}

// A read at an offset of its own: on a handle opened for synchronous work,
// ReadFile with an offset is one positioned read, whatever other threads do.
int64_t readViewFile(ViewFile file, uint8_t *bytes, uint32_t count, uint64_t offset) noexcept {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    if (!ReadFile(reinterpret_cast<HANDLE>(file), bytes, count, &got, &at))
        return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    return got;
}

void closeViewFile(ViewFile file) noexcept {
    CloseHandle(reinterpret_cast<HANDLE>(file));
}

// An event: a handle of its own for as long as the view is open, which no
// file can share, and on which ReadFile and WriteFile fail, should a caller
// try them past the services.
bool makeViewHandle(int32_t &handle, int &key) noexcept {
    const HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (event == nullptr) return false;
    handle = kernelHandle(event);
    if (handle < 0) return false;
    if ((handle & 3) != 0) {
        CloseHandle(event);
        return false;
    }
    key = readAheadKey(handle);
    return true;
}

void discardViewHandle(int32_t handle) noexcept {
    CloseHandle(win32Handle(handle));
}

} // namespace wpgkernel

extern "C" {

int32_t krnOpen(const char *name, int32_t flags, int32_t mode) {
    if (name == nullptr) return -1;
    if (int32_t view; wpgkernel::openIfView(name, flags, view)) return view;
    const OpenRequest request = openRequest(flags, mode);
    // Shared like a POSIX descriptor: other readers, writers and renames are
    // not locked out while the filter works. The handle is not inherited by
    // child processes.
    const HANDLE handle =
        CreateFileA(name, request.access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, request.disposition, request.attributes, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return -1;
    // The loader reads what it opens as a file of bytes that ends: a device
    // (NUL, CON, COM1), a named pipe or a console would block or never end.
    // Only a disk file opens for reading, as on POSIX, where only a regular
    // file does.
    if (!request.creates && GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    if (request.truncate && !SetEndOfFile(handle)) {
        CloseHandle(handle);
        return -1;
    }
    return kernelHandle(handle);
}

// Short reads from pipes are retried, so a count below the one asked for
// always means the end of the data; a pipe whose writer has gone is at its end.
int32_t krnRead(int32_t file, void *buffer, uint32_t count) {
    if (wpgkernel::ReadAhead *ahead = viewReadAhead(file)) return ahead->read(buffer, count);
    if (count > INT32_MAX) count = INT32_MAX;
    auto *bytes = static_cast<char *>(buffer);
    uint32_t done = 0;
    while (done < count) {
        DWORD got = 0;
        if (!ReadFile(win32Handle(file), bytes + done, count - done, &got, nullptr)) {
            const DWORD error = GetLastError();
            if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) break;
            return done > 0 ? static_cast<int32_t>(done) : -1;
        }
        if (got == 0) break;
        done += got;
    }
    return static_cast<int32_t>(done);
}

int32_t krnSeek(int32_t file, int32_t offset, int32_t origin) {
    if (wpgkernel::ReadAhead *ahead = viewReadAhead(file)) return ahead->seek(offset, origin);
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    LARGE_INTEGER position;
    const DWORD method = origin == KRN_SEEK_CUR ? FILE_CURRENT : FILE_BEGIN;
    if (!SetFilePointerEx(win32Handle(file), distance, &position, method)) return -1;
    if (position.QuadPart > INT32_MAX) return -1;
    return static_cast<int32_t>(position.QuadPart);
}

int32_t krnWrite(int32_t file, const void *buffer, uint32_t count) {
    if (count > INT32_MAX) count = INT32_MAX;
    const auto *bytes = static_cast<const char *>(buffer);
    uint32_t done = 0;
    while (done < count) {
        DWORD put = 0;
        if (!WriteFile(win32Handle(file), bytes + done, count - done, &put, nullptr) || put == 0)
            break;
        done += put;
    }
    return static_cast<int32_t>(done);
}

int32_t krnClose(int32_t file) {
    if (viewReadAhead(file) != nullptr) wpgkernel::detachReadAhead(readAheadKey(file));
    return CloseHandle(win32Handle(file)) ? 1 : -1;
}

void *krnAlloc(uint32_t size) {
    return std::malloc(size == 0 ? 1 : size);
}

int32_t krnFree(void *block) {
    std::free(block);
    return 1;
}

int32_t krnInitBitmap(BitmapDescriptor *bitmap, int32_t width, int32_t height,
                      int32_t bitsPerPixel) {
    bitmap->Width = width;
    bitmap->Height = height;
    bitmap->BitsPerPixel = bitsPerPixel;
    return 1;
}

KrnPalette krnCreatePalette(const void *entries, int32_t count) {
    return wpgkernel::createPalette(entries, count);
}
}
