// Drawings rendered with cairo: one function draws a drawing's shapes onto a
// cairo context, and the outputs wrap it in a surface: PNG (RGB on a white
// page, or RGBA on a transparent one), RGBA rows, SVG and PDF (vector, the
// page's size in inches).
#pragma once

#include "drawing.hpp"
#include "wpg_host.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

typedef struct _cairo cairo_t;

namespace wpgrender {

// What a render refuses, by kind, so that callers can tell them apart (the
// memory API gives each its status); what() is the reason for a person.
class DamagedDrawing : public wpghost::Error { // a record that does not fit
public:
    using wpghost::Error::Error;
};
class NoDrawing : public wpghost::Error { // no shape records, or a page of no area
public:
    using wpghost::Error::Error;
};
class TooLarge : public wpghost::Error { // past a raster's sides or the budget
public:
    using wpghost::Error::Error;
};

// Gives the pixels of the stream's bitmap record `index` (0-based, in file
// order) for a placed bitmap: false when they cannot be had, and the bitmap
// is left out (the caller says why).
using BitmapSource = std::function<bool(uint32_t index, wpghost::Image &image)>;

struct DrawOptions {
    // The width of a hairline (line width 0 or 1) in device units: a pixel of
    // a raster, a fraction of a point in a vector output.
    double hairline = 1.0;
};

// Draws `drawing` onto `cairo`, whose user space the caller has set to the
// page in WPG units with y growing upwards (see pageTransform). Shapes in
// file order; polygons, rectangles and whole ellipses filled, then outlined.
void drawDrawing(cairo_t *cairo, const wpg::drawing::Drawing &drawing, const BitmapSource &bitmaps,
                 const DrawOptions &options = {});

// Sets `cairo`'s matrix so that the page of `drawing` fills a device area
// of width x height units, y flipped to the page's upward direction.
void pageTransform(cairo_t *cairo, const wpg::drawing::Drawing &drawing, double width,
                   double height);

// The pixel size of a raster render.
struct RasterSize {
    uint32_t width = 0;
    uint32_t height = 0;
};

// The size at `dpi` dots per inch, at least 1 x 1; or, with a width or a
// height in pixels (0: not given), the page's aspect kept. Throws
// wpghost::Error for a page of no area or a size no raster can have.
RasterSize rasterSize(const wpg::drawing::Drawing &drawing, double dpi, uint32_t width = 0,
                      uint32_t height = 0);

// The largest side of a raster render: cairo's image surfaces stop there.
inline constexpr uint32_t kMaxRasterSide = 32767;

// What a raster render holds at once: the surface's 4 bytes a pixel.
uint64_t rasterBytes(RasterSize size);

struct RasterOptions {
    bool transparent = false; // a transparent page instead of white
    // A render whose surface would need more is refused before any drawing.
    uint64_t maxBytes = uint64_t{1} << 30;
};

// The render as RGBA rows, top first, 4 bytes a pixel, not premultiplied.
std::vector<uint8_t> renderRgba(const wpg::drawing::Drawing &drawing, RasterSize size,
                                const BitmapSource &bitmaps, const RasterOptions &options = {});

// The render as a PNG file's bytes: 8-bit RGB, or RGBA when transparent.
std::vector<uint8_t> renderPng(const wpg::drawing::Drawing &drawing, RasterSize size,
                               const BitmapSource &bitmaps, const RasterOptions &options = {});

enum class VectorFormat { Svg, Pdf };

// The drawing as an SVG or PDF document's bytes, one page of the drawing's
// size in inches.
std::vector<uint8_t> renderVector(const wpg::drawing::Drawing &drawing, VectorFormat format,
                                  const BitmapSource &bitmaps);

// A bitmap turned by `angle` degrees counter-clockwise, as its placement in
// a drawing says, as PNG bytes on a page just large enough for it.
RasterSize turnedSize(int32_t width, int32_t height, double angle);
std::vector<uint8_t> renderTurnedBitmap(const wpghost::Image &image, double angle,
                                        const RasterOptions &options = {});

// The drawing of a WPG file, or of a view's bytes (a header, then the
// records); throws wpghost::Error with the reader's reason when it fails.
wpg::drawing::Drawing readDrawingFile(const std::string &path);
wpg::drawing::Drawing readDrawingView(const wpghost::View &view);

} // namespace wpgrender
