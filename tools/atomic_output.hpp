// An output file that appears only once it is complete: the work goes into a
// temporary file beside it, which replaces the output by a rename on
// success and is removed otherwise. A failed conversion never leaves part of
// a file, and never touches an existing output.
#pragma once

#include <string>

namespace wpgtool {

class AtomicOutput {
public:
    // Refuses an existing output unless `replace`; creates the temporary file.
    AtomicOutput(std::string path, bool replace);
    ~AtomicOutput(); // removes the temporary file unless committed
    AtomicOutput(const AtomicOutput &) = delete;
    AtomicOutput &operator=(const AtomicOutput &) = delete;

    const std::string &temporaryPath() const { return temporary_; }
    // Puts the finished file in place. Without `replace`, an output that
    // appeared in the meantime is still not replaced.
    void commit();

private:
    std::string path_;
    std::string temporary_;
    bool replace_;
    bool committed_ = false;
};

} // namespace wpgtool
