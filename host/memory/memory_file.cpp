// wpgmOpen and the calls on an open file: the picture list, loads through
// the filter's loader into the caller's rows, and extraction of a picture's
// view as a file of its own.
#include "memory_file.hpp"

#include "image_rows.hpp"
#include "memory_errors.hpp"
#include "shared_filter.hpp"

#include "../filter_library.hpp"
#include "drawing.hpp"
#include "wpg2_picture_list.hpp"
#include "wpg_join.hpp"
#include "wpg_kernel.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>

namespace wpgmemory {

namespace {

// Picture numbers start at 1, so an empty list refuses every index. Several callers drop the
// result and use the call as their check of `file` and `index` before they dereference either.
const WpgmPicture &pictureAt(const WpgmFile *file, int32_t index) {
    if (file == nullptr) throw Failure(WPGM_BAD_ARGUMENT, "no file");
    const auto count = static_cast<int32_t>(file->pictures.size());
    if (index < 1 || index > count)
        throw Failure(WPGM_BAD_ARGUMENT, "no picture " + std::to_string(index) +
                                             " (the file holds " + std::to_string(count) + ")");
    return file->pictures[static_cast<size_t>(index - 1)];
}

// Hands each decoded row to the caller's memory in the layout asked for,
// once begin() has checked that the rows given hold the picture.
class CallerRowsSink : public wpghost::RowSink {
public:
    using RowAt = std::function<uint8_t *(int32_t)>;
    using Check = std::function<void(int32_t height, size_t rowBytes)>;

    // The callbacks may capture the caller's locals by reference, so a sink must not outlive the
    // call that builds it.
    CallerRowsSink(int32_t layout, Check check, RowAt rowAt)
        : layout_(layout), check_(std::move(check)), rowAt_(std::move(rowAt)) {}

    void begin(const wpghost::ImageHeader &header) override {
        header_ = header;
        // The check throws when the caller's memory does not fit, which leaves begun_ false: a
        // load refused here reports no partial rows.
        check_(header.height, rowBytes(header.width, header.bitsPerPixel, layout_));
        begun_ = true;
    }

    void row(int32_t index, const uint8_t *pixels) override {
        uint8_t *into = rowAt_(index);
        // The decoder's rows arrive packed, so only the unpacked layout needs converting; the
        // packed one is a plain copy of the header's row size.
        if (layout_ == WPGM_ROWS_UNPACKED)
            unpackRow(pixels, into, header_.width, header_.bitsPerPixel);
        else
            std::memcpy(into, pixels, header_.rowBytes());
        // Set after the row is written, so a row that throws midway is not counted. After row 4
        // the count is 5.
        rows_ = index + 1;
    }

