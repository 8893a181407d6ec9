/*
 * Decodes coded rows a byte at a time and serves the same data in windows, each noting the bytes
 * taken when a window ran out. A repeat count outlasts the call that read it, so rows must be
 * decoded in order. A repeated row reads and stores nothing, leaving the buffer's last row to
 * stand.
 */
#include "control_decoder.hpp"

#include <algorithm>

namespace control {

bool Decoder::take(uint8_t &byte) {
    if (at == data.size()) return false;
    byte = data[at++];
    // The window's last byte: a full window's, or the data's last.
    if (at % chunk == 0 || at == data.size()) refillsAfter.push_back(at);
    return true;
}

wpg::RowStatus Decoder::row(std::vector<uint8_t> &buffer, uint32_t length) {
    using wpg::RowStatus;
    if (length == 0) return RowStatus::Complete;
    if (repeatRows > 0) {
        --repeatRows;
        return RowStatus::Complete;
    }
    if (buffer.size() < length) return RowStatus::Overrun; // refused before any byte
    size_t pos = 0;
    // `pos` counts dropped bytes too, so a run past `length` ends as Overrun.
    const auto store = [&](uint8_t v) {
        if (pos < buffer.size()) buffer[pos] = v;
        ++pos;
    };
    while (pos < length) {
        uint8_t op, v;
        if (!take(op)) return RowStatus::OutOfData;
        if (op == 0) {
            if (!take(v)) return RowStatus::OutOfData;
            if (v == 0) continue;
            // The count includes this row: 0 then 3 leaves two repeats. Bytes from `pos` on keep
            // their old values.
            repeatRows = v - 1u;
            return RowStatus::Complete;
        }
        if (op < 0x80) {
            for (int i = 0; i < op; ++i) {
                if (!take(v)) return RowStatus::OutOfData;
                store(v);
            }
            continue;
        }
        if (!take(v)) return RowStatus::OutOfData;
        // 0x83 0x05 stores 0x05 three times; 0x80 0x05 stores 0xFF five times.
        const int count = op == 0x80 ? v : op & 0x7F;
        for (int i = 0; i < count; ++i)
            store(op == 0x80 ? 0xFF : v);
    }
    return pos == length ? RowStatus::Complete : RowStatus::Overrun;
}

void ChunkedSource::refill(wpg::CodedInput &input) noexcept {
    auto &source = *static_cast<ChunkedSource *>(input.context);
    const auto taken = static_cast<size_t>(input.end - source.data.data());
    source.refillsAfter.push_back(taken);
    // Once the data is used up this is 0 and the window comes back empty.
    const size_t n = std::min(source.chunk, source.data.size() - taken);
    input.next = source.data.data() + taken;
    input.end = input.next + n;
}

wpg::CodedInput ChunkedSource::start() {
    wpg::CodedInput input;
    input.next = data.data();
    input.end = data.data() + std::min(chunk, data.size());
    input.refill = &refill;
    // `refill` comes back through this pointer, so the object must outlive the input.
    input.context = this;
    return input;
}

} // namespace control
