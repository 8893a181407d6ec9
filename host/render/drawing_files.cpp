// A drawing read from a WPG file or a view through the kernel's services.
#include "drawing_reader.hpp"
#include "render.hpp"
#include "wpg_kernel.h"

namespace wpgrender {

namespace {

wpg::drawing::Drawing readHandle(int32_t handle, const std::string &what) {
    if (handle < 0) throw wpghost::StatusError(STATUS_OPEN_FAILED, "cannot open " + what);
    wpg::drawing::Drawing drawing;
    const wpg::drawing::ReadResult result = wpg::drawing::readDrawing(handle, drawing);
    krnClose(handle);
    if (!result.ok) throw DamagedDrawing("damaged drawing: " + result.reason);
    return drawing;
}

} // namespace

wpg::drawing::Drawing readDrawingFile(const std::string &path) {
    return readHandle(krnOpen(path.c_str(), KRN_OPEN_BINARY, KRN_MODE_READABLE), path);
}

wpg::drawing::Drawing readDrawingView(const wpghost::View &view) {
    return readHandle(krnOpen(view.name(), KRN_OPEN_BINARY, KRN_MODE_READABLE), "the view");
}

} // namespace wpgrender
