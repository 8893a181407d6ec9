// An output that appears only once it is complete. The work goes into a
// temporary file: for a file, one in its folder that gets the output's name
// on success; for a device, a FIFO, a socket or standard output, an unnamed
// one copied into it on success. A failed conversion never leaves part of a
// file and never touches an existing output.
//
// Where the file system allows it, the temporary file has no name while it
// is written (O_TMPFILE) and is given the output's name from its descriptor
// in one step (linkat, which refuses a name that exists), or, to replace a
// file, under a hidden name renamed over it at once. Elsewhere it has a
// hidden name from the start. The writers reach it through its descriptor
// (see descriptorPath), never through a name. Once named, the output's name
// is checked to lead to the very file written (its device and inode): if
// someone replaced it in between, the output is reported as not written.
#pragma once

#include "output/output_destination.hpp"

#include <string>

namespace wpgtool {

class AtomicOutput {
public:
    // Refuses an existing file unless `replace`; makes the temporary file.
    // "-" is standard output.
    AtomicOutput(std::string path, bool replace);
    ~AtomicOutput(); // removes the temporary file unless committed
    AtomicOutput(const AtomicOutput &) = delete;
    AtomicOutput &operator=(const AtomicOutput &) = delete;

    // The name to write the output under: it opens the temporary file.
    const std::string &temporaryPath() const { return writerPath_; }
    // Puts the finished output in place. Without `replace`, a file that
    // appeared in the meantime is still not replaced. A replaced file keeps
    // its permission bits, and its owner and group where this process may
    // set them.
    void commit();
    // For a write into the temporary file that failed: throws "file too
    // large" when the file reached the process's limit on file sizes
    // (ulimit -f), which a write reports only as EFBIG; returns otherwise.
    void checkFileSizeLimit() const;

    // A write into the temporary file failed for `reason`: throws the error
    // that names what the user asked for (the output file), or for a stream
    // the temporary directory the work went into.
    [[noreturn]] void failWriting(const std::string &reason) const;
    // For a writer that says only that it failed: the errno a write past the
    // temporary file's end fails with now (ENOSPC on a full disk, EFBIG at
    // the file size limit), or 0 when such a write succeeds.
    int writeErrorNow() const;

private:
    void commitFile();
    void commitStream();

    std::string path_;
    bool replace_;
    OutputDestination destination_;
    void checkInPlace(const struct stat &written) const;

    std::string temporaryName_; // files only: the hidden name, while it has one
    int temporary_ = -1;
    std::string writerPath_;
    bool committed_ = false;
};

} // namespace wpgtool
