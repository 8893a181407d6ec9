// Describing and loading a file through fltInfo and fltLoad: real request
// records, and a row callback that keeps every row the loader hands over.
#include "filter_library.hpp"

#include "wpg_kernel_host.h"

#include <cstring>
#include <exception>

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

struct LoadSession {
    const LoadOptions &options;
    Image image;
    bool sized = false;
    std::exception_ptr error;

    // The descriptor holds the file's size and depth once the first row
    // comes: the bitmap is made to that size then.
    void size(const BitmapDescriptor &bitmap) {
        const size_t rowBytes = packedRowBytes(bitmap.Width, bitmap.BitsPerPixel);
        if (bitmap.Height < 0 || (bitmap.Width > 0 && rowBytes == 0))
            throw Error("the filter set up a bitmap of " + std::to_string(bitmap.BitsPerPixel) +
                        " bits per pixel");
        const auto height = static_cast<size_t>(bitmap.Height);
        if (rowBytes != 0 && height > options.maxPixelBytes / rowBytes)
            throw Error("a bitmap of " + std::to_string(bitmap.Width) + " x " +
                        std::to_string(bitmap.Height) + " pixels is larger than this host loads");
        image.width = bitmap.Width;
        image.height = bitmap.Height;
        image.bitsPerPixel = bitmap.BitsPerPixel;
        image.pixels.assign(rowBytes * height, 0);
        sized = true;
    }

    int32_t keep(const BitmapDescriptor &bitmap, const uint8_t *row, int32_t index) {
        if (!sized) size(bitmap);
        if (index < 0 || index >= image.height)
            throw Error("the filter delivered row " + std::to_string(index) + " of a bitmap of " +
                        std::to_string(image.height) + " rows");
        if (image.rowBytes() != 0) std::memcpy(image.row(index), row, image.rowBytes());
        return STATUS_OK;
    }
};

int32_t keepRow(uintptr_t context, BitmapDescriptor *bitmap, uint8_t *row, int32_t, int32_t index,
                int32_t, uintptr_t) {
    auto &session = *reinterpret_cast<LoadSession *>(context);
    try {
        return session.keep(*bitmap, row, index);
    } catch (...) {
        session.error = std::current_exception();
        return kHostStopped;
    }
}

std::vector<Color> paletteColors(KrnPalette palette) {
    std::vector<Color> colors;
    const uint8_t *entries = krnPaletteEntries(palette);
    const int32_t count = krnPaletteSize(palette);
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t *entry = entries + 4 * i; // blue, green, red, 0
        colors.push_back({entry[2], entry[1], entry[0]});
    }
    return colors;
}

} // namespace

FileInfo Filter::describe(const std::string &file) const {
    const int32_t handle = openForReading(file);
    HandleCloser closer(handle);
    ImageInfo info{};
    InfoRequest request{};
    request.FileHandle = handle;
    request.Info = &info;
    const int32_t status = library_->info(&request);
    if (status != STATUS_OK) throw StatusError(status);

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

Image Filter::load(const std::string &file, const LoadOptions &options) const {
    // The loader opens the file itself; looking first gives a missing file
    // or a directory its own message.
    krnClose(openForReading(file));

    LoadSession session{options, {}, false, nullptr};
    BitmapDescriptor bitmap{};
    bitmap.BitsPerPixel = 8; // any depth the loader accepts; it sets the file's
    PaletteReleaser releaser(bitmap);

    LoadRequest request{};
    request.FileName = file.c_str();
    request.Bitmap = &bitmap;
    request.RowCallback = keepRow;
    request.ReadBufferSize = options.readBufferSize == 0 ? 1 : options.readBufferSize;
    request.CallbackContext = reinterpret_cast<uintptr_t>(&session);
    const int32_t status = library_->load(&request);
    if (session.error) std::rethrow_exception(session.error);
    if (status != STATUS_OK) throw StatusError(status);

    if (!session.sized) session.size(bitmap); // a bitmap of no rows
    Image &image = session.image;
    if (bitmap.ColorCount > 0) image.palette = paletteColors(bitmap.Palette);
    image.xResolution = bitmap.XResolution;
    image.yResolution = bitmap.YResolution;
    return std::move(image);
}

} // namespace wpghost
