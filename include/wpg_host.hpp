// The host API: what a C++ program uses to describe, load and save WPG files
// through the filter library, instead of filling the filter's records itself.
//
//   wpghost::Filter filter = wpghost::Filter::open();   // the installed filter
//   wpghost::FileInfo info = filter.describe("in.wpg");
//   wpghost::Image image = filter.load("in.wpg");
//   filter.save(image, "out.wpg", 4);
//
// Large images need not be held whole: load() can hand each row to a RowSink
// as the filter decodes it, and save() can ask a RowSource for each row as the
// filter codes it, so that memory stays that of one row whatever the size.
//
// Every failure is thrown as a wpghost::Error whose what() is a message for a
// person. A Filter may be used from several threads at once: the filter keeps
// no state between calls, and each call has its own records.
#pragma once

#include "wpg_filter.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#define WPG_HOST_API __attribute__((visibility("default")))

namespace wpghost {

// A message for a person for every status code the filter returns, e.g. for
// STATUS_BAD_FORMAT "not a WPG version 1 raster file, or its bitmap is not of
// 1, 4 or 8 bits per pixel". Values outside the table get a generic message.
WPG_HOST_API std::string statusMessage(int32_t status);

class WPG_HOST_API Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A status code from the filter that ended a call.
class WPG_HOST_API StatusError : public Error {
public:
    explicit StatusError(int32_t status);
    StatusError(int32_t status, const std::string &message);
    int32_t status() const noexcept { return status_; }

private:
    int32_t status_;
};

// The header builds as C++17 too, for hosts that are not on C++20 yet.
struct Color {
    uint8_t red = 0, green = 0, blue = 0;
    friend bool operator==(const Color &a, const Color &b) {
        return a.red == b.red && a.green == b.green && a.blue == b.blue;
    }
    friend bool operator!=(const Color &a, const Color &b) { return !(a == b); }
};

// What the information query reports about a file's first bitmap.
struct FileInfo {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 0; // as stored: may be a depth the loader refuses
    uint32_t imageBytes = 0;  // uncompressed, rows rounded up to 4 bytes
    std::string compression;
    uint32_t xResolution = 0; // dots per inch
    uint32_t yResolution = 0;
};

// Everything about a bitmap but its pixels: size, depth (1, 4 or 8), palette
// and resolution. An empty palette at depth 4 or 8 means the pixels are grey
// levels (0 black, the highest value white).
struct WPG_HOST_API ImageHeader {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 8;
    std::vector<Color> palette;
    uint32_t xResolution = 96; // dots per inch
    uint32_t yResolution = 96;

    // Bytes of one packed row (see packedRowBytes).
    size_t rowBytes() const noexcept;
    // The colour of a pixel value: its palette entry, a grey level when
    // there is no palette, black for an index past the palette.
    Color colorOf(unsigned value) const noexcept;
};

// A bitmap held whole: rows top first, each row packed as in the file (the
// leftmost pixel in the highest bits of a byte), no fill between rows.
struct WPG_HOST_API Image : ImageHeader {
    std::vector<uint8_t> pixels; // height rows of rowBytes() each

    Image() = default;
    // A zeroed bitmap of the given size and depth (1, 4 or 8).
    Image(int32_t width, int32_t height, int32_t bitsPerPixel);

    uint8_t *row(int32_t y) noexcept { return pixels.data() + static_cast<size_t>(y) * rowBytes(); }
    const uint8_t *row(int32_t y) const noexcept {
        return pixels.data() + static_cast<size_t>(y) * rowBytes();
    }
    unsigned pixel(int32_t x, int32_t y) const noexcept;
    void setPixel(int32_t x, int32_t y, unsigned value) noexcept;
};

// Receives a load row by row: begin() once with the header, before any row
// (also for a bitmap of no rows), then row() for every row in order, top row
// first. An exception thrown from either ends the load and comes out of
// Filter::load.
class WPG_HOST_API RowSink {
public:
    virtual ~RowSink() = default;
    virtual void begin(const ImageHeader &header) = 0;
    // `pixels` holds header.rowBytes() bytes, valid during the call only.
    virtual void row(int32_t index, const uint8_t *pixels) = 0;
};

// Gives a save its rows: row() is asked for every row in order, top row
// first, and fills header.rowBytes() bytes of the header's depth. An
// exception thrown from it ends the save and comes out of Filter::save; the
// file is then incomplete and the caller removes it.
class WPG_HOST_API RowSource {
public:
    virtual ~RowSource() = default;
    virtual void row(int32_t index, uint8_t *pixels) = 0;
};

// Pixel values of a row of depth 1, 4 or 8 (leftmost pixel in the highest
// bits), for code that converts rows itself.
WPG_HOST_API unsigned packedPixel(const uint8_t *row, int32_t x, int32_t bitsPerPixel) noexcept;
WPG_HOST_API void setPackedPixel(uint8_t *row, int32_t x, int32_t bitsPerPixel,
                                 unsigned value) noexcept;
// Bytes of a packed row of `width` pixels.
WPG_HOST_API size_t packedRowBytes(int32_t width, int32_t bitsPerPixel) noexcept;

struct LoadOptions {
    // A file of a few bytes can ask for 65535 x 65535 pixels by repeating
    // rows; loads into an Image whose bitmap would need more than this are
    // refused. A load into a RowSink holds one row and ignores it.
    size_t maxPixelBytes = size_t{1} << 30;
    uint32_t readBufferSize = 65536;
};

// The filter library, loaded with dlopen and told so through DllMain.
class WPG_HOST_API Filter {
public:
    // The filter installed beside the kernel library (the same lib
    // directory), or beside the program in ../lib.
    static Filter open();
    // The filter library at `path`.
    static Filter open(const std::string &path);
    // Where open() looks first: the filter beside the kernel library.
    static std::string defaultPath();

    Filter(Filter &&) noexcept;
    Filter &operator=(Filter &&) noexcept;
    ~Filter(); // DllMain's unload notification, then dlclose

    const std::string &path() const noexcept;

    FileInfo describe(const std::string &file) const;
    Image load(const std::string &file, const LoadOptions &options = {}) const;
    // Hands the rows to `sink` as the filter decodes them.
    void load(const std::string &file, RowSink &sink, const LoadOptions &options = {}) const;
    // Writes `image` as a WPG file of `bitsPerPixel` (1, 4 or 8). A change of
    // depth keeps every pixel's colour: it needs the pixel values to fit the
    // new depth, which is checked before the file is created. Depth 1 files
    // hold black and white only: each palette entry becomes the nearer of
    // the two.
    void save(const Image &image, const std::string &file, int32_t bitsPerPixel) const;
    // The same for an image whose rows `source` gives at the header's depth,
    // one at a time; a pixel value that does not fit `bitsPerPixel` is found
    // only at its row, and ends the save with an Error.
    void save(const ImageHeader &header, RowSource &source, const std::string &file,
              int32_t bitsPerPixel) const;

    struct Library; // the loaded library; opaque to hosts

private:
    friend struct FilterAccess; // the kernel library's other hosts (the memory API)
    explicit Filter(std::unique_ptr<Library> library);
    std::unique_ptr<Library> library_;
};

} // namespace wpghost
