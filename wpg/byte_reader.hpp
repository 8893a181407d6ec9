// Bytes of a file or of memory, read at absolute offsets. The document index
// reads through this interface alone, so that the same parser runs on a file
// in the tool and on a buffer in the fuzzer and the memory API.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace wpghost {

class ByteReader {
public:
    virtual ~ByteReader() = default;
    virtual uint64_t size() const = 0;
    // Fills `out` with the bytes at `offset`: false when they are not all
    // there (past the end, or the read failed).
    virtual bool read(uint64_t offset, std::span<uint8_t> out) = 0;
};

class MemoryReader final : public ByteReader {
public:
    explicit MemoryReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    uint64_t size() const override { return bytes_.size(); }
    bool read(uint64_t offset, std::span<uint8_t> out) override;

private:
    std::span<const uint8_t> bytes_;
};

// A file opened for reading; the constructor throws a wpghost::Error naming
// the file when it cannot be opened.
class FileReader final : public ByteReader {
public:
    explicit FileReader(const std::string &path);
    ~FileReader() override;
    FileReader(const FileReader &) = delete;
    FileReader &operator=(const FileReader &) = delete;

    uint64_t size() const override { return size_; }
    bool read(uint64_t offset, std::span<uint8_t> out) override;

private:
    int descriptor_ = -1;
    uint64_t size_ = 0;
};

} // namespace wpghost
