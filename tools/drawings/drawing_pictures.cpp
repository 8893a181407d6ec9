/*
 * Describes drawings and bitmap placements as text and JSON, and renders a drawing to PNG, SVG or
 * PDF. A render takes its placed bitmaps through a callback that finds them in the shared listing
 * and loads them when asked. The whole result is built in memory and written to the given path
 * only after rendering has succeeded.
 */
#include "drawings/drawing_pictures.hpp"

#include "batch/memory_budget.hpp"
#include "batch/source_pictures.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace wpgtool {

namespace {

using wpg::drawing::Drawing;
using wpg::drawing::Shape;
using wpg::drawing::ShapeKind;

// Page sizes are held in these units: a width of 10620 is 8.85 inches.
constexpr double kUnitsPerInch = 1200.0;

// The box and angle of a second-form bitmap are a placement only where they
// make one: an angle below a whole turn and a box on the page, as in every
// sample. Writers that leave those bytes unused put anything there.
bool onThePage(const Drawing &drawing, const Shape &shape) {
    const wpg::drawing::Box &box = shape.box;
    // The far edges are included, so a box that ends exactly at the page's width or height passes;
    // an angle of 359 passes and 360 does not.
    return shape.angle < 360 && box.x1 <= drawing.width && box.x2 <= drawing.width &&
           box.y1 <= drawing.height && box.y2 <= drawing.height;
}

// Two decimals, with room to spare in the buffer: the largest value, 65535, gives "54.61".
std::string inches(uint16_t units) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", units / kUnitsPerInch);
    return text;
}

std::string skippedTypes(const Drawing &drawing) {
    std::string list;
    for (const wpg::drawing::SkippedType &type : drawing.skipped) {
        if (!list.empty()) list += ", ";
        list += wpg::drawing::recordName(type.type);
        // The hex code is added only to a name that does not already end in a parenthesis or start
        // with "type ": "PostScript" becomes "PostScript 0x11", while "type 0x19" stays as it is.
        if (list.back() != ')' && wpg::drawing::recordName(type.type).rfind("type ", 0) != 0) {
            char hex[16];
            std::snprintf(hex, sizeof hex, " 0x%02X", type.type);
            list += hex;
        }
    }
    return list;
}

// The placed bitmaps of a drawing, each loaded as its picture of the input
// is; a bitmap that does not load is left out.
wpgrender::BitmapSource bitmapsOf(const wpghost::Filter &filter, const std::string &source,
                                  const SourcePictures &listing, const SourcePicture &drawing) {
    // The captures are references, so the callback must not outlive the arguments of bitmapsOf;
    // renderDrawingPicture uses it only within its own call.
    return [&filter, &source, &listing, &drawing](uint32_t index, wpghost::Image &image) {
        for (const SourcePicture &picture : listing.pictures) {
            // index counts from 0 and inStream from 1, so index 0 matches the picture whose
            // inStream is 1. The stream must match as well, since the numbering is per stream.
            if (!picture.bitmap || picture.stream != drawing.stream ||
                picture.inStream != static_cast<int>(index) + 1 || !picture.bitmap->loadable())
                continue;
            // Both factors are widened before multiplying, so the product cannot overflow 32 bits.
            const uint64_t bytes =
                uint64_t(picture.bitmap->width) * uint64_t(picture.bitmap->height);
            // The limit is 268435456 pixels: 16384 x 16384 just passes, and one more row does not.
            if (bytes > (uint64_t{256} << 20)) return false;
            // Asks for half as much again as the pixel count: 1000 x 1000 pixels draw 1500000
            // bytes. It is declared before the load so that it covers it.
            const MemoryDraw memory(bytes + bytes / 2);
            ImageRows rows(image);
            try {
                loadPicture(filter, source, listing, picture, rows);
            } catch (const std::exception &) {
                // One bad bitmap must not end the whole render. Rows go straight into image, so it
                // may be partly filled when this returns false.
                return false;
            }
            return true;
        }
        return false;
    };
}

