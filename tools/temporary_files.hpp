// The temporary files of a run, and the interrupt handling that removes them:
// SIGINT, SIGTERM or SIGHUP end the run with 128 + the signal's number and
// leave no temporary file behind.
//
// The signals are blocked in every thread and taken by one thread of their
// own (sigwait), so the cleanup is ordinary code rather than a signal
// handler, and a lock orders it against the threads that make, rename and
// remove temporary files: an interrupt sees each file either registered or
// not yet made or already in place, never half done.
#pragma once

#include <functional>
#include <string>

namespace wpgtool {

// Call first in main, before any other thread starts (threads inherit the
// blocked signals). Also ignores SIGPIPE, so that writing to a closed pipe
// is an error of that output rather than the end of the run.
void handleInterrupts();

// Makes a file from `pattern` (ending in XXXXXX, which mkstemp replaces) and
// registers its name. Returns the open descriptor, or -1 with errno set.
int createTemporaryFile(std::string &pattern);

// Runs `putInPlace` (which renames the registered file away) and forgets the
// name when it returns true; no interrupt comes between the two. Returns what
// `putInPlace` returned, with its errno.
bool moveTemporaryFile(const std::string &name, const std::function<bool()> &putInPlace);

// Removes a registered file and forgets it.
void removeTemporaryFile(const std::string &name);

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
