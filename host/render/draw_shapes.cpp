// The shapes of a drawing on a cairo context whose user space is the page in
// WPG units, y up: line widths are page units, angles counter-clockwise.
#include "bitmap_surface.hpp"
#include "render.hpp"

#include <cairo.h>
#ifdef WPG_FREE_FONT_CACHES_AT_EXIT
#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <mutex>
#endif

#include <algorithm>
#include <cmath>
#include <numbers>

namespace wpgrender {

namespace {

using wpg::drawing::Drawing;
using wpg::drawing::Point;
using wpg::drawing::Rgb;
using wpg::drawing::Shape;
using wpg::drawing::ShapeKind;

double radians(double degrees) {
    return degrees * std::numbers::pi / 180.0;
}

void setColour(cairo_t *cairo, const Rgb &colour) {
    cairo_set_source_rgb(cairo, colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0);
}

void pointsPath(cairo_t *cairo, const Drawing &drawing, const Shape &shape) {
    for (uint32_t i = 0; i < shape.pointCount; ++i) {
        const Point &point = drawing.points[shape.firstPoint + i];
        if (i == 0)
            cairo_move_to(cairo, point.x, point.y);
        else
            cairo_line_to(cairo, point.x, point.y);
    }
}

// A chain of cubic segments: the first point, then three for each segment.
void curvePath(cairo_t *cairo, const Drawing &drawing, const Shape &shape) {
    const Point *points = drawing.points.data() + shape.firstPoint;
    cairo_move_to(cairo, points[0].x, points[0].y);
    for (uint32_t i = 1; i + 2 < shape.pointCount; i += 3)
        cairo_curve_to(cairo, points[i].x, points[i].y, points[i + 1].x, points[i + 1].y,
                       points[i + 2].x, points[i + 2].y);
}

bool wholeEllipse(const Shape &shape) {
    const int sweep = static_cast<int>(shape.endAngle) - static_cast<int>(shape.startAngle);
    return sweep == 0 || sweep % 360 == 0;
}

// The ellipse (or its arc) as a circle of radius 1 scaled and turned about
// its centre. The path is kept in user space: the matrix is restored before
// it is stroked, so that line widths stay page units.
void ellipsePath(cairo_t *cairo, const Shape &shape) {
    if (shape.radiusX == 0 || shape.radiusY == 0) {
        cairo_move_to(cairo, shape.centre.x - shape.radiusX, shape.centre.y - shape.radiusY);
        cairo_line_to(cairo, shape.centre.x + shape.radiusX, shape.centre.y + shape.radiusY);
        return;
    }
    cairo_save(cairo);
    cairo_translate(cairo, shape.centre.x, shape.centre.y);
    cairo_rotate(cairo, radians(shape.rotation));
    cairo_scale(cairo, shape.radiusX, shape.radiusY);
    cairo_new_sub_path(cairo);
    if (wholeEllipse(shape)) {
        cairo_arc(cairo, 0, 0, 1, 0, 2 * std::numbers::pi);
        cairo_close_path(cairo);
    } else {
        double end = shape.endAngle;
        while (end < shape.startAngle)
            end += 360;
        cairo_arc(cairo, 0, 0, 1, radians(shape.startAngle), radians(end));
    }
    cairo_restore(cairo);
}

void boxPath(cairo_t *cairo, const Shape &shape) {
    const double left = std::min(shape.box.x1, shape.box.x2);
    const double bottom = std::min(shape.box.y1, shape.box.y2);
    cairo_rectangle(cairo, left, bottom, std::abs(shape.box.x2 - shape.box.x1),
                    std::abs(shape.box.y2 - shape.box.y1));
}

// A line width in page units; 0 and 1 are a hairline of the device's.
void setLineWidth(cairo_t *cairo, uint16_t width, const DrawOptions &options) {
    if (width > 1) {
        cairo_set_line_width(cairo, width);
        return;
    }
    double dx = options.hairline, dy = 0;
    cairo_device_to_user_distance(cairo, &dx, &dy);
    cairo_set_line_width(cairo, std::hypot(dx, dy));
}

// Fills the current path when asked and the fill is solid, then outlines
// it; the path is gone after.
void paintPath(cairo_t *cairo, const Shape &shape, bool fillable, const DrawOptions &options) {
    if (fillable && shape.fill.filled()) {
        setColour(cairo, shape.fillColour);
        cairo_fill_preserve(cairo);
    }
    if (shape.line.stroked()) {
        setColour(cairo, shape.lineColour);
        setLineWidth(cairo, shape.line.width, options);
        cairo_stroke(cairo);
    }
    cairo_new_path(cairo);
}

// In a build with a leak checker: cairo's and fontconfig's caches, which
// they keep for the life of the process, released when it ends, so that
// what the checker reports is ours.
void freeFontCachesAtExit() {
#ifdef WPG_FREE_FONT_CACHES_AT_EXIT
    static std::once_flag once;
    std::call_once(once, [] {
        std::atexit([] {
            cairo_debug_reset_static_data();
            FcFini();
        });
    });
#endif
}

// The printable characters, line by line from the box's top left corner, in
// a plain font at the box's character height.
void drawText(cairo_t *cairo, const Drawing &drawing, const Shape &shape) {
    if (shape.charCount == 0 || shape.characterHeight == 0) return;
    const std::string text = drawing.text.substr(shape.firstChar, shape.charCount);
    // A character size that comes out below a quarter pixel or past 16384
    // either way across, or 16 times wider than high or the other way (a
    // page stretched to a size of another aspect), is not drawn: unreadable
    // or no text, and FreeType refuses the extremes, which would leave the
    // whole context in its error state.
    double wide = shape.characterHeight, across = 0, high = 0, down = shape.characterHeight;
    cairo_user_to_device_distance(cairo, &wide, &across);
    cairo_user_to_device_distance(cairo, &high, &down);
    const double smallest = std::min(std::hypot(wide, across), std::hypot(high, down));
    const double largest = std::max(std::hypot(wide, across), std::hypot(high, down));
    if (!(smallest >= 0.25 && largest <= 16384 && largest <= 16 * smallest)) return;
    freeFontCachesAtExit();
    cairo_save(cairo);
    cairo_translate(cairo, std::min(shape.box.x1, shape.box.x2),
                    std::max(shape.box.y1, shape.box.y2));
    cairo_scale(cairo, 1, -1); // text reads downwards from the top
    cairo_select_font_face(cairo, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cairo, shape.characterHeight);
    cairo_font_extents_t extents;
    cairo_font_extents(cairo, &extents);
    cairo_set_source_rgb(cairo, 0, 0, 0);
    double baseline = extents.ascent;
    size_t from = 0;
    while (from <= text.size()) {
        size_t to = text.find('\n', from);
        if (to == std::string::npos) to = text.size();
        const std::string line = text.substr(from, to - from);
        if (!line.empty()) {
            cairo_move_to(cairo, 0, baseline);
            cairo_show_text(cairo, line.c_str());
        }
        baseline += extents.height;
        from = to + 1;
    }
    cairo_restore(cairo);
}

// A bitmap stretched over its box, its top row at the box's top, turned by
// its angle about the box's centre.
void drawBitmap(cairo_t *cairo, const Shape &shape, const BitmapSource &bitmaps) {
    wpghost::Image image;
    if (!bitmaps || !bitmaps(shape.bitmap, image) || image.width <= 0 || image.height <= 0) return;
    const BitmapSurface surface(image);
    if (!surface.get()) return;
    const double width = std::abs(shape.box.x2 - shape.box.x1);
    const double height = std::abs(shape.box.y2 - shape.box.y1);
    if (width == 0 || height == 0) return;
    cairo_save(cairo);
    cairo_translate(cairo, (shape.box.x1 + shape.box.x2) / 2.0,
                    (shape.box.y1 + shape.box.y2) / 2.0);
    cairo_rotate(cairo, radians(shape.angle));
    cairo_scale(cairo, width / image.width, -height / image.height);
    cairo_translate(cairo, -image.width / 2.0, -image.height / 2.0);
    cairo_set_source_surface(cairo, surface.get(), 0, 0);
    cairo_pattern_set_extend(cairo_get_source(cairo), CAIRO_EXTEND_PAD);
    // Enlarged, each stored pixel stays a block of its own colour; shrunk,
    // pixels are averaged.
    double dx = 1, dy = 0;
    cairo_user_to_device_distance(cairo, &dx, &dy);
    if (std::hypot(dx, dy) > 1)
        cairo_pattern_set_filter(cairo_get_source(cairo), CAIRO_FILTER_NEAREST);
    cairo_rectangle(cairo, 0, 0, image.width, image.height);
    cairo_fill(cairo);
    cairo_restore(cairo);
}

} // namespace

void pageTransform(cairo_t *cairo, const Drawing &drawing, double width, double height) {
    cairo_identity_matrix(cairo);
    cairo_translate(cairo, 0, height);
    cairo_scale(cairo, width / std::max<double>(drawing.width, 1),
                -height / std::max<double>(drawing.height, 1));
}

void drawDrawing(cairo_t *cairo, const Drawing &drawing, const BitmapSource &bitmaps,
                 const DrawOptions &options) {
    cairo_save(cairo);
    cairo_set_line_join(cairo, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cairo, CAIRO_LINE_CAP_ROUND);
    cairo_set_fill_rule(cairo, CAIRO_FILL_RULE_EVEN_ODD);
    for (const Shape &shape : drawing.shapes) {
        switch (shape.kind) {
        case ShapeKind::Line:
        case ShapeKind::Polyline:
            pointsPath(cairo, drawing, shape);
            paintPath(cairo, shape, false, options);
            break;
        case ShapeKind::Polygon:
            pointsPath(cairo, drawing, shape);
            cairo_close_path(cairo);
            paintPath(cairo, shape, true, options);
            break;
        case ShapeKind::Curve:
            curvePath(cairo, drawing, shape);
            paintPath(cairo, shape, false, options);
            break;
        case ShapeKind::Rectangle:
            boxPath(cairo, shape);
            paintPath(cairo, shape, true, options);
            break;
        case ShapeKind::Ellipse:
            ellipsePath(cairo, shape);
            paintPath(cairo, shape, wholeEllipse(shape), options);
            break;
        case ShapeKind::Text:
            drawText(cairo, drawing, shape);
            break;
        case ShapeKind::Bitmap:
            drawBitmap(cairo, shape, bitmaps);
            break;
        case ShapeKind::Figure:
            break;
        }
    }
    cairo_restore(cairo);
}

} // namespace wpgrender