    const wpghost::ImageHeader &header() const noexcept { return header_; }
    bool begun() const noexcept { return begun_; }
    // The rows written whole, top first: the loader hands them in order.
    int32_t rows() const noexcept { return rows_; }

private:
    int32_t layout_;
    Check check_;
    RowAt rowAt_;
    wpghost::ImageHeader header_;
    bool begun_ = false;
    int32_t rows_ = 0;
};

// Expects an index that pictureAt has accepted. Refusals known from the listing come first, then
// the file's version picks the reader.
void loadPicture(const WpgmFile &file, int32_t index, CallerRowsSink &sink) {
    const wpghost::SourcePicture &listed = listedPicture(file, index);
    // Tested before the missing bitmap below, whose message would end in an empty reason for such
    // a drawing.
    if (listed.drawing && listed.nothingToDecode.empty())
        throw Failure(WPGM_UNSUPPORTED, "picture " + std::to_string(index) +
                                            ": a drawing, which is rendered, not loaded");
    // The listing already knows why there is no bitmap: vector content is unsupported, anything
    // else without one is damage.
    if (!listed.bitmap)
        throw Failure(listed.vectorOnly ? WPGM_UNSUPPORTED : WPGM_DAMAGED,
                      "picture " + std::to_string(index) + ": " + listed.nothingToDecode);
    // The caller's block is the bound: the host's own limit is for images
    // it allocates itself.
    wpghost::LoadOptions options;
    options.maxPixelBytes = SIZE_MAX;
    if (isWpg2(file)) {
        // The host's own reader, on the caller's bytes: the filter reads WPG1.
        try {
            wpghost::loadWpg2Picture({file.bytes, file.size}, index, sink, options);
        } catch (const wpghost::StatusError &failure) {
            // Translated here, where the file and index are known; guarded() then reports the
            // resulting Failure with its own status. A Failure from the sink's check is no
            // StatusError, so this handler does not rewrap it.
            throw loadFailure(file, index, failure);
        }
        return;
    }
    // Fetched only here, so WPG2 loads and the refusals above do not depend on the filter.
    const wpghost::Filter &filter = sharedFilter();
    // Held in a local because the loader reads through the view until load() returns.
    const wpghost::View view = pictureView(file, index);
    try {
        filter.load(view, sink, options);
    } catch (const wpghost::StatusError &failure) {
        throw loadFailure(file, index, failure);
    }
}

// Must run before a load starts: rowBytes() gives 0 for an unknown layout, which loadIntoBlock's
// check takes for an empty picture, so the block's size would go unchecked while rows were still
// copied.
void checkLayout(int32_t layout) {
    if (layout != WPGM_ROWS_PACKED && layout != WPGM_ROWS_UNPACKED)
        throw Failure(WPGM_BAD_ARGUMENT, "unknown row layout " + std::to_string(layout));
}

Failure tooSmall(const std::string &what) {
    return Failure(WPGM_BUFFER_TOO_SMALL, what);
}

// The classifier given to guarded() for a StatusError that loadFailure has not translated. It
// counts as damage and keeps the filter's own status beside it.
int32_t filterFailure(WpgmError *error, const wpghost::StatusError &failure) {
    return report(error, WPGM_DAMAGED, failure.what(), failure.status());
}

// wpgmLoad, and with `rowsLoaded` wpgmLoadPartial: the rows written and the
// header of a load that failed after it began.
int32_t loadIntoBlock(const WpgmFile *file, int32_t index, int32_t layout, uint8_t *pixels,
                      size_t stride, size_t capacity, WpgmImage *image, int32_t *rowsLoaded,
                      WpgmError *error) {
    return guarded(
        error,
        [&] {
            // Called for its checks alone; `*file` is dereferenced below.
            pictureAt(file, index);
            checkLayout(layout);
            CallerRowsSink sink(
                layout,
                [&](int32_t height, size_t rowBytes) {
                    // An empty picture needs no memory, so null pixels pass. Returning here also
                    // keeps height - 1 from going below zero.
                    if (height == 0 || rowBytes == 0) return;
                    if (pixels == nullptr)
                        throw Failure(WPGM_BAD_ARGUMENT, "no pixels to load into");
                    if (stride < rowBytes)
                        throw tooSmall("a stride of " + std::to_string(stride) +
                                       " bytes is shorter than a row of " +
                                       std::to_string(rowBytes));
                    // The last row needs no padding after it: 3 rows of 10 bytes, 12 apart, need 2
                    // * 12 + 10 = 34 bytes, not 36.
                    const auto rows = static_cast<size_t>(height - 1);
                    // The first test keeps rows * stride + rowBytes from wrapping round to a small
                    // number that would pass the second. A single row has no stride to multiply,
                    // and skipping it avoids a division by zero.
                    if ((rows != 0 && stride > (SIZE_MAX - rowBytes) / rows) ||
                        capacity < rows * stride + rowBytes)
                        throw tooSmall("a block of " + std::to_string(capacity) +
                                       " bytes does not hold " + std::to_string(height) +
                                       " rows of " + std::to_string(rowBytes) + " bytes, " +
                                       std::to_string(stride) + " apart");
                },
                [&](int32_t y) { return pixels + static_cast<size_t>(y) * stride; });
            try {
                loadPicture(*file, index, sink);
            } catch (...) {
                // Only wpgmLoadPartial passes `rowsLoaded`, so a failed wpgmLoad leaves the image
                // record untouched. Before begin() has succeeded there is no accepted header to
                // give, and the count stays at the 0 its caller set.
                if (rowsLoaded != nullptr && sink.begun()) {
                    *rowsLoaded = sink.rows();
                    if (image != nullptr) toImage(sink.header(), *image);
                }
                // Rethrown so that the load still returns its failure status, with the partial
                // rows as an addition.
                throw;
            }
            if (rowsLoaded != nullptr) *rowsLoaded = sink.rows();
            if (image != nullptr) toImage(sink.header(), *image);
        },
        filterFailure);
}

} // namespace

} // namespace wpgmemory

