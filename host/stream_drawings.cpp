// Drawings for the shared listing, read by the drawing reader through the
// kernel's file services: from the file by its path, or from a view of the
// caller's memory.
#include "stream_drawings.hpp"

#include "drawing_reader.hpp"
#include "wpg_kernel.h"

namespace wpghost {

namespace {

DrawnRecords readHandle(int32_t handle) {
    DrawnRecords drawn;
    if (handle < 0) return drawn;
    auto drawing = std::make_shared<wpg::drawing::Drawing>();
    const wpg::drawing::ReadResult read = wpg::drawing::readDrawing(handle, *drawing);
    krnClose(handle);
    if (!read.ok) drawn.problem = "damaged drawing: " + read.reason;
    drawn.records = std::move(drawing);
    return drawn;
}

DrawnRecords readView(const View &view) {
    return readHandle(krnOpen(view.name(), KRN_OPEN_BINARY, KRN_MODE_READABLE));
}

// A WPG version 1 file whose header is whole: its records may hold a drawing.
bool holdsRecords(const FileContents &contents) {
    const FileKind kind = contents.kind;
    return kind == FileKind::Pictures || kind == FileKind::VectorOnly ||
           kind == FileKind::UnsupportedDepth ||
           (kind == FileKind::Damaged && contents.majorVersion == 1);
}

} // namespace

bool DrawnRecords::isDrawing() const noexcept {
    return records && records->shapeCount() > 0;
}

DrawnRecords fileDrawing(const InputBytes &input, const FileContents &contents) {
    if (!holdsRecords(contents) || contents.majorVersion == 2) return {};
    if (input.data == nullptr)
        return readHandle(krnOpen(input.path.c_str(), KRN_OPEN_BINARY, KRN_MODE_READABLE));
    return readView(View({{KRN_VIEW_MEMORY, input.data, -1, nullptr, 0, input.size}}));
}

DrawnRecords streamDrawing(const InputBytes &input, const DocumentStream &stream) {
    if (input.data == nullptr) return readView(documentPictureView(input.path, stream, 1));
    return readView(documentPictureView(input.data, stream, 1));
}

} // namespace wpghost
