/*
 * Plays the host's side of a save. prepare() turns the test image into a request, and three static
 * callbacks then hand out the buffers, deliver rows and take the slots back, logging their
 * arguments as they go. The callbacks get no harness argument, so they reach the object through a
 * file-level pointer that the constructor and prepare() set. They share what prepare() built, so
 * it has to run before each save, and the log is read after it. Misuse by the saver is noted as
 * text and the call still returns; only a call with no harness aborts.
 */
#include "save_harness.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace wpgtest {
namespace {

SaveHarness *activeHarness = nullptr;

constexpr uintptr_t kBegunState = 0x5157;
constexpr uintptr_t kDefaultParam1 = 0x1111;
constexpr uintptr_t kDefaultParam2 = 0x2222;
constexpr uint8_t kTableLead = 0xA5; // the 8 bytes before the entries
constexpr uint8_t kRowPoison = 0xEE; // the row buffer before the first row
constexpr int32_t kRowRefused = -999;

// Colour-table entries a saver may read at each depth.
size_t readableEntries(int32_t bitsPerPixel, int32_t colorCount) {
    switch (bitsPerPixel) {
    case 1:
        return 2;
    case 4:
        // Without the clamp a count of -1 would become a huge size_t and prepare() would try to
        // allocate that many entries. A count of 20 gives 16.
        return static_cast<size_t>(std::clamp(colorCount, 0, 16));
    case 8:
        return 256;
    default:
        return 0;
    }
}

} // namespace

uint32_t TestImage::rowLength() const {
    if (width <= 0 || bitsPerPixel <= 0) return 0;
    // The product is taken in 64 bits because width times depth can overflow int32_t. Nine pixels
    // at depth 1 give (9 + 7) / 8 = 2 bytes.
    return static_cast<uint32_t>((int64_t{width} * bitsPerPixel + 7) / 8);
}

TestImage TestImage::blank(int32_t width, int32_t height, int32_t bitsPerPixel) {
    TestImage image;
    image.width = width;
    image.height = height;
    image.bitsPerPixel = bitsPerPixel;
    image.rows.assign(static_cast<size_t>(std::max(height, 0)), Bytes(image.rowLength(), 0));
    return image;
}

SaveHarness::SaveHarness(TestImage testImage, std::string fileName)
    : image(std::move(testImage)), fileName_(std::move(fileName)) {
    activeHarness = this;
}

SaveHarness::~SaveHarness() {
    // A later harness may have taken the pointer over, and destroying this one must not cut that
    // one off.
    if (activeHarness == this) activeHarness = nullptr;
}

SaveRequest *SaveHarness::prepare() {
    // With two harnesses alive, the one prepared last serves the callbacks.
    activeHarness = this;
    bitmap = {};
    bitmap.Width = image.width;
    bitmap.Height = image.height;
    bitmap.BitsPerPixel = image.bitsPerPixel;
    bitmap.RowOrder = image.rowOrder;

    converted = {};
    converted.Width = image.width;
    converted.Height = image.height;
    converted.BitsPerPixel = image.bitsPerPixel;
    converted.ColorCount = image.colorCount;
    converted.XResolution = image.xResolution;
    converted.YResolution = image.yResolution;

    // Colours beyond the readable count are kept: three colours at depth 1 make 3 entries and a
    // block of 8 + 12 = 20 bytes.
    const size_t entries =
        std::max(image.colors.size(), readableEntries(image.bitsPerPixel, image.colorCount));
    colorTable_.assign(8 + 4 * entries, 0);
    std::fill_n(colorTable_.begin(), 8, kTableLead);
    for (size_t k = 0; k < image.colors.size(); ++k)
        std::copy(image.colors[k].begin(), image.colors[k].end(), colorTable_.begin() + 8 + 4 * k);

    // Exactly one row (a byte at least, so that the pointer is never null).
    rowBuffer_.assign(std::max<size_t>(image.rowLength(), 1), kRowPoison);

    request_ = {};
    // The request borrows this pointer, so it must not be used once the harness is gone.
    request_.FileName = fileName_.c_str();
    request_.Bitmap = &bitmap;
    request_.BitsPerPixel = image.bitsPerPixel;
    request_.ConvertParam1 = kDefaultParam1;
    request_.ConvertParam2 = kDefaultParam2;
    request_.ConvertBegin = &SaveHarness::begin;
    request_.ConvertEnd = &SaveHarness::end;
    request_.ConvertRow = &SaveHarness::row;

    // The hooks are left alone, so those set before prepare() still apply, and they carry over to
    // the next save.
    calls_.clear();
    problems_.clear();
    ended_ = false;
    return &request_;
}

int SaveHarness::count(ConversionKind kind) const {
    return static_cast<int>(std::count_if(
        calls_.begin(), calls_.end(), [kind](const ConversionCall &c) { return c.kind == kind; }));
}

std::vector<int32_t> SaveHarness::rowIndices() const {
    std::vector<int32_t> indices;
    for (const ConversionCall &call : calls_) {
        if (call.kind == ConversionKind::Row) indices.push_back(call.index);
    }
    return indices;
}

SaveHarness &SaveHarness::active() {
    if (activeHarness == nullptr) {
        std::fprintf(stderr, "a conversion function was called with no SaveHarness active\n");
        std::abort();
    }
    return *activeHarness;
}

void SaveHarness::checkNotEnded(const char *what) {
    if (ended_) problems_.push_back(std::string(what) + " after ConvertEnd");
}

