// The memory API on arbitrary bytes, on the real kernel layer and filter:
// wpgmOpen lists the pictures or says why not; each picture loads packed and
// unpacked, into blocks and into separate rows of exactly the size the call
// needs, to the same pixels (the unpacked rows are the packed ones spread one
// pixel a byte, as this file unpacks them itself); a block one byte short is
// refused; what loads saves through wpgmSave and loads back to the same
// pixels; and wpgmExtract gives a WPG file or a reason.
#include "memory_api_check.hpp"

#include <algorithm>

namespace {

using fuzz::MemoryFile;
using fuzz::MemoryLoad;

// The pixel values of packed rows, one byte each: the oracle for unpacked loads.
std::vector<uint8_t> spread(const MemoryLoad &packed) {
    const int32_t width = packed.image.width, depth = packed.image.bitsPerPixel;
    const size_t row = (size_t(width) * size_t(depth) + 7) / 8;
    std::vector<uint8_t> values;
    for (int32_t y = 0; y < packed.image.height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t byte = packed.pixels[size_t(y) * row + size_t(x) * size_t(depth) / 8];
            const int shift = 8 - depth - int(size_t(x) * size_t(depth) % 8);
            values.push_back(uint8_t((byte >> shift) & ((1 << depth) - 1)));
        }
    return values;
}

// The same picture into separate rows, each a block of exactly its length.
MemoryLoad loadRows(const WpgmFile *file, int32_t index) {
    WpgmPicture picture{};
    wpgmPicture(file, index, &picture, nullptr);
    const size_t row = wpgmRowBytes(picture.width, picture.bitsPerPixel, WPGM_ROWS_UNPACKED);
    std::vector<std::unique_ptr<uint8_t[]>> blocks;
    std::vector<uint8_t *> rows;
    for (int32_t y = 0; y < picture.height; ++y) {
        blocks.emplace_back(new uint8_t[row == 0 ? 1 : row]);
        rows.push_back(blocks.back().get());
    }
    MemoryLoad loaded;
    loaded.status = wpgmLoadRows(file, index, WPGM_ROWS_UNPACKED, rows.data(), picture.height, row,
                                 &loaded.image, nullptr);
    if (loaded.status == WPGM_OK)
        for (uint8_t *at : rows)
            loaded.pixels.insert(loaded.pixels.end(), at, at + row);
    return loaded;
}

void checkSavedBack(const MemoryLoad &packed) {
    uint8_t *bytes = nullptr;
    size_t size = 0;
    const size_t row =
        wpgmRowBytes(packed.image.width, packed.image.bitsPerPixel, WPGM_ROWS_PACKED);
    const int32_t status = wpgmSave(&packed.image, WPGM_ROWS_PACKED,
                                    packed.pixels.empty() ? nullptr : packed.pixels.data(), row,
                                    &bytes, &size, nullptr);
    FUZZ_CHECK(status == WPGM_OK);
    const std::vector<uint8_t> saved(bytes, bytes + size);
    wpgmFree(bytes);
    WpgmFile *opened = nullptr;
    FUZZ_CHECK(wpgmOpen(saved.data(), saved.size(), &opened, nullptr) == WPGM_OK);
    const MemoryFile again(opened);
    const MemoryLoad back = fuzz::loadExactly(again.get(), 1, WPGM_ROWS_PACKED, 0);
    FUZZ_CHECK(back.status == WPGM_OK);
    FUZZ_CHECK(back.image.width == packed.image.width);
    FUZZ_CHECK(back.image.height == packed.image.height);
    FUZZ_CHECK(back.image.bitsPerPixel == packed.image.bitsPerPixel);
    // Depth 1 loads black and white whatever the colours, and may swap
    // them; the other depths keep every pixel value.
    if (packed.image.bitsPerPixel != 1) FUZZ_CHECK(back.pixels == packed.pixels);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The input in a block of its exact size, so that a read past it shows.
    const std::unique_ptr<uint8_t[]> bytes(new uint8_t[size == 0 ? 1 : size]);
    if (size != 0) std::memcpy(bytes.get(), data, size);
    WpgmFile *opened = reinterpret_cast<WpgmFile *>(bytes.get());
    WpgmError error{};
    const int32_t status = wpgmOpen(bytes.get(), size, &opened, &error);
    FUZZ_CHECK(error.status == status);
    if (status != WPGM_OK) {
        FUZZ_CHECK(opened == nullptr);
        FUZZ_CHECK(error.reason[0] != '\0');
        FUZZ_CHECK(status == WPGM_NOT_WPG || status == WPGM_UNSUPPORTED || status == WPGM_DAMAGED);
        return 0;
    }
    const MemoryFile file(opened);
    const int32_t count = wpgmPictureCount(file.get());
    FUZZ_CHECK(count >= 1 && count <= 16384);
    FUZZ_CHECK(std::strlen(wpgmDamage(file.get())) < size_t{1} << 20);
    WpgmPicture outside{};
    FUZZ_CHECK(wpgmPicture(file.get(), count + 1, &outside, nullptr) == WPGM_BAD_ARGUMENT);
    const size_t gap = size == 0 ? 0 : data[size - 1] % 5;
    for (int32_t index = 1; index <= std::min(count, fuzz::kMostPicturesLoaded); ++index) {
        WpgmPicture picture{};
        if (!fuzz::loadable(file.get(), index, picture)) continue;
        FUZZ_CHECK(picture.index == index);
        FUZZ_CHECK(picture.colorCount >= 0 && picture.colorCount <= 256);
        FUZZ_CHECK((picture.stream != 0) == (wpgmIsDocument(file.get()) == 1));
        const MemoryLoad packed = fuzz::loadExactly(file.get(), index, WPGM_ROWS_PACKED, gap);
        const MemoryLoad unpacked = fuzz::loadExactly(file.get(), index, WPGM_ROWS_UNPACKED, 0);
        FUZZ_CHECK(packed.status == unpacked.status);
        const MemoryLoad rows = loadRows(file.get(), index);
        FUZZ_CHECK(rows.sameAs(unpacked));
        uint8_t *extracted = nullptr;
        size_t extractedSize = 0;
        const int32_t extract = wpgmExtract(file.get(), index, &extracted, &extractedSize, nullptr);
        FUZZ_CHECK((extract == WPGM_OK) == (extracted != nullptr));
        if (extract == WPGM_OK)
            FUZZ_CHECK(extractedSize >= 18 && std::memcmp(extracted, "\xffWPC", 4) == 0);
        wpgmFree(extracted);
        if (packed.status != WPGM_OK) continue;
        FUZZ_CHECK(packed.image.width == picture.width && packed.image.height == picture.height);
        FUZZ_CHECK(packed.image.bitsPerPixel == picture.bitsPerPixel);
        // A WPG1 bitmap of 1 bit loads black and white; a WPG2 one keeps its
        // two colours, or none.
        const bool wpg1 = size > 10 && data[10] == 1;
        FUZZ_CHECK(!wpg1 || picture.bitsPerPixel != 1 || packed.image.colorCount == 2);
        // Pixel values of 1, 4 and 8 bits (a WPG2 file's 24-bit pictures
        // load as colours, which neither spread nor save back at their depth).
        const bool indexed = picture.bitsPerPixel <= 8;
        if (indexed) FUZZ_CHECK(spread(packed) == unpacked.pixels);
        // A block one byte short is refused before any row is written.
        const size_t row = wpgmRowBytes(picture.width, picture.bitsPerPixel, WPGM_ROWS_PACKED);
        if (picture.height > 0 && row > 0) {
            const size_t exact = size_t(picture.height) * row;
            const std::unique_ptr<uint8_t[]> shorter(new uint8_t[exact - 1 == 0 ? 1 : exact - 1]);
            FUZZ_CHECK(wpgmLoad(file.get(), index, WPGM_ROWS_PACKED, shorter.get(), row, exact - 1,
                                nullptr, nullptr) == WPGM_BUFFER_TOO_SMALL);
        }
        if (indexed) checkSavedBack(packed);
    }
    return 0;
}
