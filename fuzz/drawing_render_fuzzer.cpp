// Reading and rendering a drawing on arbitrary bytes: whatever the reader
// accepts renders, on small pages, to RGBA rows of their exact size (with
// any coordinates, far outside the page included), and to SVG; nothing it
// refuses reaches cairo.
#include "drawing_reader.hpp"
#include "fake_kernel.hpp"
#include "fuzz_support.hpp"
#include "render.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

// Text once before any input: the font caches that cairo and fontconfig keep
// for the process are made here, not counted against the first input that
// prints text.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    wpg::drawing::Drawing drawing;
    drawing.width = drawing.height = 1200;
    drawing.text = "Warm";
    wpg::drawing::Shape text;
    text.kind = wpg::drawing::ShapeKind::Text;
    text.recordType = wpg::drawing::kTextBox;
    text.box = {0, 0, 1200, 1200};
    text.characterHeight = 300;
    text.charCount = 4;
    drawing.shapes.push_back(text);
    wpgrender::renderRgba(drawing, {16, 16}, {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fake::Kernel &kernel = fake::Kernel::instance();
    kernel.reset();
    kernel.setJournaling(false);
    kernel.putFile("in.wpg", std::vector<uint8_t>(data, data + size));
    const int32_t handle = kernel.openForHost("in.wpg");
    wpg::drawing::ReadLimits limits;
    limits.maxShapes = 500;
    limits.maxPoints = 5000;
    wpg::drawing::Drawing drawing;
    const wpg::drawing::ReadResult result = wpg::drawing::readDrawing(handle, drawing, limits);
    kernel.closeForHost(handle);
    if (!result.ok || drawing.width == 0 || drawing.height == 0) return 0;
    // The last byte picks a small page: 1 to 64 pixels a side.
    const uint32_t side = size > 0 ? 1u + data[size - 1] % 64u : 1u;
    const wpgrender::RasterSize pixels{side, 65u - side};
    wpgrender::RasterOptions options;
    options.transparent = (size & 1) != 0;
    const std::vector<uint8_t> rows = wpgrender::renderRgba(drawing, pixels, {}, options);
    FUZZ_CHECK(rows.size() == size_t{4} * pixels.width * pixels.height);
    if (!options.transparent)
        for (size_t i = 3; i < rows.size(); i += 4)
            FUZZ_CHECK(rows[i] == 255);
    // Vector output is bounded by the shapes: small drawings only.
    if (drawing.shapes.size() <= 50) {
        const std::vector<uint8_t> svg =
            wpgrender::renderVector(drawing, wpgrender::VectorFormat::Svg, {});
        FUZZ_CHECK(svg.size() > 5 && svg[0] == '<');
    }
    return 0;
}
