// Extraction against decoding, through the memory API on the real kernel
// layer and filter: every picture of an input that wpgmExtract gives as a
// file of its own loads from that file exactly as it loads in place (status,
// pixels, palette, resolution), and only a picture that does not load in
// place is refused extraction (and a WPG2 file's, which has no WPG1 records
// to cut). Documents' pictures included; drawings are left to the tests.
#include "memory_api_check.hpp"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::unique_ptr<uint8_t[]> bytes(new uint8_t[size == 0 ? 1 : size]);
    if (size != 0) std::memcpy(bytes.get(), data, size);
    WpgmFile *opened = nullptr;
    if (wpgmOpen(bytes.get(), size, &opened, nullptr) != WPGM_OK) return 0;
    const fuzz::MemoryFile file(opened);
    const int32_t count = wpgmPictureCount(file.get());
    for (int32_t index = 1; index <= std::min(count, fuzz::kMostPicturesLoaded); ++index) {
        // Bitmaps only: a drawing is rendered, not loaded, and extracts as
        // its whole stream (held to wpgtool's files by the tool's tests).
        if (wpgmPictureKind(file.get(), index, nullptr, nullptr) != WPGM_PICTURE_BITMAP) continue;
        WpgmPicture picture{};
        if (!fuzz::loadable(file.get(), index, picture)) continue;
        const fuzz::MemoryLoad inPlace =
            fuzz::loadExactly(file.get(), index, WPGM_ROWS_UNPACKED, 0);
        uint8_t *extracted = nullptr;
        size_t extractedSize = 0;
        WpgmError error{};
        const int32_t extract = wpgmExtract(file.get(), index, &extracted, &extractedSize, &error);
        if (extract != WPGM_OK) {
            // A WPG2 file's picture is no WPG1 record stream: refused as such.
            const bool wpg2 = size > 10 && data[10] == 2;
            FUZZ_CHECK(inPlace.status != WPGM_OK || (wpg2 && extract == WPGM_UNSUPPORTED));
            FUZZ_CHECK(extracted == nullptr && error.reason[0] != '\0');
            continue;
        }
        // In a block of its exact size too.
        const std::unique_ptr<uint8_t[]> alone(new uint8_t[extractedSize]);
        std::memcpy(alone.get(), extracted, extractedSize);
        wpgmFree(extracted);
        WpgmFile *reopened = nullptr;
        const int32_t status = wpgmOpen(alone.get(), extractedSize, &reopened, nullptr);
        const fuzz::MemoryFile own(reopened);
        if (status != WPGM_OK) {
            // A depth the loader refuses: the file of it is refused whole.
            FUZZ_CHECK(inPlace.status != WPGM_OK);
            continue;
        }
        // The file's first bitmap is the picture, as the filter loads the
        // first bitmap it meets: shapes kept before it (a bitmap placed in a
        // drawing) list as a drawing in front of it.
        int32_t bitmap = 1;
        const int32_t ownCount = wpgmPictureCount(own.get());
        while (bitmap < ownCount &&
               wpgmPictureKind(own.get(), bitmap, nullptr, nullptr) != WPGM_PICTURE_BITMAP)
            ++bitmap;
        WpgmPicture first{};
        FUZZ_CHECK(wpgmPicture(own.get(), bitmap, &first, nullptr) == WPGM_OK);
        FUZZ_CHECK(first.width == picture.width && first.height == picture.height);
        FUZZ_CHECK(first.bitsPerPixel == picture.bitsPerPixel);
        const fuzz::MemoryLoad again = fuzz::loadExactly(own.get(), bitmap, WPGM_ROWS_UNPACKED, 0);
        FUZZ_CHECK(again.sameAs(inPlace));
    }
    return 0;
}
