// What the memory API's fuzz targets share: a CHECK that aborts with its
// line, and loads of a picture into blocks of their exact size.
#pragma once

#include "wpg_memory.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace fuzz {

[[noreturn]] inline void checkFailed(const char *file, int line, const char *condition) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
    std::abort();
}

#define FUZZ_CHECK(condition)                                                                      \
    ((condition) ? (void)0 : fuzz::checkFailed(__FILE__, __LINE__, #condition))

// Pictures past this many pixels are not loaded: an input of a few bytes can
// claim 65535 x 65535, and the targets are about the API, not the time.
inline constexpr size_t kMostPixelsLoaded = size_t{1} << 20;
// At most this many pictures of an input are loaded.
inline constexpr int32_t kMostPicturesLoaded = 6;

struct MemoryFileCloser {
    void operator()(WpgmFile *file) const { wpgmClose(file); }
};
using MemoryFile = std::unique_ptr<WpgmFile, MemoryFileCloser>;

// A load's result: its status, the image and the rows, packed or unpacked.
struct MemoryLoad {
    int32_t status = 0;
    WpgmImage image{};
    std::vector<uint8_t> pixels;

    bool sameAs(const MemoryLoad &other) const {
        if (status != other.status) return false;
        if (status != WPGM_OK) return true;
        return pixels == other.pixels && image.width == other.image.width &&
               image.height == other.image.height &&
               image.bitsPerPixel == other.image.bitsPerPixel &&
               image.colorCount == other.image.colorCount &&
               std::memcmp(image.colors, other.image.colors, sizeof image.colors) == 0 &&
               image.xResolution == other.image.xResolution &&
               image.yResolution == other.image.yResolution;
    }
};

// Whether picture `index` is small enough to load; fills `picture`.
inline bool loadable(const WpgmFile *file, int32_t index, WpgmPicture &picture) {
    FUZZ_CHECK(wpgmPicture(file, index, &picture, nullptr) == WPGM_OK);
    return picture.width >= 0 && picture.height >= 0 &&
           size_t(picture.width) * size_t(picture.height) <= kMostPixelsLoaded;
}

// Loads picture `index` in `layout`, rows `gap` bytes apart beyond their
// length, into a block of exactly the bytes the call needs (so that a write
// past it shows under the sanitizer); the result holds the rows without the
// gaps.
inline MemoryLoad loadExactly(const WpgmFile *file, int32_t index, int32_t layout, size_t gap) {
    WpgmPicture picture{};
    FUZZ_CHECK(wpgmPicture(file, index, &picture, nullptr) == WPGM_OK);
    const size_t row = wpgmRowBytes(picture.width, picture.bitsPerPixel, layout);
    const size_t stride = row + gap;
    const size_t height = size_t(picture.height);
    const size_t capacity = height == 0 ? 0 : (height - 1) * stride + row;
    const std::unique_ptr<uint8_t[]> block(new uint8_t[capacity == 0 ? 1 : capacity]);
    MemoryLoad loaded;
    WpgmError error{};
    loaded.status =
        wpgmLoad(file, index, layout, block.get(), stride, capacity, &loaded.image, &error);
    FUZZ_CHECK(error.status == loaded.status);
    FUZZ_CHECK((loaded.status == WPGM_OK) == (error.reason[0] == '\0'));
    if (loaded.status != WPGM_OK) return loaded;
    for (size_t y = 0; y < height; ++y)
        loaded.pixels.insert(loaded.pixels.end(), block.get() + y * stride,
                             block.get() + y * stride + row);
    return loaded;
}

} // namespace fuzz
