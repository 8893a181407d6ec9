// What views need of the platform: files held open for a view's ranges, and
// handles for open views. POSIX and Win32 each implement these.
#pragma once

#include <cstdint>

namespace wpgkernel {

// A file a view reads from: a descriptor, or a Win32 handle's value.
using ViewFile = intptr_t;

// A duplicate of a handle from krnOpen that stays open after the caller
// closes its own, with its file's size; false unless it is a regular file.
bool duplicateViewFile(int32_t handle, ViewFile &file, uint64_t &size) noexcept;
// `path` opened for reading as krnOpen opens it, with its file's size.
bool openViewFile(const char *path, ViewFile &file, uint64_t &size) noexcept;
// Up to `count` bytes at `offset`, in one request: the count, 0 at the end of
// the file, -1 on an error.
int64_t readViewFile(ViewFile file, uint8_t *bytes, uint32_t count, uint64_t offset) noexcept;
void closeViewFile(ViewFile file) noexcept;

// A handle for one open of a view, and the key of its read-ahead buffer: a
// value that no file handle has while it is open, which krnClose closes like
// a file's, and which reads and writes nothing as a file.
bool makeViewHandle(int32_t &handle, int &readAheadKey) noexcept;
void discardViewHandle(int32_t handle) noexcept;

} // namespace wpgkernel
