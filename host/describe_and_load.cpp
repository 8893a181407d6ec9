// Describing and loading a file through fltInfo and fltLoad: real request
// records, and a row callback that hands each row to the host's sink.
#include "filter_library.hpp"
#include "picture_list.hpp"
#include "picture_view.hpp"
#include "wpg2_picture_list.hpp"

#include "layout.hpp"

#include "wpg_kernel_host.h"
#include "wpg_sources.hpp"

#include <algorithm>
#include <cstring>
#include <exception>
#include <sys/stat.h>

namespace wpghost {

namespace {

class HandleCloser {
public:
    explicit HandleCloser(int32_t handle) : handle_(handle) {}
    ~HandleCloser() { krnClose(handle_); }
    HandleCloser(const HandleCloser &) = delete;
    HandleCloser &operator=(const HandleCloser &) = delete;

private:
    int32_t handle_;
};

// The loader's palette becomes the descriptor's; the host releases it,
// whatever the outcome of the load.
class PaletteReleaser {
public:
    explicit PaletteReleaser(const BitmapDescriptor &bitmap) : bitmap_(bitmap) {}
    ~PaletteReleaser() { krnReleasePalette(bitmap_.Palette); }
    PaletteReleaser(const PaletteReleaser &) = delete;
    PaletteReleaser &operator=(const PaletteReleaser &) = delete;

private:
    const BitmapDescriptor &bitmap_;
};

std::vector<Color> paletteColors(KrnPalette palette, int32_t count) {
    std::vector<Color> colors;
    if (count <= 0 || palette == nullptr) return colors;
    const uint8_t *entries = krnPaletteEntries(palette);
    count = std::min(count, krnPaletteSize(palette));
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t *entry = entries + 4 * i; // blue, green, red, 0
        colors.push_back({entry[2], entry[1], entry[0]});
    }
    return colors;
}

// Between the filter's row callback and the host's sink. The descriptor
// holds the file's size, depth, palette and resolution once the first row
// comes: the sink learns them then, and the rows must follow in order.
struct LoadSession {
    RowSink &sink;
    ImageHeader header;
    bool begun = false;
    int32_t nextRow = 0;
    std::exception_ptr error;

    void begin(const BitmapDescriptor &bitmap) {
        if (bitmap.Height < 0 || bitmap.Width < 0 || packedRowBytes(1, bitmap.BitsPerPixel) == 0)
            throw Error("the filter set up a bitmap of " + std::to_string(bitmap.Width) + " x " +
                        std::to_string(bitmap.Height) + " pixels of " +
                        std::to_string(bitmap.BitsPerPixel) + " bits per pixel");
        header.width = bitmap.Width;
        header.height = bitmap.Height;
        header.bitsPerPixel = bitmap.BitsPerPixel;
        header.palette = paletteColors(bitmap.Palette, bitmap.ColorCount);
        header.xResolution = bitmap.XResolution;
        header.yResolution = bitmap.YResolution;
        begun = true;
        sink.begin(header);
    }

    int32_t deliver(const BitmapDescriptor &bitmap, const uint8_t *row, int32_t index) {
        if (!begun) begin(bitmap);
        if (index != nextRow || index >= header.height)
            throw Error("the filter delivered row " + std::to_string(index) + " of a bitmap of " +
                        std::to_string(header.height) + " rows where row " +
                        std::to_string(nextRow) + " was due");
        ++nextRow;
        sink.row(index, row);
        return STATUS_OK;
    }
};

int32_t deliverRow(uintptr_t context, BitmapDescriptor *bitmap, uint8_t *row, int32_t,
                   int32_t index, int32_t, uintptr_t) {
    auto &session = *reinterpret_cast<LoadSession *>(context);
    try {
        return session.deliver(*bitmap, row, index);
    } catch (...) {
        session.error = std::current_exception();
        return kHostStopped;
    }
}

// The sink behind load() into an Image: the bitmap is made at begin(), within
// the options' memory limit.
class ImageSink : public RowSink {
public:
    ImageSink(Image &image, const LoadOptions &options) : image_(image), options_(options) {}

    void begin(const ImageHeader &header) override {
        const size_t rowBytes = header.rowBytes();
        const auto height = static_cast<size_t>(header.height);
        if (rowBytes != 0 && height > options_.maxPixelBytes / rowBytes)
            throw Error("a bitmap of " + std::to_string(header.width) + " x " +
                        std::to_string(header.height) + " pixels is larger than this host loads");
        static_cast<ImageHeader &>(image_) = header;
        image_.pixels.assign(rowBytes * height, 0);
    }

