// Writing PNG files row by row: rows in, PNG out. Each row is filtered as it
// comes and the filtered rows are compressed in fixed-size segments, on
// several threads when asked (segmented_deflate.hpp), so that memory stays
// a few segments whatever the image's size and the file's bytes are the
// same whatever the number of threads.
#pragma once

#include "png/png_chunks.hpp"
#include "png/png_compression.hpp"
#include "wpg_host.hpp"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace wpgtool {

struct PngWriteOptions {
    std::optional<int> level; // zlib's 0 to 9; none: the measured default
    unsigned threads = 1;     // threads compressing one image
};

// The threads worth giving one image of `imageBytes` filtered bytes: no
// more than its segments, and one for an image of a single segment.
unsigned usefulThreads(uint64_t imageBytes, unsigned threads);

// Writes any PNG of png_chunks.hpp's formats into an open file.
class PngStreamWriter {
public:
    // Writes the header chunks at once.
    PngStreamWriter(std::FILE *file, const PngImageFormat &format, const PngWriteOptions &options);
    ~PngStreamWriter();
    PngStreamWriter(const PngStreamWriter &) = delete;
    PngStreamWriter &operator=(const PngStreamWriter &) = delete;

    // The next row: format.rowBytes() bytes, samples packed as PNG packs
    // them (the leftmost pixel in a byte's high bits).
    void row(const uint8_t *samples);
    // After the last row: the rest of the image data and IEND.
    void finish();

    // What writing an image of `format` takes at most that grows with it.
    static uint64_t workingMemory(const PngImageFormat &format, unsigned threads);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Writes the rows of a load into an indexed PNG at the image's depth, its
// palette padded with black to every index that depth allows, a greyscale
// PNG when the image has no palette, or an RGB PNG for 24 bits a pixel; row
// by row, as the filter decodes them.
class PngWriter : public wpghost::RowSink {
public:
    explicit PngWriter(std::string path, PngWriteOptions options = {});
    ~PngWriter() override;
    PngWriter(const PngWriter &) = delete;
    PngWriter &operator=(const PngWriter &) = delete;

    void begin(const wpghost::ImageHeader &header) override; // creates the file
    void row(int32_t index, const uint8_t *pixels) override;
    // Ends the PNG and closes the file; every write failure comes out here
    // at the latest.
    void finish();
    const wpghost::ImageHeader &header() const { return header_; }

    // The PNG a load of `header` becomes.
    static PngImageFormat formatFor(const wpghost::ImageHeader &header);

private:
    std::string path_;
    PngWriteOptions options_;
    std::FILE *file_ = nullptr;
    std::unique_ptr<PngStreamWriter> stream_;
    wpghost::ImageHeader header_;
};

} // namespace wpgtool
