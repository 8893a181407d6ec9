// The host API: what a C++ program uses to describe, load and save WPG files
// through the filter library, instead of filling the filter's records itself.
//
//   wpghost::Filter filter = wpghost::Filter::open();   // the installed filter
//   wpghost::FileInfo info = filter.describe("in.wpg");
//   wpghost::Image image = filter.load("in.wpg");
//   filter.save(image, "out.wpg", 4);
//
// A WPG file may hold several bitmaps: listPictures() names them all, and
// load(file, n) loads the n-th (load(file) is the first).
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
#include "wpg_row_length.h"
#include "wpg_views.h"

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
// levels (0 black, the highest value white). Depth 24, which only WPG
// version 2 bitmaps load as, is red, green and blue bytes, without a palette.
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

// One bitmap record of a WPG file, as the host's walk of the records finds
// it: what the filter's header scan would find had the file begun with it.
struct Picture {
    int index = 0;          // 1 for the first bitmap record of the file
    uint8_t recordType = 0; // REC_BITMAP, or REC_BITMAP2 (the second form)
    uint32_t offset = 0;    // of the record's type byte
    uint32_t end = 0;       // where the next record begins, by this one's length
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 0; // as stored: the loader takes 1, 4 and 8
    uint32_t xResolution = 0;
    uint32_t yResolution = 0;
    // The colours in effect: the colormap records before it applied in file
    // order, as the filter's scan gathers them from the picture's view; as
    // many entries as they cover, those that no record gives black. (A
    // depth-1 bitmap loads black and white, ordered by entry 0.)
    std::vector<Color> colormap;
    // The colours were gathered from the picture's own view: a colormap
    // record before it is shorter than its entries and took the rest from a
    // bitmap record that the view leaves out. Such a picture loads through
    // that view (pictureSpans), which alone gives those bytes.
    bool coloursFromView = false;
    // A bitmap of a WPG version 2 file (version 2): the host's own reader
    // loads it, not the filter. recordType is then its bitmap data record
    // (0x0E) and offset that record's; compression is "uncompressed" or
    // "run-length", and refusal says why it does not load, when it does not.
    int version = 1;
    std::string compression;
    std::string refusal;

    bool loadable() const noexcept {
        if (version == 2) return refusal.empty();
        return wpgIsSupportedDepth(static_cast<uint32_t>(bitsPerPixel)) != 0;
    }
};

// What a file is, as far as loading its pictures goes.
enum class FileKind {
    Pictures,           // at least one bitmap of a depth the filter loads
    Empty,              // no bytes at all
    NotWpg,             // not the 0xFF "WPC" mark of a WordPerfect file
    NotAGraphic,        // a WordPerfect file of another type (fileType), not WPG 1
    UnsupportedVersion, // a WPG file of another major version (3, say)
    VectorOnly,         // an end record before any bitmap record; a WPG2 drawing
    UnsupportedDepth,   // bitmaps, none of 1, 4 or 8 bits per pixel
    Damaged             // the header or the records end or break before a bitmap
};

struct FileContents {
    FileKind kind = FileKind::Damaged;
    uint8_t fileType = 0;          // header byte 9: 0x16 for a graphic
    uint8_t majorVersion = 0;      // header byte 10
    std::vector<Picture> pictures; // in file order
    // One line for a person when kind is not Pictures ("no bitmap in this
    // file (vector graphics only)", "WPG2 drawing: not supported").
    std::string reason;
    // Why the walk stopped before an end record, when it did ("damaged or
    // truncated: the record at offset 3100 runs past the end of the file"):
    // a file whose pictures before the damage still load. Empty otherwise.
    std::string damage;
};

// Walks the records of `file` (the header checked as the filter checks it)
// and lists its bitmaps. Throws StatusError(STATUS_OPEN_FAILED) when the file
// does not open; everything else about the file is in the result.
WPG_HOST_API FileContents listPictures(const std::string &file);

