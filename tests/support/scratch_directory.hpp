// A directory of its own for each test, removed with everything in it.
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

// Creates a uniquely named directory under the system's temporary path and owns it until
// destruction, when the whole tree is deleted. The helpers resolve names inside it and move whole
// files as bytes.
class ScratchDirectory {
public:
    ScratchDirectory() {
#if defined(_WIN32)
        // No mkdtemp: a random name, taken only if this call creates it.
        std::random_device random;
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            const auto candidate =
                std::filesystem::temp_directory_path() / ("wpg-test-" + std::to_string(random()));
            // create_directory returns false when the name already exists, which leaves path_
            // empty and leads to another attempt.
            if (std::filesystem::create_directory(candidate)) path_ = candidate;
        }
        if (path_.empty()) throw std::runtime_error("cannot make a scratch directory");
#else
        std::string pattern = (std::filesystem::temp_directory_path() / "wpg-test-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so pattern holds the real name
        // afterwards.
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
#endif
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        // The error_code overload reports failure without a filesystem exception, which must not
        // leave a destructor.
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy would delete the directory while the other object still used it.
    ScratchDirectory(const ScratchDirectory &) = delete;
    ScratchDirectory &operator=(const ScratchDirectory &) = delete;

    std::string file(const std::string &name) const {
        return (path_ / name).string();
    }
    const std::filesystem::path &path() const {
        return path_;
    }

    void write(const std::string &name, const std::vector<uint8_t> &bytes) const {
        std::ofstream out(file(name), std::ios::binary);
        out.write(reinterpret_cast<const char *>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    std::vector<uint8_t> read(const std::string &name) const {
        // A file that cannot be opened reads as an empty vector, the same as an empty file.
        std::ifstream in(file(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    std::filesystem::path path_;
};
