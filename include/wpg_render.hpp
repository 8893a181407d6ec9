// Drawings through the host API: the vector pictures of WPG version 1 files
// and of the graphics streams of WordPerfect 5.x documents, rendered with
// cairo to RGBA rows or to PNG, SVG or PDF bytes. In the render library
// (wpgrender) of the native build, beside the kernel library it uses.
//
//   wpghost::Drawing drawing = wpghost::readDrawing("clipart.wpg");
//   wpghost::RenderedDrawing png =
//       wpghost::renderDrawing(drawing, wpghost::RenderFormat::Png, {});
//
// Placed bitmaps are drawn when a filter and the file are given; otherwise
// the shapes alone.
#pragma once

#include "wpg_host.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace wpghost {

// A drawing read from its records; opaque but for what describes it.
class WPG_HOST_API Drawing {
public:
    uint16_t pageWidth() const noexcept; // in 1/1200 inch
    uint16_t pageHeight() const noexcept;
    size_t shapes() const noexcept;
    uint32_t skippedRecords() const noexcept;
    // The record types skipped, once each, in the order met.
    std::vector<uint8_t> skippedTypes() const;

    struct Model;
    explicit Drawing(std::shared_ptr<const Model> model);
    const Model &model() const noexcept { return *model_; }

private:
    std::shared_ptr<const Model> model_;
};

// The drawing of a WPG file, or of a view's bytes (a header, then a record
// stream: see documentPictureView for a document's streams). Throws Error
// for a stream without shape records ("no drawing in it") or one whose
// records do not fit ("damaged drawing: ...").
WPG_HOST_API Drawing readDrawing(const std::string &file);
WPG_HOST_API Drawing readDrawing(const View &view);

enum class RenderFormat { Rgba, Png, Svg, Pdf };

struct RenderOptions {
    double dpi = 150;    // for Rgba and Png
    uint32_t width = 0;  // pixels; with height 0 the aspect is kept
    uint32_t height = 0; // pixels; with width 0 the aspect is kept
    bool transparent = false;
    // A raster whose surface needs more is refused before anything is drawn.
    uint64_t maxBytes = uint64_t{1} << 30;
};

struct RenderedDrawing {
    uint32_t width = 0, height = 0; // pixels for Rgba and Png; 0 for Svg and Pdf
    std::vector<uint8_t> bytes;     // Rgba: rows top first, 4 bytes a pixel; else the file's bytes
};

WPG_HOST_API RenderedDrawing renderDrawing(const Drawing &drawing, RenderFormat format,
                                           const RenderOptions &options);
// The same with the drawing's placed bitmaps, loaded by `filter` from the WPG
// file `file` the drawing was read from.
WPG_HOST_API RenderedDrawing renderDrawing(const Drawing &drawing, RenderFormat format,
                                           const RenderOptions &options, const Filter &filter,
                                           const std::string &file);

} // namespace wpghost
