// What an output name stands for, found the way users of cp and editors
// expect: a file to create, a regular file to replace (through any symbolic
// links, which stay), or something to write into as it is (a character
// device, a FIFO, a socket, or standard output for "-"), which is never
// replaced. A link is followed only where Linux's protected-symlinks rule
// would let the caller follow it: not another user's link in a sticky folder
// that everyone may write to, unless that user owns the folder.
#pragma once

#include <string>
#include <sys/stat.h>

namespace wpgtool {

struct OutputDestination {
    enum class Kind { NewFile, ExistingFile, Stream };
    Kind kind = Kind::NewFile;
    // The file to create or replace: the name given, or where its symbolic
    // links lead.
    std::string file;
    struct stat existing {}; // ExistingFile: the file that is replaced
    int stream = -1;         // Stream: open for writing
    bool ownsStream = false; // Stream: closed when done (not standard output)
};

// Throws for what cannot be written (a directory, a block device, a link to
// nothing or one not to be followed, an existing file without `replace`). A FIFO is opened here,
// which waits for a reader as cp does.
OutputDestination findDestination(const std::string &name, bool replace);

} // namespace wpgtool
