// Standard input as a file. The filter and libpng read by name, and the
// filter seeks, so "-" is first copied into an unnamed temporary file, which
// nothing can leave behind. Standard input that does not start as a WPG or
// PNG file is refused by its first bytes, before anything is copied.
#pragma once

#include <string>
#include <vector>

namespace wpgtool {

class StandardInput {
public:
    // Copies standard input when `names` holds "-"; a UsageError when it
    // holds it more than once (standard input can be read only once).
    explicit StandardInput(const std::vector<std::string> &names);
    ~StandardInput();
    StandardInput(const StandardInput &) = delete;
    StandardInput &operator=(const StandardInput &) = delete;

    // The name to read `name` under: the copy for "-", `name` otherwise
    // (and "-" itself when standard input was refused).
    std::string pathOf(const std::string &name) const;
    // Throws, for "-", why standard input was refused: that file's failure,
    // before anything reads it.
    void check(const std::string &name) const;

private:
    int copy_ = -1;
    std::string refusal_; // why standard input was not copied, if it was not
};

} // namespace wpgtool
