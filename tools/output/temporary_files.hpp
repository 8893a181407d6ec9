// The temporary files of a run, and a registry of their names, so that a
// terminating signal (see signals.hpp) leaves none behind.
//
// Where the file system allows it a temporary file has no name at all while
// it is written (O_TMPFILE): nothing is left behind whatever ends the run,
// and nobody who may write to its directory can swap it for something else.
// Elsewhere it has a hidden name, registered. A lock orders the cleanup
// against the threads that make, rename and remove temporary files: a
// signal sees each name either registered or not yet made or already in
// place, never half done.
#pragma once

#include <functional>
#include <string>

namespace wpgtool {

// A file with no name in `directory`, open for reading and writing with mode
// 0600; -1 with errno set (EOPNOTSUPP, EISDIR or EINVAL where the file
// system or kernel cannot make one).
int createUnnamedFile(const std::string &directory);

// Makes a file from `pattern` (ending in XXXXXX, which mkstemp replaces) and
// registers its name. Returns the open descriptor, or -1 with errno set.
int createTemporaryFile(std::string &pattern);

// Gives the file open on `descriptor` a name from `pattern` (ending in
// XXXXXX, replaced by random letters until the name is new) and registers
// it. Returns false with errno set.
bool nameTemporaryFile(int descriptor, std::string &pattern);

// Runs `putInPlace` (which renames the registered file away) and forgets the
// name when it returns true; no signal comes between the two. Returns what
// `putInPlace` returned, with its errno.
bool moveTemporaryFile(const std::string &name, const std::function<bool()> &putInPlace);

// Removes a registered file and forgets it.
void removeTemporaryFile(const std::string &name);

// Removes every registered file and ends the process with `status`. Keeps
// the registry locked: no other thread may make a file that nobody would
// remove.
[[noreturn]] void removeTemporaryFilesAndExit(int status);

// A file with no name at all, in the temporary directory ($TMPDIR or /tmp):
// nothing is left behind whatever ends the run. Throws on failure, naming
// the directory.
int createAnonymousFile();

// The temporary directory as messages name it: "/tmp", or "DIR (TMPDIR)"
// when the environment chose it.
std::string temporaryDirectoryText();

// The name under which a file open on `descriptor` can be opened again by
// code that takes names (the filter, libpng): it reaches that very file,
// whatever happens meanwhile to the names in its directory.
std::string descriptorPath(int descriptor);

} // namespace wpgtool
