// The WPG2 reader on arbitrary bytes: it reads nothing outside the input
// (a block of its exact size), every picture it lists lies inside the file
// with a palette of at most 256 entries, and a picture that decodes fills
// exactly its layout's bytes (a block of that size), the same whether the
// decode makes its own block or fills the caller's.
#include "decode.hpp"
#include "fuzz_support.hpp"
#include "pictures.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

// Row repeats let a few bytes claim a picture of gigabytes: the decodes here
// stop at a size that keeps each input fast.
constexpr size_t kMaxPixelBytes = size_t{4} << 20;
// And at a number of pictures that keeps an input of many small ones fast.
constexpr size_t kMaxDecodes = 64;

void checkPicture(std::span<const uint8_t> file, const wpg::wpg2::Picture &picture) {
    FUZZ_CHECK(picture.palette.size() <= 256);
    FUZZ_CHECK(picture.refusal.find('\n') == std::string::npos);
    if (!picture.decodable()) return;
    FUZZ_CHECK(picture.pixelsOffset <= file.size());
    FUZZ_CHECK(picture.pixelsLength <= file.size() - picture.pixelsOffset);
    FUZZ_CHECK(picture.bitsPerPixel == 1 || picture.bitsPerPixel == 4 ||
               picture.bitsPerPixel == 8 || picture.bitsPerPixel == 24);

    const wpg::wpg2::Decoding decoding = wpg::wpg2::decodePicture(file, picture, kMaxPixelBytes);
    if (!decoding.ok()) {
        FUZZ_CHECK(decoding.picture.pixels.empty());
        FUZZ_CHECK(decoding.refusal.find('\n') == std::string::npos);
        return;
    }
    const wpg::wpg2::PixelLayout &layout = decoding.picture.layout;
    FUZZ_CHECK_EQ(layout.width, picture.width);
    FUZZ_CHECK_EQ(layout.height, picture.height);
    FUZZ_CHECK_EQ(decoding.picture.pixels.size(), layout.totalBytes);
    FUZZ_CHECK_EQ(layout.totalBytes, layout.rowBytes * layout.height);

    const std::unique_ptr<uint8_t[]> block(new uint8_t[layout.totalBytes]);
    const std::string refusal =
        wpg::wpg2::decodePixels(file, picture, layout, {block.get(), layout.totalBytes});
    FUZZ_CHECK(refusal.empty());
    FUZZ_CHECK(
        std::equal(block.get(), block.get() + layout.totalBytes, decoding.picture.pixels.begin()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::unique_ptr<uint8_t[]> exact(new uint8_t[size == 0 ? 1 : size]);
    std::copy(data, data + size, exact.get());
    const std::span<const uint8_t> file(exact.get(), size);

    const wpg::wpg2::Listing listing = wpg::wpg2::listPictures(file);
    FUZZ_CHECK(listing.refusal.find('\n') == std::string::npos);
    FUZZ_CHECK(listing.pictures.size() <= wpg::wpg2::kMaxPictures);
    size_t previous = 0;
    for (size_t i = 0; i < listing.pictures.size(); ++i) {
        const wpg::wpg2::Picture &picture = listing.pictures[i];
        FUZZ_CHECK_EQ(picture.index, static_cast<int>(i + 1));
        FUZZ_CHECK(picture.dataOffset > picture.objectOffset);
        FUZZ_CHECK(picture.objectOffset >= previous);
        FUZZ_CHECK(picture.dataOffset < size);
        previous = picture.dataOffset;
        if (i < kMaxDecodes) checkPicture(file, picture);
    }
    return 0;
}
