/*
 * Converts an image to a cairo surface by writing palette colours straight into the surface's
 * memory, then owns that surface until destruction.
 */
#include "bitmap_surface.hpp"

#include <cairo.h>

#include <cstring>

namespace wpgrender {

BitmapSurface::BitmapSurface(const wpghost::Image &image) {
    cairo_surface_t *surface =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, image.width, image.height);
    // On failure cairo returns an error surface, not null; it is released here and surface_ stays
    // null.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return;
    }
    cairo_surface_flush(surface);
    unsigned char *data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int32_t y = 0; y < image.height; ++y) {
        unsigned char *row = data + static_cast<ptrdiff_t>(y) * stride;
        for (int32_t x = 0; x < image.width; ++x) {
            const wpghost::Color colour = image.colorOf(image.pixel(x, y));
            // Red 0x12, green 0x34, blue 0x56 give 0xFF123456. Copying the whole word keeps
            // cairo's native byte order.
            const uint32_t value = 0xFF000000u | uint32_t{colour.red} << 16 |
                                   uint32_t{colour.green} << 8 | colour.blue;
            std::memcpy(row + 4 * static_cast<ptrdiff_t>(x), &value, 4);
        }
    }
    // Needed after direct writes, so that cairo drops anything it cached of the old contents.
    cairo_surface_mark_dirty(surface);
    surface_ = surface;
}

BitmapSurface::~BitmapSurface() {
    if (surface_) cairo_surface_destroy(surface_);
}

} // namespace wpgrender
