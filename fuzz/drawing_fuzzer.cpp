// The drawing reader on arbitrary bytes, on the fake kernel: it reads the
// records or fails with a reason that names where; a drawing it gives holds
// together (every shape's points and characters inside the drawing's lists,
// every offset inside the file, the limits kept), and reading the same bytes
// again gives the same; every handle it took is closed.
#include "drawing_reader.hpp"
#include "fake_kernel.hpp"
#include "fuzz_support.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// Small limits, so that inputs reach them.
constexpr size_t kShapes = 2000;
constexpr size_t kPoints = 20000;

wpg::drawing::ReadResult readOnce(fake::Kernel &kernel, wpg::drawing::Drawing &drawing) {
    const int32_t handle = kernel.openForHost("in.wpg");
    wpg::drawing::ReadLimits limits;
    limits.maxShapes = kShapes;
    limits.maxPoints = kPoints;
    const wpg::drawing::ReadResult result = wpg::drawing::readDrawing(handle, drawing, limits);
    kernel.closeForHost(handle);
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fake::Kernel &kernel = fake::Kernel::instance();
    kernel.reset();
    kernel.setJournaling(false);
    kernel.putFile("in.wpg", std::vector<uint8_t>(data, data + size));

    wpg::drawing::Drawing drawing;
    const wpg::drawing::ReadResult result = readOnce(kernel, drawing);
    FUZZ_CHECK(result.ok == result.reason.empty());
    if (!result.ok) FUZZ_CHECK(result.reason.find("offset") != std::string::npos);
    // One shape and one record's points past a limit at most.
    FUZZ_CHECK(drawing.shapes.size() <= kShapes + 1);
    FUZZ_CHECK(drawing.points.size() <= kPoints + 65535);
    for (const wpg::drawing::Shape &shape : drawing.shapes) {
        FUZZ_CHECK(shape.offset >= 16 && shape.offset < size);
        FUZZ_CHECK(uint64_t{shape.firstPoint} + shape.pointCount <= drawing.points.size());
        FUZZ_CHECK(uint64_t{shape.firstChar} + shape.charCount <= drawing.text.size());
        if (shape.kind == wpg::drawing::ShapeKind::Curve) FUZZ_CHECK(shape.pointCount % 3 == 1);
        if (shape.kind == wpg::drawing::ShapeKind::Bitmap)
            FUZZ_CHECK(shape.bitmap < drawing.bitmapRecords);
    }
    for (const char c : drawing.text)
        FUZZ_CHECK(c == '\n' || (c >= 0x20 && c < 0x7F));
    uint32_t skipped = 0;
    for (const wpg::drawing::SkippedType &type : drawing.skipped) {
        FUZZ_CHECK(type.count >= 1 && type.firstOffset < size);
        FUZZ_CHECK(!wpg::drawing::isShapeRecord(type.type));
        skipped += type.count;
    }
    FUZZ_CHECK(skipped == drawing.skippedRecords());

    wpg::drawing::Drawing again;
    const wpg::drawing::ReadResult second = readOnce(kernel, again);
    FUZZ_CHECK(second.ok == result.ok && second.reason == result.reason);
    FUZZ_CHECK(again.shapes.size() == drawing.shapes.size());
    FUZZ_CHECK(again.points.size() == drawing.points.size() && again.text == drawing.text);
    FUZZ_CHECK(kernel.openHandles() == 0);
    return 0;
}