    void row(int32_t index, const uint8_t *pixels) override {
        if (image_.rowBytes() != 0) std::memcpy(image_.row(index), pixels, image_.rowBytes());
    }

private:
    Image &image_;
    const LoadOptions &options_;
};

// The filter's answer for a file it refused is one sentence for many
// causes; the host's walk of the records tells them apart. `picture` is the
// one the request was for.
[[noreturn]] void throwPrecise(const StatusError &error, const FileContents &contents,
                               int picture) {
    const int32_t status = error.status();
    if (status != STATUS_BAD_FORMAT && status != STATUS_DECODE_FAILED) throw error;
    if (contents.kind != FileKind::Pictures) throw StatusError(status, contents.reason);
    const Picture &wanted = contents.pictures.at(static_cast<size_t>(picture - 1));
    if (!wanted.loadable()) throw StatusError(status, unsupportedDepthReason(wanted.bitsPerPixel));
    if (status == STATUS_BAD_FORMAT && !contents.damage.empty())
        throw StatusError(status, contents.damage);
    throw error;
}

FileContents walkFrom(int32_t handle) {
    krnSeek(handle, 0, KRN_SEEK_SET);
    return walkPictures(handle);
}

// A WPG version 2 file, which the filter refuses as it always has: the
// host's own reader lists and loads its pictures.
bool isWpg2(const FileContents &contents) {
    return contents.majorVersion == kWpg2MajorVersion;
}

void loadWpg2(int32_t handle, int picture, RowSink &sink, const LoadOptions &options) {
    loadWpg2Picture(readWholeFile(handle), picture, sink, options);
}

uint64_t sizeOf(int32_t handle) {
    struct stat status {};
    if (::fstat(handle, &status) != 0) throw StatusError(STATUS_OPEN_FAILED, std::strerror(errno));
    return static_cast<uint64_t>(status.st_size);
}

int32_t openView(const View &view) {
    const int32_t handle = krnOpen(view.name(), KRN_OPEN_BINARY, KRN_MODE_READABLE);
    if (handle < 0) throw StatusError(STATUS_OPEN_FAILED, "cannot open the view");
    return handle;
}

// After the filter refused what it was asked to load (its first bitmap):
// a WPG2 file is loaded by the host's own reader (`loadListed`), any other
// refusal is made precise by the walk of its records. If it can no longer be
// opened or walked (it went away after the refusal), the filter's own answer
// stands.
template <typename Open, typename LoadListed>
void afterRefusal(const StatusError &error, Open open, LoadListed loadListed) {
    int32_t handle = -1;
    try {
        handle = open();
    } catch (const Error &) {
        throw error;
    }
    HandleCloser closer(handle);
    FileContents contents;
    try {
        contents = walkFrom(handle);
    } catch (const Error &) {
        throw error;
    }
    if (isWpg2(contents)) return loadListed(handle, contents);
    throwPrecise(error, contents, 1);
}

} // namespace

FileInfo Filter::describeHandle(int32_t handle) const {
    ImageInfo info{};
    InfoRequest request{};
    request.FileHandle = handle;
    request.Info = &info;
    const int32_t status = library_->info(&request);
    if (status != STATUS_OK) {
        const StatusError error(status);
        const FileContents contents = walkFrom(handle);
        if (isWpg2(contents) && contents.kind == FileKind::Pictures &&
            contents.pictures.front().loadable())
            return describeWpg2Picture(contents.pictures.front());
        throwPrecise(error, contents, 1);
    }

    FileInfo result;
    result.width = info.Width;
    result.height = info.Height;
    result.bitsPerPixel = info.BitsPerPixel;
    result.imageBytes = info.ImageBytes;
    result.compression.assign(info.Compression, strnlen(info.Compression, sizeof info.Compression));
    result.xResolution = info.XResolution;
    result.yResolution = info.YResolution;
    return result;
}

FileInfo Filter::describe(const std::string &file) const {
    const int32_t handle = openForReading(file);
    HandleCloser closer(handle);
    return describeHandle(handle);
}

FileInfo Filter::describe(const View &view) const {
    const int32_t handle = openView(view);
    HandleCloser closer(handle);
    return describeHandle(handle);
}

void Filter::loadNamed(const char *name, RowSink &sink, const LoadOptions &options) const {
    LoadSession session{sink, {}, false, 0, nullptr};
    BitmapDescriptor bitmap{};
    bitmap.BitsPerPixel = 8; // any depth the loader accepts; it sets the file's
    PaletteReleaser releaser(bitmap);

    LoadRequest request{};
    request.FileName = name;
    request.Bitmap = &bitmap;
    request.RowCallback = deliverRow;
    request.ReadBufferSize = options.readBufferSize == 0 ? 1 : options.readBufferSize;
    request.CallbackContext = reinterpret_cast<uintptr_t>(&session);
    const int32_t status = library_->load(&request);
    if (session.error) std::rethrow_exception(session.error);
    if (status != STATUS_OK) throw StatusError(status);
    if (!session.begun) session.begin(bitmap); // a bitmap of no rows
    if (session.nextRow != session.header.height)
        throw Error("the filter delivered " + std::to_string(session.nextRow) + " of " +
                    std::to_string(session.header.height) + " rows");
}