class View;
// The same for the bytes of a view.
WPG_HOST_API FileContents listPictures(const View &view);

// A view registered with the kernel layer (wpg_views.h), unregistered when
// the object goes: a file of ranges of files and memory that the filter
// opens by name(). The memory of memory ranges must outlive the object.
class WPG_HOST_API View {
public:
    // Throws Error when the kernel refuses a range (see krnRegisterView).
    explicit View(const std::vector<KrnViewRange> &ranges);
    // The same with bytes the view keeps itself for as long as it lives:
    // memory ranges whose Memory is null are taken from `owned`, their
    // Offset counted from its start.
    View(std::vector<KrnViewRange> ranges, std::vector<uint8_t> owned);
    View(View &&other) noexcept;
    View &operator=(View &&other) noexcept;
    View(const View &) = delete;
    View &operator=(const View &) = delete;
    ~View();

    // What krnOpen and the filter's requests take, unchanged.
    const char *name() const noexcept { return name_; }

private:
    const char *release() noexcept; // the name, no longer unregistered here
    const char *name_ = nullptr;
    std::unique_ptr<std::vector<uint8_t>> owned_;
};

// The byte spans of a file that picture `index` (1-based) of `contents`
// loads from: the header and every record except the bitmaps before it,
// to the end at `fileSize`. Adjacent spans are joined and none is empty.
struct ByteSpan {
    uint64_t offset = 0;
    uint64_t size = 0;
};
WPG_HOST_API std::vector<ByteSpan> pictureSpans(const FileContents &contents, int index,
                                                uint64_t fileSize);

// What the information query would say of a WPG version 2 bitmap of a
// listing (the filter reads version 1 only): its fields, with the rows
// rounded up to 4 bytes in imageBytes as the filter counts them.
WPG_HOST_API FileInfo describeWpg2Picture(const Picture &picture);

// Picture 1 of the view of `ranges` (one in which the picture is the first
// bitmap, as pictureSpans and documentPictureSpans give it) as a WPG file of
// its own: the ranges up to where the picture's load stops reading (its coded
// rows may run past its record into the records after it, and a colormap
// record's entries past its length), on to the next record's start where the
// records lead there, then an end record. The file loads exactly as the
// picture does in place. Throws Error with the reason when the picture does
// not load, so that no file of it would either.
WPG_HOST_API std::vector<KrnViewRange> extractedPictureRanges(
    const std::vector<KrnViewRange> &ranges);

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
    // Picture `picture` of the file's bitmaps (1-based, as listPictures
    // numbers them), with the colours and pixels a view of the file without
    // the bitmaps before it gives the filter. Picture 1 loads exactly as
    // load(file) does.
    Image load(const std::string &file, int picture, const LoadOptions &options = {}) const;
    void load(const std::string &file, int picture, RowSink &sink,
              const LoadOptions &options = {}) const;
    // The same from a listing of the file made before (listPictures), which
    // the file must still match: the file is not walked again, and the view
    // is the header, one colormap record made of the picture's colours and
    // the file from the picture's record on, so each picture costs what it
    // weighs, the last of a file as the first. Picture 1 loads as load(file).
    Image load(const std::string &file, const FileContents &contents, int picture,
               const LoadOptions &options = {}) const;
    void load(const std::string &file, const FileContents &contents, int picture, RowSink &sink,
              const LoadOptions &options = {}) const;
    // The first bitmap of a view's bytes.
    FileInfo describe(const View &view) const;
    Image load(const View &view, const LoadOptions &options = {}) const;
    void load(const View &view, RowSink &sink, const LoadOptions &options = {}) const;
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
    FileInfo describeHandle(int32_t handle) const;
    void loadNamed(const char *name, RowSink &sink, const LoadOptions &options) const;
    void loadListed(int32_t handle, const FileContents &contents, int picture, RowSink &sink,
                    const LoadOptions &options) const;
    explicit Filter(std::unique_ptr<Library> library);
    std::unique_ptr<Library> library_;
};

} // namespace wpghost
