// Saving an image through fltSave: the host's three conversion functions
// serve the image at the file's depth, one row at a time, from the host's
// row source.
#include "filter_library.hpp"
#include "layout.hpp"

#include <algorithm>
#include <cstring>
#include <exception>

namespace wpghost {

namespace {

// Saves an image through a library that pulls the pixels out by callbacks. A SaveSession carries
// the conversion: the value map and colour table built with it, the buffers lent out when the
// conversion begins, and the number of the row due next. Its address travels in the request as
// ConvertParam1, which is how the callbacks find it. An exception in the begin or row callback is
// kept in the session while a stop status goes back to the library, and saveToName throws it again
// once the library has returned.
unsigned luma(Color color) {
    return (299u * color.red + 587u * color.green + 114u * color.blue) / 1000u;
}

// Has to pass before a SaveSession is built, since the session sizes its value map by 1 <<
// bitsPerPixel.
void checkHeader(const ImageHeader &image) {
    if (!wpgIsSupportedDepth(static_cast<uint32_t>(image.bitsPerPixel)))
        throw Error("an image of " + std::to_string(image.bitsPerPixel) +
                    " bits per pixel cannot be saved (1, 4 or 8)");
    constexpr auto kLargest = static_cast<int32_t>(wpg::kMaxDimension);
    if (image.width < 0 || image.height < 0 || image.width > kLargest || image.height > kLargest)
        throw Error("a WPG file holds at most " + std::to_string(kLargest) + " x " +
                    std::to_string(kLargest) + " pixels, not " + std::to_string(image.width) +
                    " x " + std::to_string(image.height));
}

// The source behind save() of an Image held whole.
class ImageSource : public RowSource {
public:
    // Only a reference is kept, so the image must outlive the source.
    explicit ImageSource(const Image &image) : image_(image) {}
    void row(int32_t index, uint8_t *pixels) override {
        std::memcpy(pixels, image_.row(index), image_.rowBytes());
    }

private:
    const Image &image_;
};

// Before the file is created: every pixel must have a value in the file.
void checkValuesFit(const Image &image, int32_t depth) {
    // Depth 1 needs no check, as mapValues turns every colour into 0 or 1.
    if (depth != 4 && depth != 8) return;
    // For depth 4 the limit is 16: a pixel of 15 passes, one of 16 is refused.
    const unsigned limit = 1u << depth;
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x)
            if (image.pixel(x, y) >= limit)
                throw Error("pixel value " + std::to_string(image.pixel(x, y)) + " does not fit " +
                            std::to_string(depth) + " bits per pixel");
}

// Lives for one saveToName call. The header and row source are references and must stay valid for
// that long.
struct SaveSession {
    const ImageHeader &source;
    RowSource &rows;
    int32_t depth;
    std::vector<unsigned> valueMap; // source pixel value -> pixel value in the file
    // True when source rows can go into the file unchanged; sourceRow then stays empty.
    bool identity = false;
    BitmapDescriptor bitmap{};
    BitmapDescriptor converted{};
    std::vector<uint8_t> rowBuffer;
    std::vector<uint8_t> sourceRow; // the source's row, when it needs mapping
    int32_t nextRow = 0;
    ColorTable colorTable{}; // handed to the saver as its bytes
    std::exception_ptr error;

    SaveSession(const ImageHeader &image, RowSource &source_, int32_t bitsPerPixel)
        : source(image), rows(source_), depth(bitsPerPixel) {
        mapValues();
        bitmap.Width = image.width;
        bitmap.Height = image.height;
        bitmap.BitsPerPixel = image.bitsPerPixel;
        bitmap.RowOrder = 0;
    }

    void setEntry(size_t index, Color color) {
        ColorTableEntry &entry = colorTable.Entries[index];
        entry.Blue = color.blue;
        entry.Green = color.green;
        entry.Red = color.red;
    }

    // Depth 1 files hold black and white only (the reader gives them that
    // palette), so every colour becomes the nearer of the two, with black
    // first: a black first entry keeps the saver from complementing the rows.
    // Other depths keep the values and the colours of the palette.
    void mapValues() {
        const unsigned sourceValues = 1u << source.bitsPerPixel;
        valueMap.resize(sourceValues);
        int32_t colorCount = 0;
        if (depth == 1) {
            // The luma weights add up to 1000, so the result runs from 0 to 255 and is split at
            // 128. Pure red gives 76 and becomes black, pure yellow gives 225 and becomes white.
            for (unsigned v = 0; v < sourceValues; ++v)
                valueMap[v] = luma(source.colorOf(v)) >= 128 ? 1 : 0;
            // Entry 0 is already black, because the table starts zeroed.
            setEntry(1, {255, 255, 255});
            colorCount = 2;
        } else if (depth == 4 || depth == 8) {
            for (unsigned v = 0; v < sourceValues; ++v)
                valueMap[v] = v;
            const size_t fileValues = size_t{1} << depth;
            // Without a palette there is one colour for each source value. The count is cut to
            // what the file's depth can index: 256 colours saved at depth 4 leave 16, and row()
            // refuses pixels beyond them.
            const size_t colors = source.palette.empty() ? sourceValues : source.palette.size();
            colorCount = static_cast<int32_t>(std::min(colors, fileValues));
            for (size_t i = 0; i < static_cast<size_t>(colorCount); ++i)
                setEntry(i, source.colorOf(static_cast<unsigned>(i)));
        }
        converted.ColorCount = colorCount;
        // Equal depths are not enough: a 1-bit image with white as its first colour maps 0 to 1
        // and 1 to 0, so its rows need rewriting.
        identity = depth == source.bitsPerPixel &&
                   std::all_of(valueMap.begin(), valueMap.end(),
                               [v = 0u](unsigned mapped) mutable { return mapped == v++; });
    }

