#include "scan_cases.hpp"

#include "layout.hpp"

#include <filesystem>

namespace bench {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kMixBytes = 8 << 20;

void put16(Bytes &out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

Bytes fileStart() {
    // The header, then the start record of a 1 x 1 image.
    Bytes start;
    for (const uint8_t byte : wpg::kFileHeaderAsWritten)
        start.push_back(byte);
    for (const uint8_t byte : {0x0F, 6, 1, 0, 1, 0, 1, 0})
        start.push_back(byte);
    return start;
}

// A 1 x 1 depth-8 bitmap (the row: a literal of one byte), the end record, and
// enough bytes after them for the 768 bytes a colormap record before them
// may claim.
void finish(Bytes &out) {
    for (const uint8_t byte : {0x0B, 12, 1, 0, 1, 0, 8, 0, 44, 1, 44, 1, 0x01, 0x05, 0x10, 0})
        out.push_back(byte);
    out.resize(out.size() + 768, 0);
}

// A record of `type` with `length` data bytes, in the shortest length form.
void record(Bytes &out, uint8_t type, uint32_t length) {
    out.push_back(type);
    if (length < 0xFF) {
        out.push_back(static_cast<uint8_t>(length));
    } else if (length < 0x8000) {
        out.push_back(0xFF);
        put16(out, length);
    } else {
        out.push_back(0xFF);
        put16(out, (length >> 16) | 0x8000);
        put16(out, length & 0xFFFF);
    }
    for (uint32_t k = 0; k < length; ++k)
        out.push_back(static_cast<uint8_t>(k * 7));
}

Bytes zeroLength() {
    Bytes out = fileStart();
    while (out.size() < kMixBytes)
        record(out, 0x01, 0);
    finish(out);
    return out;
}

// Each record says 4 bytes (start 0, count 256) and so has 768 bytes of
// entries read from the records after it.
Bytes colormapClaims() {
    Bytes out = fileStart();
    while (out.size() < kMixBytes) {
        for (const uint8_t byte : {0x0E, 4, 0, 0, 0, 1})
            out.push_back(byte);
    }
    finish(out);
    return out;
}

// Vector drawing records of the sizes they come in (lines and fills of a few
// bytes, polylines of hundreds, text and embedded data of thousands), every
// length form among them, and a 16-entry colormap now and then.
Bytes drawingMix() {
    Bytes out = fileStart();
    const struct {
        uint8_t type;
        uint32_t length;
    } cycle[] = {{0x01, 2},   {0x02, 6},   {0x05, 10}, {0x03, 8},    {0x04, 0},  {0x06, 30},
                 {0x0C, 200}, {0x07, 600}, {0x11, 18}, {0x12, 2400}, {0x09, 48}, {0x13, 40000}};
    while (out.size() < kMixBytes) {
        for (const auto &each : cycle)
            record(out, each.type, each.length);
        out.push_back(0x0E);
        out.push_back(4 + 3 * 16);
        for (const uint8_t byte : {0, 0, 16, 0})
            out.push_back(byte);
        for (int k = 0; k < 3 * 16; ++k)
            out.push_back(static_cast<uint8_t>(k * 5));
    }
    finish(out);
    return out;
}

int32_t ignoreRow(uintptr_t, BitmapDescriptor *, uint8_t *, int32_t, int32_t, int32_t, uintptr_t) {
    return STATUS_OK;
}

} // namespace

const std::vector<ScanMix> &scanMixes() {
    static const std::vector<ScanMix> mixes = {
        {"zero-length", zeroLength()},
        {"colormap-claims-256", colormapClaims()},
        {"drawing-mix", drawingMix()},
    };
    return mixes;
}

std::string describeFile(const SharedFilter &filter, const std::string &path) {
    const int32_t handle = filter.openForReading(path.c_str());
    if (handle < 0) return "cannot open " + path;
    ImageInfo info{};
    InfoRequest request{};
    request.FileHandle = handle;
    request.Info = &info;
    const int32_t status = filter.info(request);
    filter.close(handle);
    if (status != STATUS_OK) return "fltInfo returned " + std::to_string(status);
    if (info.Width != 1 || info.Height != 1) return "fltInfo found the wrong bitmap";
    return {};
}

namespace {

std::string loadNamed(const SharedFilter &filter, const char *name) {
    BitmapDescriptor bitmap{};
    bitmap.BitsPerPixel = 8;
    LoadRequest request{};
    request.FileName = name;
    request.Bitmap = &bitmap;
    request.RowCallback = ignoreRow;
    request.ReadBufferSize = 64 * 1024;
    const int32_t status = filter.load(request);
    filter.releasePalette(bitmap.Palette);
    if (status != STATUS_OK) return "fltLoad returned " + std::to_string(status);
    if (bitmap.Width != 1 || bitmap.Height != 1) return "fltLoad found the wrong bitmap";
    return {};
}

// Every mix begins with the same 16-byte header.
const auto &kHeader = wpg::kFileHeaderAsWritten;

} // namespace

std::string loadSmallFile(const SharedFilter &filter, const std::string &path) {
    return loadNamed(filter, path.c_str());
}

std::string loadSmallFileThroughView(const SharedFilter &filter, const std::string &path) {
    const KrnViewRange ranges[] = {
        {KRN_VIEW_MEMORY, kHeader.data(), -1, nullptr, 0, kHeader.size()},
        {KRN_VIEW_PATH, nullptr, -1, path.c_str(), 16, std::filesystem::file_size(path) - 16},
    };
    const char *name = filter.registerView(ranges, 2);
    if (name == nullptr) return "the view was refused";
    std::string problem = loadNamed(filter, name);
    filter.unregisterView(name);
    return problem;
}

} // namespace bench
