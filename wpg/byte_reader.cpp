/*
 * Serves reads at absolute offsets from memory or from a regular file, each refusing a range that
 * does not fit its size before it copies anything.
 */
#include "byte_reader.hpp"

#include "wpg_host.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wpghost {

bool MemoryReader::read(uint64_t offset, std::span<uint8_t> out) {
    // Subtracting after the first test avoids a sum that could wrap: with 10 bytes, offset 8 and 3
    // wanted, 3 > 2 refuses.
    if (offset > bytes_.size() || out.size() > bytes_.size() - offset) return false;
    if (!out.empty()) std::memcpy(out.data(), bytes_.data() + offset, out.size());
    return true;
}

FileReader::FileReader(const std::string &path) {
    descriptor_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor_ < 0) throw Error(path + ": " + std::strerror(errno));
    struct stat status {};
    // A constructor that throws never runs the destructor, so the descriptor is closed by hand
    // here.
    if (::fstat(descriptor_, &status) != 0 || !S_ISREG(status.st_mode)) {
        const int error = S_ISDIR(status.st_mode) ? EISDIR : errno;
        ::close(descriptor_);
        descriptor_ = -1;
        throw Error(path + ": " + (error == 0 ? "not a regular file" : std::strerror(error)));
    }
    size_ = static_cast<uint64_t>(status.st_size);
}

FileReader::~FileReader() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

bool FileReader::read(uint64_t offset, std::span<uint8_t> out) {
    if (offset > size_ || out.size() > size_ - offset) return false;
    size_t done = 0;
    while (done < out.size()) {
        const ssize_t got = ::pread(descriptor_, out.data() + done, out.size() - done,
                                    static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        // Zero means the file has shrunk since size_ was taken; `out` may then be partly filled.
        if (got <= 0) return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

} // namespace wpghost