void Filter::load(const std::string &file, RowSink &sink, const LoadOptions &options) const {
    // The loader opens the file itself; looking first gives a missing file
    // or a directory its own message.
    krnClose(openForReading(file));
    try {
        loadNamed(file.c_str(), sink, options);
    } catch (const StatusError &error) {
        afterRefusal(
            error, [&] { return openForReading(file); },
            [&](int32_t handle, const FileContents &contents) {
                loadListed(handle, contents, 1, sink, options);
            });
    }
}

void Filter::load(const std::string &file, int picture, RowSink &sink,
                  const LoadOptions &options) const {
    if (picture == 1) return load(file, sink, options);
    const int32_t handle = openForReading(file);
    HandleCloser closer(handle);
    loadListed(handle, walkPictures(handle), picture, sink, options);
}

void Filter::load(const std::string &file, const FileContents &contents, int picture, RowSink &sink,
                  const LoadOptions &options) const {
    if (picture == 1 && !isWpg2(contents)) return load(file, sink, options);
    const int32_t handle = openForReading(file);
    HandleCloser closer(handle);
    loadListed(handle, contents, picture, sink, options);
}

void Filter::loadListed(int32_t handle, const FileContents &contents, int picture, RowSink &sink,
                        const LoadOptions &options) const {
    const size_t count = contents.pictures.size();
    if (count == 0) throw StatusError(STATUS_BAD_FORMAT, contents.reason);
    if (picture < 1 || static_cast<size_t>(picture) > count)
        throw Error("the file holds " + picturesText(count) + ": there is no picture " +
                    std::to_string(picture));
    if (isWpg2(contents)) return loadWpg2(handle, picture, sink, options);
    const Picture &wanted = contents.pictures[static_cast<size_t>(picture - 1)];
    const uint64_t fileSize = sizeOf(handle);
    if (wanted.offset >= fileSize)
        throw Error("the file has changed since it was listed: it ends before picture " +
                    std::to_string(picture) + " at offset " + std::to_string(wanted.offset));
    const auto range = [handle](uint64_t offset, uint64_t size) {
        return KrnViewRange{KRN_VIEW_FILE, nullptr, handle, nullptr, offset, size};
    };
    LoadOptions listed = options;
    View view = [&] {
        if (wanted.coloursFromView) {
            // The file without the bitmap records before the picture: the
            // colormap entries read past their records come from its bytes.
            std::vector<KrnViewRange> ranges;
            for (const ByteSpan &span : pictureSpans(contents, picture, fileSize))
                ranges.push_back(range(span.offset, span.size));
            return View(ranges);
        }
        // Nothing after the record is needed unless its rows run past it:
        // reading blocks of its size keeps a small picture's load from
        // reading much of the file after it.
        constexpr uint32_t kSmallestBlock = 4096;
        if (wanted.end > wanted.offset)
            listed.readBufferSize = std::min(options.readBufferSize,
                                             std::max(kSmallestBlock, wanted.end - wanted.offset));
        return compactPictureView(range(0, wpg::kFileHeaderSize), wanted,
                                  range(wanted.offset, fileSize - wanted.offset));
    }();
    try {
        loadNamed(view.name(), sink, listed);
    } catch (const StatusError &error) {
        throwPrecise(error, contents, picture);
    }
}

void Filter::load(const View &view, RowSink &sink, const LoadOptions &options) const {
    try {
        loadNamed(view.name(), sink, options);
    } catch (const StatusError &error) {
        afterRefusal(
            error, [&] { return openView(view); },
            [&](int32_t handle, const FileContents &contents) {
                loadListed(handle, contents, 1, sink, options);
            });
    }
}

Image Filter::load(const std::string &file, const LoadOptions &options) const {
    Image image;
    ImageSink sink(image, options);
    load(file, sink, options);
    return image;
}

Image Filter::load(const std::string &file, int picture, const LoadOptions &options) const {
    Image image;
    ImageSink sink(image, options);
    load(file, picture, sink, options);
    return image;
}

Image Filter::load(const std::string &file, const FileContents &contents, int picture,
                   const LoadOptions &options) const {
    Image image;
    ImageSink sink(image, options);
    load(file, contents, picture, sink, options);
    return image;
}

Image Filter::load(const View &view, const LoadOptions &options) const {
    Image image;
    ImageSink sink(image, options);
    load(view, sink, options);
    return image;
}

} // namespace wpghost
