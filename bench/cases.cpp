/*
 * Runs the benchmark's operations and reports each outcome as a string, empty on success. A Sample
 * is built once for an image name and height and shared by the operations on it. A load goes
 * through LoadCall: takeRow fills its RowSink as rows arrive, and loadResult judges the sink once
 * the load has returned. A save goes through Conversion, whose buffers the conversion callbacks
 * lend to the saver. The memory cases call fltLoad and fltSave directly over the fake kernel,
 * while the loads that take a SharedFilter need their file written to the path beforehand.
 */
#include "cases.hpp"

#include "codec/row_decoder.hpp"
#include "codec/row_encoder.hpp"
#include "fake_kernel.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <unistd.h>

namespace bench {
namespace {

fake::Kernel &kernel() {
    return fake::Kernel::instance();
}

// The row callback's view of a load: which rows came, and whether they match.
struct RowSink {
    const Image *image;
    Check check;
    uint32_t rows = 0;
    std::string problem;
};

// Returns STATUS_OK even after a mismatch, so the load runs to its end and `rows` counts every row
// delivered. Only the first problem is kept. Under Check::Count the row's bytes are not looked at,
// which keeps the comparison out of the timing.
int32_t takeRow(uintptr_t context, BitmapDescriptor *, uint8_t *row, int32_t, int32_t index,
                int32_t, uintptr_t) {
    auto &sink = *reinterpret_cast<RowSink *>(context);
    if (sink.check == Check::Compare && sink.problem.empty()) {
        // The order of these tests matters: the index must match the count, and the count must be
        // below the height, before image->row() may be asked for that row.
        if (index != static_cast<int32_t>(sink.rows))
            sink.problem = "row " + std::to_string(index) + " came where " +
                           std::to_string(sink.rows) + " was due";
        else if (sink.rows >= sink.image->height)
            sink.problem = "more rows than the image has";
        else if (std::memcmp(row, sink.image->row(sink.rows), sink.image->rowBytes) != 0)
            sink.problem = "row " + std::to_string(sink.rows) + " differs from the source";
    }
    ++sink.rows;
    return STATUS_OK;
}

// A failed status outranks a bad row, and a bad row outranks a wrong count. The count is tested
// under Check::Count too, so a timed load that stops at row 2999 of 3000 still fails.
std::string loadResult(int32_t status, const RowSink &sink) {
    if (status != STATUS_OK) return "the load returned " + std::to_string(status);
    if (!sink.problem.empty()) return sink.problem;
    if (sink.rows != sink.image->height)
        return std::to_string(sink.rows) + " rows delivered of " +
               std::to_string(sink.image->height);
    return {};
}

// One load's request with everything it points to. The request holds the addresses of this
// object's own `bitmap` and `sink`, so a copied or moved LoadCall would still point into the old
// one; build it in place and keep it alive until the load returns.
struct LoadCall {
    BitmapDescriptor bitmap{};
    LoadRequest request{};
    RowSink sink;

