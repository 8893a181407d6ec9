#include "failure_reason.hpp"

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace wpgtool {

namespace {

constexpr std::array<uint8_t, 4> kMagic = {0xFF, 'W', 'P', 'C'};
constexpr size_t kHeaderBytes = 16;
constexpr size_t kMajorVersionAt = 10;
constexpr int kEndRecord = 0x10;
constexpr int kBitmapRecord = 0x0B, kSecondFormBitmapRecord = 0x14;

constexpr const char *kDamaged = "damaged or truncated";

struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};

bool supportedDepth(int32_t bitsPerPixel) {
    return bitsPerPixel == 1 || bitsPerPixel == 4 || bitsPerPixel == 8;
}

// Reads a little-endian word; false at the end of the file.
bool readWord(std::FILE *file, uint32_t &word) {
    const int low = std::fgetc(file), high = std::fgetc(file);
    if (low == EOF || high == EOF) return false;
    word = static_cast<uint32_t>(low) | static_cast<uint32_t>(high) << 8;
    return true;
}

// Walks the records after the header as the filter's scan does, for a file
// the scan refused: an end record before any bitmap means a file of vector
// graphics only; anything else that stops the walk is damage.
std::string recordsReason(std::FILE *file) {
    if (std::fseek(file, static_cast<long>(kHeaderBytes), SEEK_SET) != 0) return kDamaged;
    for (;;) {
        const int type = std::fgetc(file);
        if (type == EOF) return kDamaged;
        if (type == kEndRecord) return "no bitmap in this file (vector graphics only)";
        // The scan stops at a bitmap record; refused there, its fields end early.
        if (type == kBitmapRecord || type == kSecondFormBitmapRecord) return kDamaged;
        const int first = std::fgetc(file);
        if (first == EOF) return kDamaged;
        uint64_t length = static_cast<uint64_t>(first);
        if (first == 0xFF) {
            uint32_t word = 0, low = 0;
            if (!readWord(file, word)) return kDamaged;
            length = word;
            if ((word & 0x8000u) != 0) {
                if (!readWord(file, low)) return kDamaged;
                length = uint64_t{word & 0x7FFFu} << 16 | low;
            }
        }
        if (std::fseek(file, static_cast<long>(length), SEEK_CUR) != 0) return kDamaged;
    }
}

} // namespace

std::string wpgFailureReason(const std::string &path, const wpghost::FileInfo *described) {
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return kDamaged;
    std::array<uint8_t, kHeaderBytes> header{};
    const size_t got = std::fread(header.data(), 1, header.size(), file.get());
    if (got == 0) return "empty file";
    for (size_t i = 0; i < kMagic.size() && i < got; ++i)
        if (header[i] != kMagic[i]) return "not a WPG file";
    if (got < kHeaderBytes) return kDamaged;
    if (header[kMajorVersionAt] != 1)
        return "WPG version " + std::to_string(header[kMajorVersionAt]) + " file: not supported";
    if (described == nullptr) return recordsReason(file.get());
    if (!supportedDepth(described->bitsPerPixel))
        return "bitmap of " + std::to_string(described->bitsPerPixel) +
               " bits per pixel: only 1, 4 and 8 are supported";
    return kDamaged;
}

wpghost::FileInfo describeLoadable(const wpghost::Filter &filter, const std::string &path) {
    wpghost::FileInfo info;
    try {
        info = filter.describe(path);
    } catch (const wpghost::StatusError &error) {
        // A file that cannot be opened already has its own reason.
        if (error.status() == STATUS_OPEN_FAILED) throw;
        throw std::runtime_error(wpgFailureReason(path, nullptr));
    }
    if (!supportedDepth(info.bitsPerPixel)) throw std::runtime_error(wpgFailureReason(path, &info));
    return info;
}

void rethrowLoadFailure(const std::string &path, const wpghost::FileInfo &described) {
    try {
        throw;
    } catch (const wpghost::StatusError &error) {
        if (error.status() == STATUS_DECODE_FAILED || error.status() == STATUS_BAD_FORMAT)
            throw std::runtime_error(wpgFailureReason(path, &described));
        throw;
    }
}

} // namespace wpgtool
