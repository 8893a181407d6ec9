// The benchmark cases as plain functions, shared by the timed runs and by the
// untimed check that runs each case once: a host that loads a file and looks
// at the rows it is handed, a host that saves an image, and the codec's row
// decoder and encoder driven directly on buffers.
#pragma once

#include "images.hpp"
#include "reference_file.hpp"
#include "shaped_codes.hpp"
#include "shared_filter.hpp"

#include <string>
#include <vector>

namespace bench {

inline constexpr uint32_t kWidth = 4000;
inline constexpr uint32_t kHeight = 3000;

struct ImageCase {
    const char *name; // "d8-photo-like"
    Content content;
    uint32_t depth;
    // Rows made as codes of a real file's mix (shaped_codes.hpp) instead of
    // an image coded by the reference coder.
    bool shaped = false;
    Shape shape = Shape::DitheredPhoto8;
};

const std::vector<ImageCase> &imageCases();

// An image with the file a save of it must give, and the file a load reads:
// the same one, or for a shaped case the file of its shaped codes.
struct Sample {
    std::string name;
    Image image;
    ReferenceFile file;
    ReferenceFile shapedFile; // empty unless shaped
    bool shaped = false;
    size_t loadCodes = 0;   // the codes of the file a load reads
    size_t saveCodes = 0;   // the codes a save writes
    std::string memoryName; // its name in the fake kernel

    const ReferenceFile &loadFile() const { return shaped ? shapedFile : file; }
};

// Built on first use and kept for the run.
const Sample &sample(const ImageCase &kind, uint32_t height = kHeight);

// What the host does with each row or file it gets: compare it with the
// source (before timing), or only count it (while timing).
enum class Check { Compare, Count };

// Each returns an empty string on success, otherwise what went wrong.
std::string loadFromMemory(const Sample &sample, uint32_t readBufferSize, Check check);
std::string loadFromFile(const SharedFilter &filter, const Sample &sample, const std::string &path,
                         uint32_t readBufferSize, Check check);
// The same file through a view of the kernel layer, as a picture of a
// document is loaded: its 16-byte header from memory, the rest a range of
// the file by its path; the view is registered and released by each call.
std::string loadFromView(const SharedFilter &filter, const Sample &sample, const std::string &path,
                         uint32_t readBufferSize, Check check);
std::string saveToMemory(const Sample &sample, Check check);
std::string decodeRowsOnly(const Sample &sample, Check check);
std::string encodeRowsOnly(const Sample &sample, Check check);

// Whether the codec's row decoder can be driven on its own.
bool rowDecoderAvailable();

// Saves a depth-8 image of the given height through the shared filter to a
// real file, with rows made as they are asked for, so that nothing in the
// process grows with the height but what the saver itself holds.
std::string saveStreamed(const SharedFilter &filter, const std::string &path, uint32_t height);

// A private directory for the real files of a run, made on first use and
// removed with its files when the program ends.
const std::string &scratchDirectory();

// Writes a file where a real-file case can read it.
std::string writeBytes(const std::vector<uint8_t> &bytes, const std::string &path);
inline std::string writeFile(const Sample &sample, const std::string &path) {
    return writeBytes(sample.loadFile().bytes, path);
}

} // namespace bench
