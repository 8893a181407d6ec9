// Reading PNG files with libpng, one row at a time, so that the image is
// never held whole (except an interlaced PNG, whose rows libpng hands out
// only after its last pass: held once, within the memory budget). Writing
// them is png_writer.hpp's.
#pragma once

#include "wpg_host.hpp"

#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace wpgtool {

// What a PNG's header says, as encoding sees it.
struct PngHeader {
    int32_t width = 0;
    int32_t height = 0;
    bool indexed = false; // a palette PNG: its indices are read too
    std::vector<wpghost::Color> palette;
    uint32_t xResolution = 96; // dots per inch; 96 when the PNG gives none
    uint32_t yResolution = 96;
    bool interlaced = false;
    bool alphaReduced = false;      // composited onto white
    bool sixteenBitReduced = false; // channels scaled to 8 bits
};

// Reads a PNG's rows in order, top first, as 8-bit RGB.
class PngReader {
public:
    // Opens `path` and reads its header; a file that is not a PNG or a
    // damaged header is refused here, before any row is decoded. The rows'
    // buffer is made at the first row, on the job's memory share.
    explicit PngReader(const std::string &path);
    ~PngReader();
    PngReader(const PngReader &) = delete;
    PngReader &operator=(const PngReader &) = delete;

    const PngHeader &header() const { return header_; }
    // The next row: 3 bytes a pixel into `rgb`, and for a palette PNG one
    // index a pixel into `indices` (else it may be null).
    void readRow(uint8_t *rgb, uint8_t *indices);
    // Back to the first row, for a second reading: an interlaced image held
    // whole is read again from memory, anything else from the file.
    void restart();

    // What reading takes that grows with the image: the rows' buffer (an
    // interlaced image whole), and libpng's own.
    uint64_t workingMemory() const;

private:
    void open();
    uint64_t bufferBytes() const;

    struct State;
    std::string path_;
    std::unique_ptr<State> state_;
    PngHeader header_;
};

// A write into the PNG's file failed, for the system's reason `error` (an
// errno value): the caller names the file the user sees.
class PngWriteError : public std::runtime_error {
public:
    explicit PngWriteError(int error) : std::runtime_error(std::strerror(error)), error_(error) {}
    int error() const { return error_; }

private:
    int error_;
};

// WPG resolutions are dots per inch; PNG's physical pixel size is pixels per
// metre. Rounded to nearest, each way, so that a value survives a round trip.
uint32_t pixelsPerMetre(uint32_t dotsPerInch);
uint32_t dotsPerInch(uint32_t pixelsPerMetre);

} // namespace wpgtool
