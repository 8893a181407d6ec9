/*
 * Plays back a script through the filter entry points: each one reads its results from a single
 * library-wide object and writes what the host passed into the same object. A test gets that
 * object from scriptedFilter(), sets it before the host calls in, and reads the records
 * afterwards. Nothing here clears it between calls, so the vectors of reasons, modules and saved
 * rows grow until the test resets it.
 */
#include "scripted_filter.hpp"

#include "wpg_kernel.h"
#include "wpg_row_length.h"

#include <cstring>

#define EXPORT __attribute__((visibility("default")))

namespace {

ScriptedFilter script;

// A negative width gives 0 here, since the cast to unsigned would turn it into a huge row length.
size_t rowBytes(int32_t width, int32_t depth) {
    return width < 0 ? 0 : wpgRowLength(static_cast<uint32_t>(width), static_cast<uint32_t>(depth));
}

} // namespace

extern "C" {

EXPORT ScriptedFilter *scriptedFilter() {
    return &script;
}

EXPORT int32_t DllMain(void *module, uint32_t reason, void *) noexcept {
    script.dllMainReasons.push_back(reason);
    script.dllMainModules.push_back(module);
    return script.dllMainResult;
}

EXPORT int32_t fltInfo(InfoRequest *request) noexcept {
    script.infoHandle = request->FileHandle;
    // On a scripted failure the host's record stays unwritten.
    if (script.infoResult == STATUS_OK) *request->Info = script.info;
    return script.infoResult;
}

EXPORT int32_t fltLoad(LoadRequest *request) noexcept {
    script.loadedName = request->FileName;
    script.readBufferSize = request->ReadBufferSize;
    BitmapDescriptor *bitmap = request->Bitmap;
    krnInitBitmap(bitmap, script.width, script.height, script.bitsPerPixel);
    bitmap->ColorCount = static_cast<int32_t>(script.palette.size() / 4);
    if (bitmap->ColorCount > 0)
        bitmap->Palette = krnCreatePalette(script.palette.data(), bitmap->ColorCount);
    bitmap->XResolution = script.xResolution;
    bitmap->YResolution = script.yResolution;
    // A row buffer with room to spare, as the loader's, so that a host that
    // copies more than the row length would show it.
    std::vector<uint8_t> buffer(rowBytes(script.width, script.bitsPerPixel) + 16, 0xEE);
    // The buffer is reused, so a scripted row shorter than the one before leaves that row's tail
    // behind it. A row may hold at most the row length plus 16 bytes.
    for (size_t i = 0; i < script.rows.size(); ++i) {
        std::memcpy(buffer.data(), script.rows[i].data(), script.rows[i].size());
        const auto index =
            i < script.rowIndices.size() ? script.rowIndices[i] : static_cast<int32_t>(i);
        // ROW_FIRST follows the order of delivery but ROW_LAST follows the index: with height 3
        // and indices 2, 1, 0 the first call carries both and the last call neither.
        const int32_t flags =
            ROW_ALWAYS | (i == 0 ? ROW_FIRST : 0) | (index == bitmap->Height - 1 ? ROW_LAST : 0);
        const int32_t result = request->RowCallback(request->CallbackContext, bitmap, buffer.data(),
                                                    flags, index, 1, request->CallbackParam);
        if (result != STATUS_OK) return result;
    }
    return script.loadResult;
}

EXPORT int32_t fltSave(SaveRequest *request) noexcept {
    ++script.saveCalls;
    script.savedName = request->FileName;
    script.requestedBitsPerPixel = request->BitsPerPixel;
    script.sourceBitmap = *request->Bitmap;
    BitmapDescriptor *converted = nullptr;
    uint8_t *rowBuffer = nullptr;
    uint8_t *colorTable = nullptr;
    int32_t status = request->ConvertBegin(
        request->Bitmap, &converted, request->BitsPerPixel, &request->ConvertState, &rowBuffer, 1,
        request->ConvertParam1, request->ConvertParam2, &colorTable);
    // Success is 1 or more; a lower result skips the rows and is returned unchanged.
    if (status >= 1) {
        status = STATUS_OK;
        script.converted = *converted;
        script.colorTable.assign(colorTable, colorTable + 8 + 1024);
        const size_t length = rowBytes(converted->Width, converted->BitsPerPixel);
        for (int32_t y = 0; y < request->Bitmap->Height && status == STATUS_OK; ++y) {
            // Row order 2 walks the indices downwards, 2, 1, 0 for height 3, and savedRows keeps
            // that order.
            const int32_t index =
                request->Bitmap->RowOrder == 2 ? request->Bitmap->Height - 1 - y : y;
            status = request->ConvertRow(request->Bitmap, converted, rowBuffer, index, 1,
                                         request->ConvertState, request->ConvertParam1,
                                         request->ConvertParam2, colorTable);
            if (status == STATUS_OK) script.savedRows.emplace_back(rowBuffer, rowBuffer + length);
        }
    }
    // Runs even after a failed begin or row, and takes the slots by address so that their final
    // values can be checked.
    request->ConvertEnd(request->Bitmap, &converted, &request->ConvertState, &rowBuffer,
                        &colorTable);
    script.endedWithNullSlots =
        converted == nullptr && rowBuffer == nullptr && colorTable == nullptr;
    script.saveResult = status;
    return status;
}
}