void writeBytes(const std::vector<uint8_t> &bytes, const std::string &path) {
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        throw std::runtime_error(std::string("cannot write: ") + std::strerror(errno));
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Saved before fclose can overwrite it. The close stands first in the test below, so the file
    // is closed even after a short write.
    const int error = errno;
    if (std::fclose(file) != 0 || !written)
        throw std::runtime_error(std::string("cannot write: ") +
                                 std::strerror(written ? errno : error));
}

} // namespace

// Copies the header into the image's base part, then sizes the pixels from it, all zero. It has to
// run before the first row, which is copied into this buffer.
void ImageRows::begin(const wpghost::ImageHeader &header) {
    static_cast<wpghost::ImageHeader &>(image_) = header;
    image_.pixels.assign(header.rowBytes() * static_cast<size_t>(header.height), 0);
}

// Copies rowBytes() bytes, so pixels must hold a full row and index must lie within the height
// given to begin.
void ImageRows::row(int32_t index, const uint8_t *pixels) {
    std::memcpy(image_.row(index), pixels, image_.rowBytes());
}

std::vector<std::optional<Placement>> placementsOf(const Drawing &drawn) {
    std::vector<std::optional<Placement>> placements;
    for (const Shape &shape : drawn.shapes)
        if (shape.kind == ShapeKind::Bitmap && onThePage(drawn, shape)) {
            // Grows only as far as the highest placed bitmap: if bitmap 2 alone is placed, the
            // result has three entries, the first two empty. Callers must check the size before
            // indexing, as later bitmaps have no entry. A bitmap placed twice keeps its last
            // placement.
            if (placements.size() <= shape.bitmap) placements.resize(shape.bitmap + 1);
            placements[shape.bitmap] = Placement{shape.box, shape.angle};
        }
    return placements;
}

std::string drawingText(const Drawing &drawing) {
    const size_t shapes = drawing.shapeCount();
    const uint32_t skipped = drawing.skippedRecords();
    std::string text = "drawing, " + inches(drawing.width) + " x " + inches(drawing.height) +
                       " inches, " + std::to_string(shapes) + (shapes == 1 ? " shape" : " shapes");
    if (skipped > 0) text += ", " + skippedText(drawing) + " skipped";
    return text;
}

// A count of 0 would give "0 records ()", so drawingText calls this only when something was
// skipped.
std::string skippedText(const Drawing &drawing) {
    const uint32_t skipped = drawing.skippedRecords();
    return std::to_string(skipped) + (skipped == 1 ? " record" : " records") + " (" +
           skippedTypes(drawing) + ")";
}

// Yields members without outer braces for the caller to embed. The inches are unquoted, so they
// read as JSON numbers.
std::string drawingJson(const Drawing &drawing) {
    std::string json = "\"drawing\": true, \"pageWidth\": " + std::to_string(drawing.width) +
                       ", \"pageHeight\": " + std::to_string(drawing.height) +
                       ", \"widthInches\": " + inches(drawing.width) +
                       ", \"heightInches\": " + inches(drawing.height) +
                       ", \"shapes\": " + std::to_string(drawing.shapeCount()) +
                       ", \"skippedRecords\": " + std::to_string(drawing.skippedRecords()) +
                       ", \"skippedTypes\": [";
    for (size_t i = 0; i < drawing.skipped.size(); ++i) {
        const wpg::drawing::SkippedType &type = drawing.skipped[i];
        json += (i ? ", " : "") + std::string("{\"type\": ") + std::to_string(type.type) +
                ", \"name\": \"" + wpg::drawing::recordName(type.type) +
                "\", \"count\": " + std::to_string(type.count) +
                ", \"firstOffset\": " + std::to_string(type.firstOffset) + "}";
    }
    return json + "]";
}

std::string placementText(const Placement &placement) {
    const wpg::drawing::Box &box = placement.box;
    std::string text = "placed at (" + std::to_string(box.x1) + ", " + std::to_string(box.y1) +
                       ")-(" + std::to_string(box.x2) + ", " + std::to_string(box.y2) + ")";
    // An angle of 0 is left out here, whereas placementJson writes it every time.
    if (placement.angle != 0) text += ", turned " + std::to_string(placement.angle) + " degrees";
    return text;
}