    LoadCall(const Sample &sample, const char *fileName, uint32_t readBufferSize, Check check)
        : sink{&sample.image, check, 0, {}} {
        bitmap.BitsPerPixel = static_cast<int32_t>(sample.image.depth);
        request.FileName = fileName;
        request.Bitmap = &bitmap;
        request.RowCallback = takeRow;
        request.ReadBufferSize = readBufferSize;
        request.CallbackContext = reinterpret_cast<uintptr_t>(&sink);
    }
};

// The host's side of a save: the image is already at the file's depth, so
// the conversion hands over its rows as they are.
struct Conversion {
    const Image *image;
    BitmapDescriptor converted{};
    std::vector<uint8_t> row;
    std::array<uint8_t, 8 + 1024> colorTable;
};

// Lends the saver the descriptor, row buffer and color table held by the Conversion that
// ConvertParam1 points to. They stay owned by the caller's local object, which must outlive the
// save, and so endConversion has nothing to release.
int32_t beginConversion(BitmapDescriptor *, BitmapDescriptor **converted, int32_t, uintptr_t *,
                        uint8_t **rowBuffer, int32_t, uintptr_t param1, uintptr_t,
                        uint8_t **colorTable) {
    auto &conversion = *reinterpret_cast<Conversion *>(param1);
    *converted = &conversion.converted;
    *rowBuffer = conversion.row.data();
    *colorTable = conversion.colorTable.data();
    return STATUS_OK;
}

// The index is used unchecked and must lie within the image; `rowBuffer` is the Conversion's
// `row`, sized to exactly the rowBytes copied here.
int32_t convertRow(BitmapDescriptor *, BitmapDescriptor *, uint8_t *rowBuffer, int32_t index,
                   int32_t, uintptr_t, uintptr_t param1, uintptr_t, uint8_t *) {
    const auto &conversion = *reinterpret_cast<const Conversion *>(param1);
    const Image &image = *conversion.image;
    std::memcpy(rowBuffer, image.row(static_cast<uint32_t>(index)), image.rowBytes);
    return STATUS_OK;
}

int32_t endConversion(BitmapDescriptor *, BitmapDescriptor **, uintptr_t *, uint8_t **,
                      uint8_t **) {
    return STATUS_OK;
}

// The prefix keeps a saved file apart from the one loadFromMemory stores under memoryName. With
// one shared name, a load could find the saver's output, which for a shaped sample holds different
// codes.
std::string outputName(const Sample &sample) {
    return "saved-" + sample.memoryName;
}

} // namespace

// Names must be unique, since sample() builds its key from them. Order matters as well: the
// read-buffer cases pick their photo by index 2.
const std::vector<ImageCase> &imageCases() {
    static const std::vector<ImageCase> cases = {
        {"d8-literal-heavy", Content::Noise, 8},
        {"d8-run-heavy", Content::Flat, 8},
        {"d8-photo-like", Content::Photo, 8},
        {"d4-photo-like", Content::Photo, 4},
        {"d4-run-heavy", Content::Flat, 4},
        {"d1-photo-like", Content::Photo, 1},
        {"d1-text-page", Content::Text, 1},
        {"d8-dithered-photo", Content::Photo, 8, true, Shape::DitheredPhoto8},
        {"d4-dithered-photo", Content::Photo, 4, true, Shape::DitheredPhoto4},
        {"d1-dithered-photo", Content::Photo, 1, true, Shape::DitheredPhoto1},
    };
    return cases;
}

// The key joins name and height, so d8-photo-like at 3000 rows is kept as "d8-photo-like-h3000"
// and another height gets its own Sample. Samples are never erased, so the returned reference and
// pointers taken from it stay valid until the program's statics are destroyed.
const Sample &sample(const ImageCase &kind, uint32_t height) {
    static std::map<std::string, std::unique_ptr<Sample>> samples;
    const std::string key = std::string(kind.name) + "-h" + std::to_string(height);
    std::unique_ptr<Sample> &slot = samples[key];
    if (!slot) {
        slot = std::make_unique<Sample>();
        slot->name = kind.name;
        if (kind.shaped) {
            ShapedRows rows = makeShapedRows(kind.shape, kWidth, height);
            slot->image = std::move(rows.image);
            slot->shapedFile = fileWithCodes(slot->image, rows.codes);
            slot->shaped = true;
        } else {
            slot->image = makeImage(kind.content, kind.depth, kWidth, height);
        }
        // Shaped samples need this file too: it is what a save of their image is compared with,
        // while loads read shapedFile.
        slot->file = referenceFile(slot->image);
        const auto codes = [](const ReferenceFile &file) {
            return countCodes(file.bytes.data() + file.codedOffset, file.codedSize);
        };
        // loadFile() chooses by `shaped`, so both the flag and the files must be set before this
        // count.
        slot->loadCodes = codes(slot->loadFile());
        slot->saveCodes = codes(slot->file);
        slot->memoryName = key + ".wpg";
    }
    return *slot;
}

std::string loadFromMemory(const Sample &sample, uint32_t readBufferSize, Check check) {
    // The file is stored only when absent, so repeated timed calls pay for a lookup and not for
    // another copy. After a reset of the kernel the next call stores it again.
    if (!kernel().hasFile(sample.memoryName))
        kernel().putFile(sample.memoryName, sample.loadFile().bytes);
    LoadCall call(sample, sample.memoryName.c_str(), readBufferSize, check);
    const int32_t status = fltLoad(&call.request);
    return loadResult(status, call.sink);
}

std::string loadFromFile(const SharedFilter &filter, const Sample &sample, const std::string &path,
                         uint32_t readBufferSize, Check check) {
    LoadCall call(sample, path.c_str(), readBufferSize, check);
    const int32_t status = filter.load(call.request);
    // Done before the result is judged, so a failed load or a differing row does not skip the
    // release.
    filter.releasePalette(call.bitmap.Palette);
    return loadResult(status, call.sink);
}

std::string loadFromView(const SharedFilter &filter, const Sample &sample, const std::string &path,
                         uint32_t readBufferSize, Check check) {
    const std::vector<uint8_t> &bytes = sample.loadFile().bytes;
    // The two ranges meet at byte 16: a file of 1000 bytes gives 16 from memory and 984 from the
    // path. The file must hold at least 16 bytes, or the unsigned subtraction wraps.
    const KrnViewRange ranges[] = {
        {KRN_VIEW_MEMORY, bytes.data(), -1, nullptr, 0, 16},
        {KRN_VIEW_PATH, nullptr, -1, path.c_str(), 16, bytes.size() - 16},
    };
    const char *name = filter.registerView(ranges, 2);
    if (name == nullptr) return "the view was refused";
    LoadCall call(sample, name, readBufferSize, check);
    const int32_t status = filter.load(call.request);
    filter.releasePalette(call.bitmap.Palette);
    // Must follow the load, which opens the view by this name, and comes before the result is
    // judged so that a failed load also gives the view up.
    filter.unregisterView(name);
    return loadResult(status, call.sink);
}

std::string saveToMemory(const Sample &sample, Check check) {
    const Image &image = sample.image;
    Conversion conversion{
        &image, {}, std::vector<uint8_t>(image.rowBytes), colorTableFor(image.depth)};
    conversion.converted.Width = static_cast<int32_t>(image.width);
    conversion.converted.Height = static_cast<int32_t>(image.height);
    conversion.converted.BitsPerPixel = static_cast<int32_t>(image.depth);
    conversion.converted.ColorCount = colorCountFor(image.depth);
    conversion.converted.XResolution = kResolution;
    conversion.converted.YResolution = kResolution;
    // A copy, so that the source bitmap and the converted one are separate objects with equal
    // fields.
    BitmapDescriptor bitmap = conversion.converted;

    const std::string name = outputName(sample);
    SaveRequest request{};
    request.FileName = name.c_str();
    request.Bitmap = &bitmap;
    request.BitsPerPixel = static_cast<int32_t>(image.depth);
    request.ConvertParam1 = reinterpret_cast<uintptr_t>(&conversion);
    request.ConvertBegin = beginConversion;
    request.ConvertRow = convertRow;
    request.ConvertEnd = endConversion;
    const int32_t status = fltSave(&request);
    if (status != STATUS_OK) return "the save returned " + std::to_string(status);
    // Compared with `file` and not loadFile(), because the saver codes the rows its own way
    // whatever codes a shaped sample was loaded from.
    if (check == Check::Compare && kernel().file(name) != sample.file.bytes)
        return "the saved file differs from the expected bytes";
    return {};
}

bool rowDecoderAvailable() {
    return true;
}

std::string decodeRowsOnly(const Sample &sample, Check check) {
    const Image &image = sample.image;
    // The coded rows as one buffer, and a row buffer of the loader's size.
    thread_local std::vector<uint8_t> row;
    // Four bytes a pixel plus 16 at every depth, so 16016 bytes for a width of 4000. The buffer is
    // kept between calls, so repeated runs at one width do not allocate.
    row.resize(size_t{4} * image.width + 16);
    const ReferenceFile &file = sample.loadFile();
    wpg::CodedInput input = wpg::plainInput(file.bytes.data() + file.codedOffset, file.codedSize);
    wpg::RowDecoder decoder;
    decoder.row = row.data();
    decoder.rowLength = image.rowBytes;
    decoder.capacity = static_cast<uint32_t>(row.size());
    for (uint32_t y = 0; y < image.height; ++y) {
        // `input` carries the position in the codes from one row to the next, so rows can only be
        // decoded in order and a failed row ends the run.
        if (wpg::decodeRow(decoder, input) != wpg::RowStatus::Complete)
            return "row " + std::to_string(y) + " did not decode";
        if (check == Check::Compare && std::memcmp(row.data(), image.row(y), image.rowBytes) != 0)
            return "row " + std::to_string(y) + " differs from the source";
    }
    return {};
}

std::string encodeRowsOnly(const Sample &sample, Check check) {
    const Image &image = sample.image;
    // Rows are coded one after another into one buffer, as the saver does
    // into its output buffer, without the file around them.
    thread_local std::vector<uint8_t> out;
    out.resize(static_cast<size_t>(wpg::maxCodedRowLength(image.rowBytes)));
    size_t total = 0;
    const uint8_t *expected = sample.file.bytes.data() + sample.file.codedOffset;
    for (uint32_t y = 0; y < image.height; ++y) {
        // Each row is written from the start of `out`, which therefore needs room for just one row
        // at its longest; `total` tells where its codes belong in the expected file.
        const size_t size = wpg::encodeRow(image.row(y), image.rowBytes, false, out.data());
        if (check == Check::Compare) {
            // The length is tested first so that memcmp stays inside the coded part: with 990 of
            // 1000 bytes matched, a row of 20 is refused unread.
            if (total + size > sample.file.codedSize ||
                std::memcmp(out.data(), expected + total, size) != 0)
                return "row " + std::to_string(y) + " codes differently";
        }
        total += size;
    }
    // Catches rows that code too short in total, and is the one check made under Check::Count.
    if (total != sample.file.codedSize) return "the rows code to a different length";
    return {};
}

namespace {

// Rows of noise made on demand from the row index alone.
int32_t makeRow(BitmapDescriptor *, BitmapDescriptor *converted, uint8_t *rowBuffer, int32_t index,
                int32_t, uintptr_t, uintptr_t, uintptr_t, uint8_t *) {
    // The + 1 starts row 0 from state 1; from 0 the shifts below would yield 0 for every pixel.
    // Row 0 begins 0, 4, 157.
    uint32_t state = static_cast<uint32_t>(index) * 2654435761u + 1;
    uint8_t previous = 0;
    for (int32_t x = 0; x < converted->Width; ++x) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        auto value = static_cast<uint8_t>(state >> 24);
        // Keeps neighbours unequal, so a row holds no runs. The cast wraps: a second 255 becomes
        // 0.
        if (x > 0 && value == previous) value = static_cast<uint8_t>(value + 1);
        rowBuffer[x] = previous = value;
    }
    return STATUS_OK;
}

} // namespace

