/*
 * Plays the host's side of the filter's calls, so that a test deals only with statuses and images
 * in memory. Loading and saving each put a session on the stack and pass its address through the
 * request as a plain integer, which the callbacks cast back to reach the image and the options.
 * The session has to outlive the filter's call, so it is a local of the function that makes that
 * call. A load gathers rows in its callback and reads size and palette from the descriptor
 * afterwards; a save serves all of these from the image.
 */
#include "dll_host.hpp"

#include "wpg_kernel.h"
#include "wpg_kernel_host.h"

#include <cstring>

namespace wpgtest {

namespace {

// Rounds up to whole bytes: 5 pixels of 4 bits are 20 bits, and (20 + 7) / 8 gives 3 bytes.
size_t rowLength(int32_t width, int32_t bitsPerPixel) {
    return (static_cast<size_t>(width) * static_cast<size_t>(bitsPerPixel) + 7) / 8;
}

struct LoadSession {
    const HostOptions &options;
    HostImage &image;
};

// Copies the packed length only, so fill bytes after it are dropped. The row is stored before the
// stop test: with stopAtRow 3, rows 0 to 3 are all kept.
int32_t keepRow(uintptr_t context, BitmapDescriptor *bitmap, uint8_t *row, int32_t, int32_t index,
                int32_t, uintptr_t) {
    auto &session = *reinterpret_cast<LoadSession *>(context);
    session.image.rows.emplace_back(row, row + rowLength(bitmap->Width, bitmap->BitsPerPixel));
    return index == session.options.stopAtRow ? session.options.stopWith : STATUS_OK;
}

// The colour table the saver reads: 8 bytes it skips, then 256 entries of
// blue, green, red and a byte it ignores.
constexpr size_t kColorTableHeader = 8;

// Owns the descriptor, row buffer and colour table that convertBegin hands out by pointer, so it
// must stay in place until the save returns.
struct SaveSession {
    const HostImage &image;
    const HostOptions &options;
    BitmapDescriptor converted{};
    Bytes rowBuffer;
    Bytes colorTable = Bytes(kColorTableHeader + 4 * 256, 0);
};

SaveSession &sessionOf(uintptr_t param) {
    return *reinterpret_cast<SaveSession *>(param);
}

int32_t convertBegin(BitmapDescriptor *, BitmapDescriptor **converted, int32_t, uintptr_t *,
                     uint8_t **rowBuffer, int32_t, uintptr_t param1, uintptr_t,
                     uint8_t **colorTable) {
    SaveSession &session = sessionOf(param1);
    const HostImage &image = session.image;
    session.converted.Width = image.width;
    session.converted.Height = image.height;
    session.converted.BitsPerPixel = image.bitsPerPixel;
    session.converted.ColorCount = static_cast<int32_t>(image.palette.size());
    session.converted.XResolution = image.xResolution;
    session.converted.YResolution = image.yResolution;
    for (size_t i = 0; i < image.palette.size(); ++i) {
        // Entry 2 starts at 8 + 4 * 2 = 16, and red 10, green 20, blue 30 is stored as 30, 20, 10.
        // The table has room for 256 entries, so the palette must not be longer.
        uint8_t *entry = session.colorTable.data() + kColorTableHeader + 4 * i;
        entry[0] = image.palette[i][2];
        entry[1] = image.palette[i][1];
        entry[2] = image.palette[i][0];
    }
    // The extra byte keeps the buffer from being empty even at width 0.
    session.rowBuffer.assign(rowLength(image.width, image.bitsPerPixel) + 1, 0);
    *converted = &session.converted;
    *rowBuffer = session.rowBuffer.data();
    *colorTable = session.colorTable.data();
    return session.options.beginWith;
}

int32_t convertRow(BitmapDescriptor *, BitmapDescriptor *, uint8_t *rowBuffer, int32_t index,
                   int32_t, uintptr_t, uintptr_t param1, uintptr_t, uint8_t *) {
    const HostImage &image = sessionOf(param1).image;
    // The check is against the height, so the image must hold that many rows.
    if (index < 0 || index >= image.height) return -100;
    const Bytes &row = image.rows[static_cast<size_t>(index)];
    std::memcpy(rowBuffer, row.data(), row.size());
    return STATUS_OK;
}

// Frees nothing, since the session owns what the pointers led to.
int32_t convertEnd(BitmapDescriptor *, BitmapDescriptor **converted, uintptr_t *,
                   uint8_t **rowBuffer, uint8_t **colorTable) {
    *converted = nullptr;
    *rowBuffer = nullptr;
    *colorTable = nullptr;
    return STATUS_OK;
}

} // namespace

Described describe(const FilterDll &filter, const std::string &path) {
    Described out{};
    // A field the filter leaves alone still shows the pattern, so a test can tell it from one set
    // to 0.
    std::memset(&out.info, 0xEE, sizeof out.info);
    const int32_t file = krnOpen(path.c_str(), KRN_OPEN_BINARY, KRN_MODE_READABLE);
    if (file < 0) {
        out.status = STATUS_OPEN_FAILED;
        return out;
    }
    InfoRequest request{};
    request.FileHandle = file;
    request.Info = &out.info;
    out.status = filter.info()(&request);
    krnClose(file);
    return out;
}

Loaded load(const FilterDll &filter, const std::string &path, const HostOptions &options) {
    return load(filter, path.c_str(), options);
}

Loaded load(const FilterDll &filter, const char *fileName, const HostOptions &options) {
    Loaded out{};
    BitmapDescriptor bitmap{};
    bitmap.BitsPerPixel = 8;
    LoadSession session{options, out.image};
    LoadRequest request{};
    request.FileName = fileName;
    request.Bitmap = &bitmap;
    request.RowCallback = keepRow;
    request.CallbackContext = reinterpret_cast<uintptr_t>(&session);
    request.ReadBufferSize = options.readBufferSize;
    out.status = filter.load()(&request);

    // Read whatever the status is, so a load stopped midway still reports its rows and its palette
    // is still released.
    HostImage &image = out.image;
    image.width = bitmap.Width;
    image.height = bitmap.Height;
    image.bitsPerPixel = bitmap.BitsPerPixel;
    image.xResolution = bitmap.XResolution;
    image.yResolution = bitmap.YResolution;
    // The palette is the host's now: read it, then release it.
    const uint8_t *entries = krnPaletteEntries(bitmap.Palette);
    for (int32_t i = 0; i < krnPaletteSize(bitmap.Palette); ++i, entries += 4)
        image.palette.push_back({entries[2], entries[1], entries[0]});
    krnReleasePalette(bitmap.Palette);
    return out;
}

int32_t save(const FilterDll &filter, const HostImage &image, const std::string &path,
             const HostOptions &options) {
    BitmapDescriptor bitmap{};
    bitmap.Width = image.width;
    bitmap.Height = image.height;
    bitmap.BitsPerPixel = image.bitsPerPixel;
    // The colour table is left out of the braces so that its default initializer makes the 1032
    // zero bytes; an empty pair there would leave no room for convertBegin to write.
    SaveSession session{image, options, {}, {}};
    SaveRequest request{};
    request.FileName = path.c_str();
    request.Bitmap = &bitmap;
    request.BitsPerPixel = image.bitsPerPixel;
    request.ConvertParam1 = reinterpret_cast<uintptr_t>(&session);
    request.ConvertBegin = convertBegin;
    request.ConvertEnd = convertEnd;
    request.ConvertRow = convertRow;
    return filter.save()(&request);
}

} // namespace wpgtest