std::string placementJson(const Placement &placement) {
    const wpg::drawing::Box &box = placement.box;
    return "\"placement\": {\"box\": [" + std::to_string(box.x1) + ", " + std::to_string(box.y1) +
           ", " + std::to_string(box.x2) + ", " + std::to_string(box.y2) +
           "], \"angle\": " + std::to_string(placement.angle) + "}";
}

std::optional<DrawingFormat> formatOfExtension(const std::string &path) {
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    // A dot before the last slash belongs to a directory: out.d/page has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::nullopt;
    std::string extension = path.substr(dot + 1);
    // Case is ignored, so PAGE.PNG is a PNG. The cast matters because tolower is undefined for
    // negative char values.
    for (char &c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == "png") return DrawingFormat::Png;
    if (extension == "svg") return DrawingFormat::Svg;
    if (extension == "pdf") return DrawingFormat::Pdf;
    return std::nullopt;
}

const char *extensionOf(DrawingFormat format) {
    switch (format) {
    case DrawingFormat::Svg:
        return ".svg";
    case DrawingFormat::Pdf:
        return ".pdf";
    default:
        return ".png";
    }
}

// picture.drawing must be set, as it is dereferenced unchecked. A PNG has its size checked before
// drawing; SVG and PDF have no pixel size and skip both the pixel limit and the memory share.
std::string renderDrawingPicture(const wpghost::Filter &filter, const std::string &source,
                                 const SourcePictures &listing, const SourcePicture &picture,
                                 DrawingFormat format, const RenderChoice &choice,
                                 const std::string &path, uint64_t maxPixels) {
    const Drawing &drawing = *picture.drawing;
    const wpgrender::BitmapSource bitmaps = bitmapsOf(filter, source, listing, picture);
    std::vector<uint8_t> bytes;
    std::string what;
    // Declared outside the try block so that the share lasts until the bytes are written, not just
    // until they are rendered.
    MemoryShare memory;
    try {
        if (format == DrawingFormat::Png) {
            const wpgrender::RasterSize size =
                wpgrender::rasterSize(drawing, choice.dpi, choice.width, choice.height);
            // Widened to 64 bits first: 70000 x 70000 is 4900000000, which would wrap in 32 bits
            // and could slip under the limit.
            if (uint64_t(size.width) * size.height > maxPixels)
                throw std::runtime_error("a render of " + std::to_string(size.width) + " x " +
                                         std::to_string(size.height) +
                                         " pixels is more than --max-pixels allows (" +
                                         std::to_string(maxPixels) + ")");
            // The surface, and the PNG's bytes at most as large again.
            const uint64_t raster = wpgrender::rasterBytes(size);
            memory.take(2 * raster, "a render of " + std::to_string(size.width) + " x " +
                                        std::to_string(size.height) + " pixels");
            wpgrender::RasterOptions options;
            options.transparent = choice.transparent;
            options.maxBytes = raster;
            bytes = wpgrender::renderPng(drawing, size, bitmaps, options);
            what = std::to_string(size.width) + " x " + std::to_string(size.height) + " pixels, " +
                   (choice.transparent ? "RGBA" : "RGB");
            // A width or height of 0 means not given. Once either is set, the dpi no longer
            // describes the result and is not shown; %g prints 150 as "150".
            if (!choice.width && !choice.height) {
                char dpi[32];
                std::snprintf(dpi, sizeof dpi, ", %g dpi", choice.dpi);
                what += dpi;
            }
        } else {
            bytes =
                wpgrender::renderVector(drawing,
                                        format == DrawingFormat::Svg ? wpgrender::VectorFormat::Svg
                                                                     : wpgrender::VectorFormat::Pdf,
                                        bitmaps);
            what = std::string(format == DrawingFormat::Svg ? "SVG" : "PDF") + ", " +
                   inches(drawing.width) + " x " + inches(drawing.height) + " inches";
        }
    } catch (const wpghost::Error &error) {
        // Passes on the message alone, as a runtime_error like the other failures here.
        throw std::runtime_error(error.what());
    }
    // Reached only after a complete render, so a failed one leaves the file at path untouched.
    writeBytes(bytes, path);
    return what;
}

} // namespace wpgtool