using namespace wpgmemory;

extern "C" {

WPGM_API int32_t wpgmOpen(const void *bytes, size_t size, WpgmFile **file, WpgmError *error) {
    // Cleared before the checks, so the caller holds null after a failed open and can pass it to
    // wpgmClose.
    if (file != nullptr) *file = nullptr;
    // Null bytes are accepted with a size of 0; the listing then decides what an empty file is.
    if (file == nullptr || (bytes == nullptr && size != 0))
        return report(error, WPGM_BAD_ARGUMENT, "wpgmOpen needs bytes and a place for the file");
    return guarded(
        error,
        [&] {
            // Owned here until the listing succeeds, so a throw from listPictures frees the
            // half-filled file.
            auto opened = std::make_unique<WpgmFile>();
            // The bytes are borrowed, not copied: later loads and extractions read them, so the
            // caller must keep them unchanged until wpgmClose.
            opened->bytes = static_cast<const uint8_t *>(bytes);
            opened->size = size;
            listPictures(*opened);
            *file = opened.release();
        },
        filterFailure);
}

// Null is allowed. The caller's bytes are left alone, but the text from wpgmDamage goes with the
// file.
WPGM_API void wpgmClose(WpgmFile *file) {
    delete file;
}

// The text belongs to the file and lasts until wpgmClose. A null file and a file without damage
// both give an empty string.
WPGM_API const char *wpgmDamage(const WpgmFile *file) {
    return file == nullptr ? "" : file->damage.c_str();
}

WPGM_API int32_t wpgmPictureCount(const WpgmFile *file) {
    return file == nullptr ? 0 : static_cast<int32_t>(file->pictures.size());
}

WPGM_API int32_t wpgmIsDocument(const WpgmFile *file) {
    return file != nullptr && file->document ? 1 : 0;
}

// Returns either a kind or WPGM_BAD_ARGUMENT, with no error record. The page size is 0 by 0 unless
// the picture is a drawing.
WPGM_API int32_t wpgmPictureKind(const WpgmFile *file, int32_t index, uint32_t *pageWidth,
                                 uint32_t *pageHeight) {
    if (pageWidth != nullptr) *pageWidth = 0;
    if (pageHeight != nullptr) *pageHeight = 0;
    // Checked by hand because this call does not run under guarded(): listedPicture would throw
    // for a bad index, and the exception would leave through the C interface.
    if (file == nullptr || index < 1 || index > static_cast<int32_t>(file->pictures.size()))
        return WPGM_BAD_ARGUMENT;
    const wpghost::SourcePicture &listed = listedPicture(*file, index);
    // A bitmap wins over the other kinds, so a picture that has one is reported as loadable.
    if (listed.bitmap) return WPGM_PICTURE_BITMAP;
    if (!listed.drawing) return listed.vectorOnly ? WPGM_PICTURE_VECTOR : WPGM_PICTURE_DAMAGED;
    if (pageWidth != nullptr) *pageWidth = listed.drawing->width;
    if (pageHeight != nullptr) *pageHeight = listed.drawing->height;
    return WPGM_PICTURE_DRAWING;
}

WPGM_API int32_t wpgmPicture(const WpgmFile *file, int32_t index, WpgmPicture *picture,
                             WpgmError *error) {
    // The record is written only once the index has passed, so a failure leaves it as it was.
    return guarded(
        error,
        [&] {
            if (picture == nullptr) throw Failure(WPGM_BAD_ARGUMENT, "no picture record");
            *picture = pictureAt(file, index);
        },
        filterFailure);
}

WPGM_API int32_t wpgmLoad(const WpgmFile *file, int32_t index, int32_t layout, uint8_t *pixels,
                          size_t stride, size_t capacity, WpgmImage *image, WpgmError *error) {
    // The null `rowsLoaded` is what turns off the reporting of partial rows.
    return loadIntoBlock(file, index, layout, pixels, stride, capacity, image, nullptr, error);
}

WPGM_API int32_t wpgmLoadPartial(const WpgmFile *file, int32_t index, int32_t layout,
                                 uint8_t *pixels, size_t stride, size_t capacity, WpgmImage *image,
                                 int32_t *rowsLoaded, WpgmError *error) {
    // Refused up front because a null here would make loadIntoBlock behave as wpgmLoad and drop
    // the partial result without a word.
    if (rowsLoaded == nullptr)
        return report(error, WPGM_BAD_ARGUMENT, "wpgmLoadPartial needs a place for the rows");
    *rowsLoaded = 0;
    return loadIntoBlock(file, index, layout, pixels, stride, capacity, image, rowsLoaded, error);
}

WPGM_API int32_t wpgmLoadRows(const WpgmFile *file, int32_t index, int32_t layout,
                              uint8_t *const *rows, int32_t rowCount, size_t rowCapacity,
                              WpgmImage *image, WpgmError *error) {
    // Like wpgmLoad, but the rows may lie anywhere in memory, so there is no stride and one
    // capacity holds for them all. A failed load leaves `image` untouched.
    return guarded(
        error,
        [&] {
            pictureAt(file, index);
            checkLayout(layout);
            CallerRowsSink sink(
                layout,
                [&](int32_t height, size_t rowBytes) {
                    if (height == 0) return;
                    if (rows == nullptr) throw Failure(WPGM_BAD_ARGUMENT, "no rows to load into");
                    // More rows than the picture has are fine; the extra ones are neither checked
                    // nor written.
                    if (rowCount < height)
                        throw tooSmall(std::to_string(rowCount) + " rows given for a picture of " +
                                       std::to_string(height));
                    if (rowCapacity < rowBytes)
                        throw tooSmall("rows of " + std::to_string(rowCapacity) +
                                       " bytes given for rows of " + std::to_string(rowBytes));
                    // Looks at the pointers before decoding starts, so a null near the bottom is
                    // refused before the rows above it are written. Rows of no bytes may be null.
                    for (int32_t y = 0; y < height; ++y)
                        if (rows[y] == nullptr && rowBytes != 0)
                            throw Failure(WPGM_BAD_ARGUMENT,
                                          "row " + std::to_string(y) + " is null");
                },
                [&](int32_t y) { return rows[y]; });
            loadPicture(*file, index, sink);
            if (image != nullptr) toImage(sink.header(), *image);
        },
        filterFailure);
}

WPGM_API int32_t wpgmJoin(const uint8_t *const *files, const size_t *sizes, int32_t count,
                          uint8_t **bytes, size_t *size, WpgmError *error) {
    // Both outputs are cleared before anything can fail, so a caller never sees a stale block or
    // size.
    if (bytes != nullptr) *bytes = nullptr;
    if (size != nullptr) *size = 0;
    return guarded(
        error,
        [&] {
            if (bytes == nullptr || size == nullptr || count < 1 || files == nullptr ||
                sizes == nullptr)
                throw Failure(WPGM_BAD_ARGUMENT, "wpgmJoin needs files, their sizes and a count");
            std::vector<std::vector<uint8_t>> parts;
            for (int32_t i = 0; i < count; ++i) {
                // A null file of size 0 passes as an empty part, left for joinPictures to judge.
                // The message counts from 1, so files[0] is file 1.
                if (files[i] == nullptr && sizes[i] != 0)
                    throw Failure(WPGM_BAD_ARGUMENT, "file " + std::to_string(i + 1) + " is null");
                parts.emplace_back(files[i], files[i] + sizes[i]);
            }
            const std::vector<uint8_t> joined = wpghost::joinPictures(parts);
            if (joined.size() > INT32_MAX)
                throw Failure(WPGM_TOO_LARGE, "the joined pictures pass 2 GiB");
            // Allocated last, after the join and the size check: nothing throws once it has
            // succeeded, so the block cannot leak before it passes to the caller.
            auto *block = static_cast<uint8_t *>(std::malloc(joined.size()));
            if (block == nullptr) throw std::bad_alloc();
            std::memcpy(block, joined.data(), joined.size());
            *bytes = block;
            *size = joined.size();
        },
        filterFailure);
}

WPGM_API int32_t wpgmExtract(const WpgmFile *file, int32_t index, uint8_t **bytes, size_t *size,
                             WpgmError *error) {
    if (bytes != nullptr) *bytes = nullptr;
    if (size != nullptr) *size = 0;
    return guarded(
        error,
        [&] {
            if (bytes == nullptr || size == nullptr)
                throw Failure(WPGM_BAD_ARGUMENT, "wpgmExtract needs bytes and size");
            // Makes the index valid for listedPicture and extractRanges below.
            pictureAt(file, index);
            if (isWpg2(*file))
                throw Failure(WPGM_UNSUPPORTED,
                              "a picture of a WPG2 file is not a WPG1 record stream: load it and "
                              "save it (wpgmSave) for a WPG1 file of its pixels");
            // As wpgtool extract: a stream the file ends inside, or that is
            // broken, is refused with its reason.
            const wpghost::SourcePicture &listed = listedPicture(*file, index);
            // Drawings and vector-only streams go on, since extraction copies records and decodes
            // no pixels. Only a picture with none of the three is refused.
            if (!listed.bitmap && !listed.drawing && !listed.vectorOnly)
                throw Failure(WPGM_DAMAGED,
                              "picture " + std::to_string(index) + ": " + listed.nothingToDecode);
            // Must outlive the view and the read: for a picture without a bitmap, the first range
            // can point into the header stored here.
            wpghost::PictureBytes held;
            const std::vector<KrnViewRange> ranges = extractRanges(*file, index, held);
            // Summed in 64 bits and limited before the casts below, since krnRead's result is
            // compared as a signed 32-bit count.
            uint64_t total = 0;
            for (const KrnViewRange &range : ranges)
                total += range.Size;
            if (total > INT32_MAX)
                throw Failure(WPGM_TOO_LARGE, "the picture's records pass 2 GiB");
            // Named so that it lives until the handle has been read and closed.
            const wpghost::View view(ranges);
            const int32_t handle = krnOpen(view.name(), KRN_OPEN_BINARY, KRN_MODE_READABLE);
            if (handle < 0) throw Failure(WPGM_NO_MEMORY, "the kernel could not open a view");
            // malloc(0) may return null, which would look like a lack of memory, so an empty
            // result asks for one byte. The size handed back is still 0.
            auto *block = static_cast<uint8_t *>(std::malloc(total == 0 ? 1 : total));
            const int32_t got =
                block == nullptr ? -1 : krnRead(handle, block, static_cast<uint32_t>(total));
            // Closed before either throw below, so neither failure leaves the handle open.
            krnClose(handle);
            // Tested before the count: a failed allocation sets `got` to -1, which would otherwise
            // be reported as damage.
            if (block == nullptr) throw std::bad_alloc();
            if (got != static_cast<int32_t>(total)) {
                // The block is a raw pointer not yet handed over, so a short read has to free it
                // here.
                std::free(block);
                throw Failure(WPGM_DAMAGED, "the picture's records could not be read whole");
            }
            *bytes = block;
            *size = static_cast<size_t>(total);
        },
        filterFailure);
}
}
