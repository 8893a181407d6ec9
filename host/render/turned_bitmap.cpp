// A bitmap turned by its placement's angle, on a white or transparent page
// just large enough for it.
#include "bitmap_surface.hpp"
#include "render.hpp"

#include <cairo.h>

#include <cmath>
#include <numbers>

namespace wpgrender {

// Finds the upright box that holds a bitmap turned by an angle in degrees, then paints the bitmap
// into an image of that size and returns it as PNG bytes. Each side of the box adds up what the
// bitmap's width and height contribute along it: 200 x 100 turned by 30 degrees needs 224 x 187.
// renderTurnedBitmap takes its size from turnedSize and checks the budget before it makes a
// surface.
RasterSize turnedSize(int32_t width, int32_t height, double angle) {
    const double turn = angle * std::numbers::pi / 180.0;
    const double c = std::abs(std::cos(turn)), s = std::abs(std::sin(turn));
    const auto side = [](double value) {
        // The cosine of 90 degrees comes out as about 6e-17, not 0. Without the small allowance,
        // 200 x 100 turned by 90 degrees would be 101 pixels wide instead of 100.
        const double rounded = std::ceil(value - 1e-9);
        if (!(rounded <= kMaxRasterSide))
            throw TooLarge("a turned bitmap of " + std::to_string(rounded) +
                           " pixels a side is larger than a raster can have");
        return rounded < 1 ? 1u : static_cast<uint32_t>(rounded);
    };
    return {side(width * c + height * s), side(width * s + height * c)};
}

std::vector<uint8_t> renderTurnedBitmap(const wpghost::Image &image, double angle,
                                        const RasterOptions &options) {
    const RasterSize size = turnedSize(image.width, image.height, angle);
    if (rasterBytes(size) > options.maxBytes)
        throw TooLarge("a turned bitmap of " + std::to_string(size.width) + " x " +
                       std::to_string(size.height) + " pixels needs more memory than allowed");
    const BitmapSurface bitmap(image);
    if (!bitmap.get()) throw wpghost::Error("cannot make an image of the bitmap");
    cairo_surface_t *surface =
        cairo_image_surface_create(options.transparent ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24,
                                   static_cast<int>(size.width), static_cast<int>(size.height));
    cairo_t *cairo = cairo_create(surface);
    if (!options.transparent) {
        cairo_set_source_rgb(cairo, 1, 1, 1);
        cairo_paint(cairo);
    }
    // Counter-clockwise as seen: the image's y runs down, so the turn is
    // the negative of the page's.
    cairo_translate(cairo, size.width / 2.0, size.height / 2.0);
    // The transforms reach the image in reverse order: its centre is moved to the origin, it is
    // turned there, and the result is moved to the middle of the page.
    cairo_rotate(cairo, -angle * std::numbers::pi / 180.0);
    cairo_translate(cairo, -image.width / 2.0, -image.height / 2.0);
    cairo_set_source_surface(cairo, bitmap.get(), 0, 0);
    // The path is the bitmap's own outline, so the corners around the turned image keep the white
    // or clear page.
    cairo_rectangle(cairo, 0, 0, image.width, image.height);
    cairo_fill(cairo);
    cairo_destroy(cairo);
    std::vector<uint8_t> bytes;
    // A surface that could not be made is reported here too: cairo ignores drawing on it, and the
    // write returns its error.
    const cairo_status_t status = cairo_surface_write_to_png_stream(
        surface,
        [](void *closure, const unsigned char *data, unsigned int length) {
            auto *out = static_cast<std::vector<uint8_t> *>(closure);
            out->insert(out->end(), data, data + length);
            return CAIRO_STATUS_SUCCESS;
        },
        &bytes);
    // Released before the status is tested, so that the throw does not leak it.
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS)
        throw wpghost::Error(std::string("cannot write the PNG: ") +
                             cairo_status_to_string(status));
    return bytes;
}

} // namespace wpgrender
