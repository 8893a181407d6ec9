// A host for fltSave in tests, fuzzers and benchmarks: an image in memory,
// served through the three conversion functions of a SaveRequest, with hooks
// to bend or fail any of them and a log of every call with its arguments.
//
//   wpgtest::TestImage image = wpgtest::TestImage::blank(8, 1, 1);
//   image.rows[0] = {0x0F};
//   image.colors = {wpgtest::kBlack, wpgtest::kWhite};
//   image.colorCount = 2;
//   wpgtest::SaveHarness harness(image);
//   int32_t status = fltSave(harness.prepare());
//   // harness.rowIndices(), harness.count(ConversionKind::End), harness.problems()
//
// The harness does not call fltSave itself, so it links with whatever code
// is under test. The conversion functions find the harness through a
// process-wide pointer: one harness serves at a time, on one thread (the fake
// kernel is process-wide too).
#pragma once

#include "wpg_filter.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace wpgtest {

using Bytes = std::vector<uint8_t>;
using Bgr0 = std::array<uint8_t, 4>; // a colour-table entry: blue, green, red, 0

inline constexpr Bgr0 kBlack = {0, 0, 0, 0};
inline constexpr Bgr0 kWhite = {255, 255, 255, 0};

// The image as the host's conversion delivers it. ConvertBegin describes it
// with a converted descriptor of these values; ConvertRow copies rows[index].
struct TestImage {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 8;
    std::vector<Bytes> rows; // indexed as the source bitmap numbers them; packed rows
    std::vector<Bgr0> colors;
    int32_t colorCount = 0; // the converted descriptor's ColorCount, whatever `colors` holds
    uint32_t xResolution = 96;
    uint32_t yResolution = 96;
    int32_t rowOrder = 0; // the source bitmap's RowOrder

    // Produces row `index` into `row` (rowLength() bytes) instead of
    // `rows`, for images too large to hold.
    std::function<void(int32_t index, uint8_t *row)> rowSource;

    // Bytes of one packed row: (width x bitsPerPixel + 7) / 8, no fill bytes.
    uint32_t rowLength() const;

    // `height` rows of zero bytes, no colours.
    static TestImage blank(int32_t width, int32_t height, int32_t bitsPerPixel);
};

enum class ConversionKind { Begin, Row, End };

// One call of a conversion function, its arguments as numbers.
struct ConversionCall {
    ConversionKind kind;
    BitmapDescriptor *bitmap;
    // Begin: the slot addresses it was given. End: likewise. Row: unused.
    BitmapDescriptor **descriptorSlot = nullptr;
    uint8_t **rowBufferSlot = nullptr;
    uint8_t **colorTableSlot = nullptr;
    uintptr_t *stateAddress = nullptr; // Begin, End
    int32_t bitsPerPixel = 0;          // Begin
    int32_t rowCount = 0;              // Begin (rows the buffer holds), Row (rows asked)
    int32_t index = -1;                // Row
    uintptr_t state = 0;               // Row: the ConvertState value passed
    uintptr_t param1 = 0, param2 = 0;  // Begin, Row
    // Row: the pointers passed themselves.
    BitmapDescriptor *descriptor = nullptr;
    uint8_t *rowBuffer = nullptr;
    uint8_t *colorTable = nullptr;
    int32_t result = 0; // Begin, Row
};

struct ConversionHooks {
    // What ConvertBegin returns; it fills the three slots only for 1 or more.
    int32_t beginResult = 1;
    // Runs in ConvertBegin once the converted descriptor is filled in, to
    // bend it (another depth, a negative ColorCount, ...).
    std::function<void(BitmapDescriptor &converted)> editConverted;
    // Runs last in a successful ConvertBegin, to change what the slots hold
    // (null, for instance).
    std::function<void(BitmapDescriptor **converted, uint8_t **rowBuffer, uint8_t **colorTable)>
        editSlots;
    // Decides ConvertRow's result from the call (`index`, `state`, ... are
    // filled in; `result` is not). The row is copied into the buffer only for
    // a result of 1. May change the request (e.g. its ConvertState).
    std::function<int32_t(const ConversionCall &call)> rowResult;
    // Runs after every call has been logged, to watch the order of events
    // (against the fake kernel's journal, for instance).
    std::function<void(const ConversionCall &call)> onCall;
};

class SaveHarness {
public:
    explicit SaveHarness(TestImage image, std::string fileName = "out.wpg");
    ~SaveHarness();
    SaveHarness(const SaveHarness &) = delete;
    SaveHarness &operator=(const SaveHarness &) = delete;

    TestImage image;
    ConversionHooks hooks;
    // The source bitmap: Width, Height, BitsPerPixel and RowOrder from the
    // image at prepare(). Its address is the request's Bitmap.
    BitmapDescriptor bitmap{};
    // The converted descriptor that ConvertBegin hands out.
    BitmapDescriptor converted{};

    // Sets the source bitmap, converted descriptor, colour table and row
    // buffer up from `image`, clears the log, and returns the request to pass
    // to fltSave: FileName, Bitmap, BitsPerPixel (the image's),
    // ConvertParam1/2 (0x1111, 0x2222 unless changed afterwards) and the
    // conversion functions. ConvertBegin sets ConvertState to 0x5157.
    SaveRequest *prepare();
    SaveRequest &request() { return request_; }

    const std::vector<ConversionCall> &calls() const { return calls_; }
    int count(ConversionKind kind) const;
    std::vector<int32_t> rowIndices() const;
    // What the conversion functions saw that a saver must not do: a call after
    // ConvertEnd, a second ConvertEnd, a row index out of range, slot
    // addresses at ConvertEnd that differ from ConvertBegin's, ConvertRow
    // pointers other than those handed out. Empty for a well-behaved save.
    const std::vector<std::string> &problems() const { return problems_; }

    // The colour table block as the saver sees it: 8 leading bytes, then the
    // entries, padded with zero entries to as many as the saver may read (2
    // at depth 1, ColorCount up to 16 at depth 4, 256 at depth 8) and no
    // further, so that a sanitizer catches a read past them.
    const Bytes &colorTable() const { return colorTable_; }
    const std::string &fileName() const { return fileName_; }

private:
    static int32_t begin(BitmapDescriptor *bitmap, BitmapDescriptor **converted,
                         int32_t bitsPerPixel, uintptr_t *state, uint8_t **rowBuffer,
                         int32_t rowCount, uintptr_t param1, uintptr_t param2,
                         uint8_t **colorTable);
    static int32_t row(BitmapDescriptor *bitmap, BitmapDescriptor *converted, uint8_t *rowBuffer,
                       int32_t index, int32_t rowCount, uintptr_t state, uintptr_t param1,
                       uintptr_t param2, uint8_t *colorTable);
    static int32_t end(BitmapDescriptor *bitmap, BitmapDescriptor **converted, uintptr_t *state,
                       uint8_t **rowBuffer, uint8_t **colorTable);
    static SaveHarness &active();
    void checkNotEnded(const char *what);

    std::string fileName_;
    SaveRequest request_{};
    Bytes colorTable_;
    Bytes rowBuffer_;
    std::vector<ConversionCall> calls_;
    std::vector<std::string> problems_;
    bool ended_ = false;
};

} // namespace wpgtest