    int32_t begin(BitmapDescriptor **convertedSlot, uint8_t **rowSlot, uint8_t **tableSlot) {
        converted.Width = source.width;
        converted.Height = source.height;
        converted.BitsPerPixel = depth;
        converted.XResolution = std::min<uint32_t>(source.xResolution, 65535);
        converted.YResolution = std::min<uint32_t>(source.yResolution, 65535);
        // At least one byte, so that an image of width 0 still has a buffer to point to. The
        // buffer must not be resized after this, since the saver holds its address.
        rowBuffer.assign(std::max<size_t>(1, packedRowBytes(source.width, depth)), 0);
        if (!identity) sourceRow.assign(std::max<size_t>(1, source.rowBytes()), 0);
        *convertedSlot = &converted;
        *rowSlot = rowBuffer.data();
        *tableSlot = reinterpret_cast<uint8_t *>(&colorTable);
        return STATUS_OK;
    }

    // The rows are asked for in order, so that a source may stream them.
    int32_t row(int32_t index) {
        // nextRow starts at 0 and goes up by one, so this also refuses negative, repeated and
        // skipped rows.
        if (index != nextRow || index >= source.height)
            throw Error("the filter asked for row " + std::to_string(index) + " of " +
                        std::to_string(source.height) + " where row " + std::to_string(nextRow) +
                        " was due");
        ++nextRow;
        if (identity) {
            // The source writes straight into the saver's buffer, as both sides have the same
            // depth and values.
            rows.row(index, rowBuffer.data());
            return STATUS_OK;
        }
        rows.row(index, sourceRow.data());
        // Clears what the row before left, including the unused bits at the end of a row.
        std::fill(rowBuffer.begin(), rowBuffer.end(), 0);
        const unsigned limit = 1u << depth;
        for (int32_t x = 0; x < source.width; ++x) {
            const unsigned value = packedPixel(sourceRow.data(), x, source.bitsPerPixel);
            // For a caller's own RowSource this is the first look at the pixel values;
            // checkValuesFit has seen only images held whole.
            if (valueMap[value] >= limit)
                throw Error("pixel value " + std::to_string(value) + " does not fit " +
                            std::to_string(depth) + " bits per pixel");
            setPackedPixel(rowBuffer.data(), x, depth, valueMap[value]);
        }
        return STATUS_OK;
    }
};

// The param must be the address that saveToName put into the request.
SaveSession &sessionOf(uintptr_t param) {
    return *reinterpret_cast<SaveSession *>(param);
}

int32_t convertBegin(BitmapDescriptor *, BitmapDescriptor **converted, int32_t, uintptr_t *,
                     uint8_t **rowBuffer, int32_t, uintptr_t param1, uintptr_t,
                     uint8_t **colorTable) {
    // No exception may unwind through the library's own frames, so it is caught at this boundary.
    try {
        return sessionOf(param1).begin(converted, rowBuffer, colorTable);
    } catch (...) {
        sessionOf(param1).error = std::current_exception();
        return kHostStopped;
    }
}

// Only the index and the session are used: the row lands in the buffer that begin() handed out.
int32_t convertRow(BitmapDescriptor *, BitmapDescriptor *, uint8_t *, int32_t index, int32_t,
                   uintptr_t, uintptr_t param1, uintptr_t, uint8_t *) {
    try {
        return sessionOf(param1).row(index);
    } catch (...) {
        sessionOf(param1).error = std::current_exception();
        return kHostStopped;
    }
}

// The session owns every buffer it handed out; ending the conversion only
// takes them back from the saver.
int32_t convertEnd(BitmapDescriptor *, BitmapDescriptor **converted, uintptr_t *,
                   uint8_t **rowBuffer, uint8_t **colorTable) {
    *converted = nullptr;
    *rowBuffer = nullptr;
    *colorTable = nullptr;
    return STATUS_OK;
}

} // namespace

void saveToName(const Filter::Library &library, const ImageHeader &header, RowSource &source,
                const char *fileName, int32_t bitsPerPixel) {
    checkHeader(header);
    SaveSession session(header, source, bitsPerPixel);

    SaveRequest request{};
    request.FileName = fileName;
    request.Bitmap = &session.bitmap;
    request.BitsPerPixel = bitsPerPixel;
    // The session is on this function's stack, so the address is good only until the function
    // returns.
    request.ConvertParam1 = reinterpret_cast<uintptr_t>(&session);
    request.ConvertBegin = convertBegin;
    request.ConvertEnd = convertEnd;
    request.ConvertRow = convertRow;
    const int32_t status = library.save(&request);
    // Comes before the status test: the kept exception says what went wrong, where the status
    // would only say that the host stopped.
    if (session.error) std::rethrow_exception(session.error);
    if (status != STATUS_OK) throw StatusError(status);
}

void Filter::save(const ImageHeader &header, RowSource &source, const std::string &file,
                  int32_t bitsPerPixel) const {
    saveToName(*library_, header, source, file.c_str(), bitsPerPixel);
}

void Filter::save(const Image &image, const std::string &file, int32_t bitsPerPixel) const {
    // saveToName checks the header again, but here it must come first: a negative height would
    // turn into a huge number in the size comparison below.
    checkHeader(image);
    // The value check and the row copies read the pixels by position, so the buffer must have
    // exactly the size that the header implies.
    if (image.pixels.size() != image.rowBytes() * static_cast<size_t>(image.height))
        throw Error("the image's pixel buffer does not match its size");
    checkValuesFit(image, bitsPerPixel);
    ImageSource source(image);
    save(image, source, file, bitsPerPixel);
}

} // namespace wpghost
