// A stand-in filter library for testing the host API's plumbing: its entry
// points follow a script that the test sets, and record what the host
// handed them. The test reaches the script through scriptedFilter().
#pragma once

#include "wpg_filter.h"

#include <cstdint>
#include <string>
#include <vector>

struct ScriptedFilter {
    // DllMain
    std::vector<uint32_t> dllMainReasons;
    std::vector<void *> dllMainModules;
    int32_t dllMainResult = 1;

    // fltInfo: the record it fills, and the handle it was given.
    ImageInfo info{};
    int32_t infoResult = STATUS_OK;
    int32_t infoHandle = -1;

    // fltLoad: sets the descriptor up as the real loader does, makes a
    // palette of `palette` (4 bytes per entry) when it is not empty, and
    // delivers `rows`; then returns `loadResult`, or the callback's result.
    int32_t width = 0, height = 0, bitsPerPixel = 8;
    uint16_t xResolution = 96, yResolution = 96;
    std::vector<uint8_t> palette;
    std::vector<std::vector<uint8_t>> rows;
    std::vector<int32_t> rowIndices; // when set, the index given with each row
    int32_t loadResult = STATUS_OK;
    std::string loadedName;
    uint32_t readBufferSize = 0;

    // fltSave: calls ConvertBegin, ConvertRow for each row, ConvertEnd, and
    // keeps what they gave.
    int32_t saveCalls = 0;
    std::string savedName;
    int32_t requestedBitsPerPixel = 0;
    BitmapDescriptor sourceBitmap{};
    BitmapDescriptor converted{};
    std::vector<uint8_t> colorTable; // 8 + 1024 bytes, as the saver reads them
    std::vector<std::vector<uint8_t>> savedRows;
    int32_t saveResult = 0; // what fltSave returned
    bool endedWithNullSlots = false;

    void reset() { *this = ScriptedFilter{}; }
};

extern "C" ScriptedFilter *scriptedFilter();