std::string saveStreamed(const SharedFilter &filter, const std::string &path, uint32_t height) {
    // The image is null because makeRow never reads it; convertRow would, and cannot be used here.
    // One row of kWidth bytes is enough at depth 8.
    Conversion conversion{nullptr, {}, std::vector<uint8_t>(kWidth), colorTableFor(8)};
    conversion.converted.Width = static_cast<int32_t>(kWidth);
    conversion.converted.Height = static_cast<int32_t>(height);
    conversion.converted.BitsPerPixel = 8;
    conversion.converted.ColorCount = 256;
    BitmapDescriptor bitmap = conversion.converted;
    SaveRequest request{};
    request.FileName = path.c_str();
    request.Bitmap = &bitmap;
    request.BitsPerPixel = 8;
    request.ConvertParam1 = reinterpret_cast<uintptr_t>(&conversion);
    request.ConvertBegin = beginConversion;
    request.ConvertRow = makeRow;
    request.ConvertEnd = endConversion;
    const int32_t status = filter.save(request);
    return status == STATUS_OK ? std::string{} : "the save returned " + std::to_string(status);
}

const std::string &scratchDirectory() {
    struct Scratch {
        std::string path;
        Scratch() {
            const char *base = std::getenv("TMPDIR");
            std::string pattern =
                std::string(base != nullptr ? base : "/tmp") + "/wpg-bench-XXXXXX";
            // mkdtemp fills in the X's within `pattern` itself. On failure `path` stays empty, and
            // the destructor then removes nothing.
            if (mkdtemp(pattern.data()) != nullptr) path = pattern;
        }
        ~Scratch() {
            if (path.empty()) return;
            std::error_code ignored;
            // The error_code overload reports failure without throwing a filesystem error out of a
            // destructor.
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Scratch scratch;
    return scratch.path;
}

std::string writeBytes(const std::vector<uint8_t> &bytes, const std::string &path) {
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return "cannot create " + path;
    const size_t written = std::fwrite(bytes.data(), 1, bytes.size(), file);
    // Closed before either result is tested, so a short write does not leak the handle. The close
    // counts as part of the write because buffered bytes may only reach the file then.
    const bool closed = std::fclose(file) == 0;
    if (written != bytes.size() || !closed) return "cannot write " + path;
    return {};
}

} // namespace bench
