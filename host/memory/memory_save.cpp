// wpgmSave: the filter's saver writing into a memory sink.
#include "image_rows.hpp"
#include "memory_errors.hpp"
#include "memory_sink.hpp"
#include "shared_filter.hpp"

#include "../filter_library.hpp"
#include "layout.hpp"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace wpgmemory {

namespace {

// "65535 x 65535": the largest image a WPG file holds.
std::string largestImage() {
    return std::to_string(wpg::kMaxDimension) + " x " + std::to_string(wpg::kMaxDimension);
}

// The caller's rows, at the image's depth, handed to the saver one by one.
class CallerRows : public wpghost::RowSource {
public:
    // Keeps references and pointers to the caller's data, not copies, so the image and its pixels
    // must outlive this object; in wpgmSave it lives no longer than the call.
    CallerRows(const WpgmImage &image, int32_t layout, const uint8_t *pixels, size_t stride)
        : image_(image), layout_(layout), pixels_(pixels), stride_(stride) {}

    // The index is widened to size_t before the multiplication, so the offset of a late row in a
    // large image is not computed in 32 bits. With a stride of 8, row 2 starts at byte 16. In both
    // layouts the padding between a row's end and the stride stays out of the file.
    void row(int32_t index, uint8_t *packed) override {
        const uint8_t *from = pixels_ + static_cast<size_t>(index) * stride_;
        if (layout_ == WPGM_ROWS_UNPACKED)
            packRow(from, packed, image_.width, image_.bitsPerPixel);
        else
            std::memcpy(packed, from, wpghost::packedRowBytes(image_.width, image_.bitsPerPixel));
    }

private:
    const WpgmImage &image_;
    int32_t layout_;
    const uint8_t *pixels_;
    size_t stride_;
};

// Runs before anything is read from the pixels. The order matters: depth, layout and dimensions
// are settled first, so that rowBytes is given values already known to be in range.
void checkImage(const WpgmImage &image, int32_t layout, const uint8_t *pixels, size_t stride) {
    if (!wpgIsSupportedDepth(static_cast<uint32_t>(image.bitsPerPixel)))
        throw Failure(WPGM_BAD_ARGUMENT, "an image of " + std::to_string(image.bitsPerPixel) +
                                             " bits per pixel cannot be saved (1, 4 or 8)");
    if (layout != WPGM_ROWS_PACKED && layout != WPGM_ROWS_UNPACKED)
        throw Failure(WPGM_BAD_ARGUMENT, "unknown row layout " + std::to_string(layout));
    if (image.width < 0 || image.height < 0)
        throw Failure(WPGM_BAD_ARGUMENT, "an image of " + std::to_string(image.width) + " x " +
                                             std::to_string(image.height) + " pixels");
    // Negative sides were refused above, so this tests the upper bound alone: 65535 passes and
    // 65536 is too large. It has its own status, to tell a size the format cannot hold from a
    // malformed argument.
    if (image.width > int32_t{wpg::kMaxDimension} || image.height > int32_t{wpg::kMaxDimension})
        throw Failure(WPGM_TOO_LARGE, "a WPG file holds at most " + largestImage() +
                                          " pixels, not " + std::to_string(image.width) + " x " +
                                          std::to_string(image.height));
    const size_t bytes = rowBytes(image.width, image.bitsPerPixel, layout);
    if (stride < bytes)
        throw Failure(WPGM_BAD_ARGUMENT, "a stride of " + std::to_string(stride) +
                                             " bytes is shorter than a row of " +
                                             std::to_string(bytes));
    // Null is accepted when there is nothing to read: an image of no rows, or rows of no bytes.
    if (pixels == nullptr && image.height > 0 && bytes > 0)
        throw Failure(WPGM_BAD_ARGUMENT, "no pixels given");
}

} // namespace

} // namespace wpgmemory

using namespace wpgmemory;

extern "C" {

// The same calculation checkImage holds the stride against, so rows laid end to end at this
// distance pass its test.
WPGM_API size_t wpgmRowBytes(int32_t width, int32_t bitsPerPixel, int32_t layout) {
    return rowBytes(width, bitsPerPixel, layout);
}

WPGM_API int32_t wpgmSave(const WpgmImage *image, int32_t layout, const uint8_t *pixels,
                          size_t stride, uint8_t **bytes, size_t *size, WpgmError *error) {
    // Cleared before any check, so a caller that passed valid pointers finds null and 0 after a
    // failure, not stale values.
    if (bytes != nullptr) *bytes = nullptr;
    if (size != nullptr) *size = 0;
    // Must come before the guarded call, whose body dereferences all three.
    if (image == nullptr || bytes == nullptr || size == nullptr)
        return report(error, WPGM_BAD_ARGUMENT, "wpgmSave needs an image, bytes and size");
    return guarded(
        error,
        [&] {
            checkImage(*image, layout, pixels, stride);
            const wpghost::ImageHeader header = toHeader(*image);
            const wpghost::Filter &filter = sharedFilter();
            wpgkernel::MemorySink sink;
            CallerRows rows(*image, layout, pixels, stride);
            wpghost::saveToName(wpghost::FilterAccess::library(filter), header, rows, sink.name(),
                                image->bitsPerPixel);
            std::vector<uint8_t> &file = sink.bytes();
            // An empty file still asks for one byte, because malloc(0) may return null and that
            // would be taken for memory running out. The block comes from malloc since wpgmFree
            // releases it with free. The outputs are set last, when nothing more can throw, so the
            // caller gets both or neither.
            auto *block = static_cast<uint8_t *>(std::malloc(file.empty() ? 1 : file.size()));
            if (block == nullptr) throw std::bad_alloc();
            if (!file.empty()) std::memcpy(block, file.data(), file.size());
            *bytes = block;
            *size = file.size();
        },
        [&](WpgmError *failed, const wpghost::StatusError &failure) {
            // A short write into memory can only be memory running out.
            if (failure.status() == STATUS_WRITE_FAILED)
                return report(failed, WPGM_NO_MEMORY, "out of memory", failure.status());
            // Every other status of the saver is reported as a bad argument, with the filter's own
            // text and status kept for the caller.
            return report(failed, WPGM_BAD_ARGUMENT, failure.what(), failure.status());
        });
}

// The counterpart of the malloc in wpgmSave; null is allowed, as free ignores it.
WPGM_API void wpgmFree(void *bytes) {
    std::free(bytes);
}
}
