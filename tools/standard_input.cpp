#include "standard_input.hpp"

#include "arguments.hpp"
#include "temporary_files.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <unistd.h>

namespace wpgtool {

namespace {

std::runtime_error failure(const char *what) {
    return std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

void copyAll(int from, int to) {
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw failure("cannot read standard input");
        if (got == 0) return;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(to, buffer + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) {
                if (put == 0) errno = EIO;
                throw std::runtime_error("cannot copy standard input to a temporary file in " +
                                         temporaryDirectoryText() + ": " + std::strerror(errno));
            }
            done += put;
        }
    }
}

} // namespace

StandardInput::StandardInput(const std::vector<std::string> &names) {
    const auto dashes = std::count(names.begin(), names.end(), "-");
    if (dashes == 0) return;
    if (dashes > 1) throw UsageError("standard input (-) can be read only once");
    copy_ = createAnonymousFile();
    try {
        copyAll(STDIN_FILENO, copy_);
    } catch (...) {
        ::close(copy_);
        throw;
    }
}

StandardInput::~StandardInput() {
    if (copy_ >= 0) ::close(copy_);
}

std::string StandardInput::pathOf(const std::string &name) const {
    return name == "-" && copy_ >= 0 ? descriptorPath(copy_) : name;
}

} // namespace wpgtool
