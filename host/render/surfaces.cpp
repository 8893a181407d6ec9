// The outputs of a render: an image surface for PNG and RGBA rows, and SVG
// and PDF surfaces of the page's size in points (72 to the inch).
#include "render.hpp"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace wpgrender {

namespace {

using wpg::drawing::Drawing;

// Turns a drawing into finished bytes: RGBA rows, a PNG, or an SVG or PDF document. Both raster
// calls go through rasterSurface, which checks the byte budget, makes a cairo image, fits the page
// to it and draws the records; they differ in how the pixels are then taken out. The vector call
// draws on a stream surface that appends to a byte vector as cairo writes. rasterSize works out
// the pixel size that the raster calls take. Failures of cairo become exceptions through check.
constexpr double kUnitsPerInch = 1200.0;
constexpr double kPointsPerInch = 72.0;
// A hairline of a vector output, in points: thin, and still seen in print.
constexpr double kVectorHairline = 0.25;

struct SurfaceDeleter {
    void operator()(cairo_surface_t *surface) const { cairo_surface_destroy(surface); }
};
struct ContextDeleter {
    void operator()(cairo_t *cairo) const { cairo_destroy(cairo); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;

// A cairo object keeps its first error and ignores later calls, so one check after a run of
// drawing calls is enough to catch a failure in them.
void check(cairo_status_t status, const char *what) {
    if (status != CAIRO_STATUS_SUCCESS)
        throw wpghost::Error(std::string("cannot ") + what + ": " + cairo_status_to_string(status));
}

uint32_t side(double value) {
    const double rounded = std::round(value);
    if (!(rounded <= kMaxRasterSide))
        throw TooLarge("a render of " + std::to_string(static_cast<uint64_t>(rounded)) +
                       " pixels a side is larger than the " + std::to_string(kMaxRasterSide) +
                       " that a raster can have");
    // The short side of a very long page may round to 0 (0.3 does); it is raised to 1 so that the
    // image still has a pixel.
    return rounded < 1 ? 1 : static_cast<uint32_t>(rounded);
}

// The page drawn into a new image surface of `size`, checked first against
// the budget.
Surface rasterSurface(const Drawing &drawing, RasterSize size, const BitmapSource &bitmaps,
                      const RasterOptions &options) {
    // Tested before cairo allocates anything. The message rounds down to whole MiB: 10000 x 5000
    // pixels need 200,000,000 bytes and are shown as 190 MiB.
    if (rasterBytes(size) > options.maxBytes)
        throw TooLarge("a render of " + std::to_string(size.width) + " x " +
                       std::to_string(size.height) + " pixels needs " +
                       std::to_string(rasterBytes(size) >> 20) + " MiB, more than the " +
                       std::to_string(options.maxBytes >> 20) + " MiB allowed");
    // RGB24 also takes 4 bytes a pixel, with the top one unused, so the budget above holds for
    // both formats.
    Surface surface(
        cairo_image_surface_create(options.transparent ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24,
                                   static_cast<int>(size.width), static_cast<int>(size.height)));
    check(cairo_surface_status(surface.get()), "make the image");
    Context cairo(cairo_create(surface.get()));
    // A new image surface is all zero bits, which is black without an alpha channel; the white
    // page has to be painted first.
    if (!options.transparent) {
        cairo_set_source_rgb(cairo.get(), 1, 1, 1);
        cairo_paint(cairo.get());
    }
    cairo_set_antialias(cairo.get(), CAIRO_ANTIALIAS_GOOD);
    pageTransform(cairo.get(), drawing, size.width, size.height);
    // The value in braces is the hairline width in units of the surface, here one pixel.
    drawDrawing(cairo.get(), drawing, bitmaps, {1.0});
    check(cairo_status(cairo.get()), "draw the picture");
    // Finishes pending drawing, because renderRgba reads the surface's memory directly.
    cairo_surface_flush(surface.get());
    return surface;
}

// cairo hands over the output in pieces, in order. The closure is the caller's vector, which must
// outlive the surface that writes to it.
cairo_status_t appendBytes(void *closure, const unsigned char *data, unsigned int length) {
    auto *bytes = static_cast<std::vector<uint8_t> *>(closure);
    bytes->insert(bytes->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

// Keeps a zero side from becoming a divisor in rasterSize.
void requirePage(const Drawing &drawing) {
    if (drawing.width == 0 || drawing.height == 0)
        throw NoDrawing("the drawing's page is " + std::to_string(drawing.width) + " x " +
                        std::to_string(drawing.height) + " units: nothing to render");
}

} // namespace

// A width or height of 0 means "not given". Two given sides are used as they are, even if they
// stretch the page; one given side sets the other by the page's proportions; with neither, the
// resolution decides. A page of 2400 x 1200 units gives 800 x 400 for a width of 800, and 192 x 96
// at 96 dpi.
RasterSize rasterSize(const Drawing &drawing, double dpi, uint32_t width, uint32_t height) {
    requirePage(drawing);
    const double pageWidth = drawing.width, pageHeight = drawing.height;
    if (width != 0 && height != 0) return {side(width), side(height)};
    if (width != 0) return {side(width), side(width * pageHeight / pageWidth)};
    if (height != 0) return {side(height * pageWidth / pageHeight), side(height)};
    // Written as a negation so that NaN is refused as well.
    if (!(dpi > 0)) throw wpghost::Error("a resolution must be above 0 dots per inch");
    return {side(pageWidth * dpi / kUnitsPerInch), side(pageHeight * dpi / kUnitsPerInch)};
}

uint64_t rasterBytes(RasterSize size) {
    // The 64-bit factor comes first so that the whole product is 64 bits wide: 40000 x 40000
    // pixels come to 6,400,000,000 bytes.
    return uint64_t{4} * size.width * size.height;
}

std::vector<uint8_t> renderRgba(const Drawing &drawing, RasterSize size,
                                const BitmapSource &bitmaps, const RasterOptions &options) {
    const Surface surface = rasterSurface(drawing, size, bitmaps, options);
    const unsigned char *data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    std::vector<uint8_t> rows(rasterBytes(size));
    uint8_t *out = rows.data();
    for (uint32_t y = 0; y < size.height; ++y) {
        // cairo may pad its rows, so they are found by the stride, while the output rows follow
        // each other without gaps.
        const unsigned char *row = data + static_cast<ptrdiff_t>(y) * stride;
        for (uint32_t x = 0; x < size.width; ++x, out += 4) {
            uint32_t pixel;
            // Read as one native 32-bit number, so the shifts below find the channels on either
            // byte order.
            std::memcpy(&pixel, row + 4 * x, 4);
            // The top byte of an RGB24 pixel has no defined value, so an opaque render sets alpha
            // itself.
            const uint32_t alpha = options.transparent ? pixel >> 24 : 255;
            // Premultiplied in the surface; undone for the rows.
            const auto channel = [&](int shift) -> uint8_t {
                const uint32_t value = (pixel >> shift) & 0xFF;
                if (alpha == 255) return static_cast<uint8_t>(value);
                if (alpha == 0) return 0;
                // Half of alpha is added to round to nearest: a value of 64 under alpha 128 gives
                // (16320 + 64) / 128 = 128.
                return static_cast<uint8_t>((value * 255 + alpha / 2) / alpha);
            };
            out[0] = channel(16);
            out[1] = channel(8);
            out[2] = channel(0);
            out[3] = static_cast<uint8_t>(alpha);
        }
    }
    return rows;
}

std::vector<uint8_t> renderPng(const Drawing &drawing, RasterSize size, const BitmapSource &bitmaps,
                               const RasterOptions &options) {
    const Surface surface = rasterSurface(drawing, size, bitmaps, options);
    std::vector<uint8_t> bytes;
    // cairo undoes the premultiplication itself when it writes a PNG, so no loop like that of
    // renderRgba is needed.
    check(cairo_surface_write_to_png_stream(surface.get(), appendBytes, &bytes), "write the PNG");
    return bytes;
}

std::vector<uint8_t> renderVector(const Drawing &drawing, VectorFormat format,
                                  const BitmapSource &bitmaps) {
    requirePage(drawing);
    // An SVG document in inches (its width and height say "in", its user
    // units are inches); a PDF page in points, as PDF has it.
    const bool svg = format == VectorFormat::Svg;
    const double unitsPerInch = svg ? 1.0 : kPointsPerInch;
    // A page 10200 units wide is 8.5 inches: 8.5 for SVG, 612 for PDF.
    const double width = drawing.width / kUnitsPerInch * unitsPerInch;
    const double height = drawing.height / kUnitsPerInch * unitsPerInch;
    // Declared outside the block so that it outlives the surface, which writes into it until it is
    // finished.
    std::vector<uint8_t> bytes;
    {
        Surface surface(
            svg ? cairo_svg_surface_create_for_stream(appendBytes, &bytes, width, height)
                : cairo_pdf_surface_create_for_stream(appendBytes, &bytes, width, height));
        check(cairo_surface_status(surface.get()), "make the document");
        if (svg) cairo_svg_surface_set_document_unit(surface.get(), CAIRO_SVG_UNIT_IN);
        Context cairo(cairo_create(surface.get()));
        pageTransform(cairo.get(), drawing, width, height);
        // The hairline is converted to the surface's own unit: 0.25 for PDF, 0.25 / 72 or about
        // 0.0035 inch for SVG.
        drawDrawing(cairo.get(), drawing, bitmaps,
                    {kVectorHairline / kPointsPerInch * unitsPerInch});
        check(cairo_status(cairo.get()), "draw the picture");
        // The context lets go of the surface before the finish, which writes out the rest of the
        // document. Only after that does the status cover the whole output and is the vector
        // complete.
        cairo.reset();
        cairo_surface_finish(surface.get());
        check(cairo_surface_status(surface.get()), "write the document");
    }
    return bytes;
}

} // namespace wpgrender
