#include "standard_input.hpp"

#include "arguments.hpp"
#include "layout.hpp"
#include "output/errno_failure.hpp"
#include "output/temporary_files.hpp"
#include "output/write_all.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <unistd.h>

namespace wpgtool {

namespace {

// WPG files (and WordPerfect documents, which share the magic and may hold
// pictures) start with wpg::kMagic; PNG files with their 8-byte signature.
constexpr std::array<uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Whether `got` bytes may start a WPG or PNG file. Fewer bytes than a magic
// cannot be judged here: the reader of the copy says what is wrong.
bool mayBeWpgOrPng(const uint8_t *bytes, size_t got) {
    const auto startsLike = [&](const auto &magic) {
        return std::equal(bytes, bytes + std::min(got, std::size(magic)), std::begin(magic));
    };
    return startsLike(wpg::kMagic) || startsLike(kPngSignature);
}

// Reads up to `count` bytes, fewer only at the end of the input.
size_t readSome(int from, uint8_t *bytes, size_t count) {
    size_t got = 0;
    while (got < count) {
        const ssize_t read = ::read(from, bytes + got, count - got);
        if (read < 0 && errno == EINTR) continue;
        if (read < 0) throw errnoFailure("cannot read standard input");
        if (read == 0) break;
        got += static_cast<size_t>(read);
    }
    return got;
}

void copyAll(int from, int to) {
    uint8_t buffer[65536];
    for (;;) {
        const size_t got = readSome(from, buffer, sizeof buffer);
        if (got == 0) return;
        if (!writeAll(to, buffer, got))
            throw errnoFailure("cannot copy standard input to a temporary file in " +
                               temporaryDirectoryText());
        if (got < sizeof buffer) return;
    }
}

} // namespace

StandardInput::StandardInput(const std::vector<std::string> &names) {
    const auto dashes = std::count(names.begin(), names.end(), "-");
    if (dashes == 0) return;
    if (dashes > 1) throw UsageError("standard input (-) can be read only once");
    // Judged by its first bytes before the rest is spooled: a stream that
    // is neither costs no disk and no waiting for its end.
    uint8_t first[kPngSignature.size()];
    const size_t got = readSome(STDIN_FILENO, first, sizeof first);
    if (!mayBeWpgOrPng(first, got)) {
        refusal_ = "not a WPG or PNG file";
        return;
    }
    copy_ = createAnonymousFile();
    try {
        if (!writeAll(copy_, first, got))
            throw errnoFailure("cannot copy standard input to a temporary file");
        if (got == sizeof first) copyAll(STDIN_FILENO, copy_);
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

void StandardInput::check(const std::string &name) const {
    if (name == "-" && !refusal_.empty()) throw std::runtime_error(refusal_);
}

} // namespace wpgtool
