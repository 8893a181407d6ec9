// The drawings among an input's pictures, which the shared listing
// (wpg_sources.hpp) finds: a record stream that holds a shape record is one
// picture, its whole page, listed before the bitmaps in it (which stay
// pictures of their own). A stream's records read as a drawing also give
// each second-form bitmap its placement (box and angle).
#pragma once

#include "drawing.hpp"
#include "render.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace wpgtool {

struct SourcePicture;
struct SourcePictures;

// Where a bitmap of the second form sits on its stream's page.
struct Placement {
    wpg::drawing::Box box;
    uint16_t angle = 0; // degrees, counter-clockwise about the box's centre
};

// The placement of each bitmap record of a stream whose records were read as
// `drawn` (the shared listing's), by its index in the stream (0-based);
// none for a first-form bitmap.
std::vector<std::optional<Placement>> placementsOf(const wpg::drawing::Drawing &drawn);

// "drawing, 8.85 x 3.85 inches, 5 shapes, 1 record skipped (type 0x19)".
std::string drawingText(const wpg::drawing::Drawing &drawing);
// "1 record (type 0x19)", "3 records (PostScript 0x11, type 0x19)".
std::string skippedText(const wpg::drawing::Drawing &drawing);
// The same fields for --json (without braces).
std::string drawingJson(const wpg::drawing::Drawing &drawing);
// "placed at (100, 200)-(300, 500), turned 33 degrees"; and for --json.
std::string placementText(const Placement &placement);
std::string placementJson(const Placement &placement);

// The output formats of a drawing, chosen by --format or the output's
// extension.
enum class DrawingFormat { Png, Svg, Pdf };
std::optional<DrawingFormat> formatOfExtension(const std::string &path);
const char *extensionOf(DrawingFormat format);

// A load's rows gathered into an Image.
class ImageRows : public wpghost::RowSink {
public:
    explicit ImageRows(wpghost::Image &image) : image_(image) {}
    void begin(const wpghost::ImageHeader &header) override;
    void row(int32_t index, const uint8_t *pixels) override;

private:
    wpghost::Image &image_;
};

// How decode renders drawings: --dpi, or --width / --height in pixels.
struct RenderChoice {
    double dpi = 150;
    uint32_t width = 0, height = 0;
    std::optional<DrawingFormat> format; // --format; otherwise by the output's extension
    bool transparent = false;            // --transparent
};

// Renders the drawing of `picture` into the file at `path` (a temporary
// file: the caller commits it), checking a raster's size against the run's
// memory budget before anything is drawn. Placed bitmaps are loaded through
// the filter. Returns what the output is: "940 x 1454 pixels, RGB, 150 dpi".
std::string renderDrawingPicture(const wpghost::Filter &filter, const std::string &source,
                                 const SourcePictures &listing, const SourcePicture &picture,
                                 DrawingFormat format, const RenderChoice &choice,
                                 const std::string &path, uint64_t maxPixels);

} // namespace wpgtool
