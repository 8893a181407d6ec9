// The four exported entry points. Each is a thin, noexcept C function: the
// work and its status codes live in the codec.
#include "info_query.hpp"
#include "loader.hpp"
#include "saver.hpp"
#include "wpg_export.h"
#include "wpg_filter.h"

extern "C" {

// The load and unload notification: the filter has no module-wide state, so
// every reason is answered with TRUE. On Windows the C runtime's DLL entry
// calls this for every reason once its own set-up is done.
WPG_EXPORT int32_t WPG_SYSTEM_CALL DllMain(void *, uint32_t, void *) noexcept {
    return 1;
}

WPG_EXPORT int32_t fltInfo(InfoRequest *request) noexcept {
    return wpg::queryInfo(*request);
}

WPG_EXPORT int32_t fltLoad(LoadRequest *request) noexcept {
    return wpg::loadBitmap(*request);
}

WPG_EXPORT int32_t fltSave(SaveRequest *request) noexcept {
    return wpg::saveBitmap(*request);
}
}
