// Palette objects: a copy of the entries the filter hands over, owned by the
// host until it releases them.
#include "palette.hpp"

#include "wpg_export.h"
#include "wpg_kernel_host.h"

#include <cstdlib>
#include <cstring>

struct KrnPaletteObject {
    int32_t count;
    uint8_t entries[256][4]; // blue, green, red, 0
};

namespace wpgkernel {

KrnPalette createPalette(const void *entries, int32_t count) noexcept {
    if (entries == nullptr || count < 0 || count > 256) return nullptr;
    auto *palette = static_cast<KrnPaletteObject *>(std::calloc(1, sizeof(KrnPaletteObject)));
    if (palette == nullptr) return nullptr;
    palette->count = count;
    std::memcpy(palette->entries, entries, static_cast<size_t>(count) * 4);
    return palette;
}

} // namespace wpgkernel

extern "C" {

WPG_EXPORT int32_t krnPaletteSize(KrnPalette palette) {
    return palette == nullptr ? 0 : palette->count;
}

WPG_EXPORT const uint8_t *krnPaletteEntries(KrnPalette palette) {
    return palette == nullptr ? nullptr : &palette->entries[0][0];
}

WPG_EXPORT void krnReleasePalette(KrnPalette palette) {
    std::free(palette);
}
}