int32_t SaveHarness::begin(BitmapDescriptor *bitmapArg, BitmapDescriptor **convertedSlot,
                           int32_t bitsPerPixel, uintptr_t *state, uint8_t **rowBufferSlot,
                           int32_t rowCount, uintptr_t param1, uintptr_t param2,
                           uint8_t **colorTableSlot) {
    SaveHarness &h = active();
    h.checkNotEnded("ConvertBegin");
    // This looks at the log before the present call joins it, so any Begin found is an earlier
    // one.
    if (h.count(ConversionKind::Begin) != 0) h.problems_.push_back("a second ConvertBegin");

    ConversionCall call{ConversionKind::Begin, bitmapArg};
    call.descriptorSlot = convertedSlot;
    call.rowBufferSlot = rowBufferSlot;
    call.colorTableSlot = colorTableSlot;
    call.stateAddress = state;
    call.bitsPerPixel = bitsPerPixel;
    call.rowCount = rowCount;
    call.param1 = param1;
    call.param2 = param2;
    call.result = h.hooks.beginResult;
    h.calls_.push_back(call);

    // A result below 1 leaves the three slots and the state as the saver had them, which shows
    // whether it uses them after a refusal.
    if (call.result >= 1) {
        *convertedSlot = &h.converted;
        *rowBufferSlot = h.rowBuffer_.data();
        *colorTableSlot = h.colorTable_.data();
        *state = kBegunState;
        if (h.hooks.editConverted) h.hooks.editConverted(h.converted);
        // Runs after the slots are filled, or its changes would be overwritten. row() compares
        // with the harness's own buffers, so a pointer swapped here and passed on is reported as a
        // problem.
        if (h.hooks.editSlots) h.hooks.editSlots(convertedSlot, rowBufferSlot, colorTableSlot);
    }
    if (h.hooks.onCall) h.hooks.onCall(call);
    return call.result;
}

int32_t SaveHarness::row(BitmapDescriptor *bitmapArg, BitmapDescriptor *convertedArg,
                         uint8_t *rowBufferArg, int32_t index, int32_t rowCount, uintptr_t state,
                         uintptr_t param1, uintptr_t param2, uint8_t *colorTableArg) {
    SaveHarness &h = active();
    h.checkNotEnded("ConvertRow");
    ConversionCall call{ConversionKind::Row, bitmapArg};
    call.index = index;
    call.rowCount = rowCount;
    call.state = state;
    call.param1 = param1;
    call.param2 = param2;
    call.descriptor = convertedArg;
    call.rowBuffer = rowBufferArg;
    call.colorTable = colorTableArg;

    if (convertedArg != &h.converted || rowBufferArg != h.rowBuffer_.data() ||
        colorTableArg != h.colorTable_.data()) {
        h.problems_.push_back("ConvertRow given other pointers than ConvertBegin handed out");
    }
    const bool inRange = index >= 0 && index < h.bitmap.Height;
    if (!inRange) h.problems_.push_back("ConvertRow asked for row " + std::to_string(index));

    // The hook is asked even about a row out of range, but the next line replaces its answer, so
    // such an index never reaches the copy below.
    call.result = h.hooks.rowResult ? h.hooks.rowResult(call) : 1;
    if (!inRange) call.result = kRowRefused;
    // Any result but 1 leaves the buffer as it was: the previous row, or 0xEE bytes before the
    // first.
    if (call.result == 1) {
        const size_t length = h.image.rowLength();
        if (h.image.rowSource) {
            h.image.rowSource(index, h.rowBuffer_.data());
        } else if (static_cast<size_t>(index) < h.image.rows.size()) {
            const Bytes &source = h.image.rows[static_cast<size_t>(index)];
            // A longer source row is cut to the buffer's size. A shorter one leaves the tail
            // untouched: with a row length of 2 and one source byte, the second byte keeps its old
            // value.
            std::copy_n(source.begin(), std::min(length, source.size()), h.rowBuffer_.begin());
        } else {
            h.problems_.push_back("the test image has no row " + std::to_string(index));
        }
    }
    h.calls_.push_back(call);
    if (h.hooks.onCall) h.hooks.onCall(call);
    return call.result;
}

int32_t SaveHarness::end(BitmapDescriptor *bitmapArg, BitmapDescriptor **convertedSlot,
                         uintptr_t *state, uint8_t **rowBufferSlot, uint8_t **colorTableSlot) {
    SaveHarness &h = active();
    if (h.ended_) h.problems_.push_back("a second ConvertEnd");
    h.ended_ = true;

    ConversionCall call{ConversionKind::End, bitmapArg};
    call.descriptorSlot = convertedSlot;
    call.rowBufferSlot = rowBufferSlot;
    call.colorTableSlot = colorTableSlot;
    call.stateAddress = state;
    h.calls_.push_back(call);

    // A Begin that was refused counts as well, because only the kind of call is looked at. The
    // first one logged supplies the addresses to compare with.
    const auto begun = std::find_if(h.calls_.begin(), h.calls_.end(), [](const ConversionCall &c) {
        return c.kind == ConversionKind::Begin;
    });
    if (begun == h.calls_.end()) {
        h.problems_.push_back("ConvertEnd without ConvertBegin");
    } else if (begun->descriptorSlot != convertedSlot || begun->rowBufferSlot != rowBufferSlot ||
               begun->colorTableSlot != colorTableSlot || begun->stateAddress != state ||
               begun->bitmap != bitmapArg) {
        h.problems_.push_back("ConvertEnd given other addresses than ConvertBegin");
    } else {
        // A host releases what it set up and clears the slots.
        *convertedSlot = nullptr;
        *rowBufferSlot = nullptr;
        *colorTableSlot = nullptr;
    }
    if (h.hooks.onCall) h.hooks.onCall(call);
    return 1;
}

} // namespace wpgtest
