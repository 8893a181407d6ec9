/*
 * Drives one fltLoad call and records what comes back. runLoad() builds a request whose callback
 * context points to a Session on its own stack; collectRow() finds the options and the outcome
 * through it and appends a row at each call. When the load returns, the palette is looked up in
 * the fake kernel by the handle left in the descriptor.
 */
#include "load_harness.hpp"

#include "fake_kernel.hpp"
#include "wpg_row_length.h"

#include <cstring>

namespace wpgtest {
namespace {

// Borrowed pointers to locals and arguments of runLoad(), valid only while it runs.
struct Session {
    const LoadOptions *options;
    const LoadRequest *request;
    LoadOutcome *outcome;
};

int32_t collectRow(uintptr_t context, BitmapDescriptor *bitmap, uint8_t *row, int32_t flags,
                   int32_t index, int32_t rowCount, uintptr_t param) {
    auto &session = *reinterpret_cast<Session *>(context);
    const LoadOptions &options = *session.options;
    // Read from the live descriptor at each call, so a change made by onRow affects the length
    // copied for later rows. The row buffer must hold at least this many bytes.
    const uint32_t length = options.rowBytes != 0
                                ? options.rowBytes
                                : packedRowLength(bitmap->Width, bitmap->BitsPerPixel);
    DeliveredRow delivered{Bytes(row, row + length),
                           flags,
                           index,
                           rowCount,
                           context == session.request->CallbackContext,
                           bitmap == session.request->Bitmap,
                           param == session.request->CallbackParam,
                           row};
    // Stored before onRow runs, because onRow may alter the buffer; a row whose callback returns
    // an error is therefore still in the outcome.
    session.outcome->rows.push_back(std::move(delivered));
    return options.onRow ? options.onRow(index, row, bitmap) : STATUS_OK;
}

} // namespace

BitmapDescriptor LoadOptions::defaultDescriptor() {
    BitmapDescriptor descriptor{};
    descriptor.BitsPerPixel = 8;
    return descriptor;
}

std::vector<Bytes> LoadOutcome::rowBytes() const {
    std::vector<Bytes> bytes;
    for (const DeliveredRow &row : rows)
        bytes.push_back(row.bytes);
    return bytes;
}

std::vector<int32_t> LoadOutcome::flags() const {
    std::vector<int32_t> values;
    for (const DeliveredRow &row : rows)
        values.push_back(row.flags);
    return values;
}

std::vector<int32_t> LoadOutcome::indices() const {
    std::vector<int32_t> values;
    for (const DeliveredRow &row : rows)
        values.push_back(row.index);
    return values;
}

// Tested before the cast, since a width of -1 would turn into 4294967295.
uint32_t packedRowLength(int32_t width, int32_t bitsPerPixel) {
    if (width <= 0) return 0;
    return wpgRowLength(static_cast<uint32_t>(width), static_cast<uint32_t>(bitsPerPixel));
}

LoadOutcome runLoad(const LoadOptions &options) {
    LoadOutcome outcome;
    outcome.descriptor = options.descriptor;
    LoadRequest request;
    // Clears every field first, so those not set below reach the loader as zero.
    std::memset(&request, 0, sizeof request);
    Session session{&options, &request, &outcome};
    request.FileName = options.fileName.c_str();
    request.Bitmap = &outcome.descriptor;
    request.RowCallback = &collectRow;
    request.CallbackParam = options.callbackParam;
    request.ReadBufferSize = options.readBufferSize;
    request.CallbackContext = reinterpret_cast<uintptr_t>(&session);

    outcome.status = fltLoad(&request);

    // Copied out, because the kernel deletes its palettes on reset() and the outcome may outlive
    // that.
    if (const fake::Palette *palette =
            fake::Kernel::instance().palette(outcome.descriptor.Palette)) {
        outcome.hasPalette = true;
        outcome.paletteCount = palette->count;
        outcome.paletteEntries = palette->entries;
    }
    return outcome;
}

// Call::text() leaves the size out of a free, so it is added here from args[0], where free()
// records it; an unknown block shows as krnFree(-1).
std::vector<std::string> journalLines() {
    std::vector<std::string> lines;
    for (const fake::Call &call : fake::Kernel::instance().journal()) {
        lines.push_back(call.service == fake::Service::Free
                            ? "krnFree(" + std::to_string(call.args[0]) + ")"
                            : call.text());
    }
    return lines;
}

LoadOutcome loadFile(const Bytes &file, const LoadOptions &options) {
    fake::Kernel::instance().putFile(options.fileName, file);
    return runLoad(options);
}

} // namespace wpgtest
