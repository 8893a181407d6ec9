/*
 * Builds a complete file in memory around an image's coded rows: header, start record, optional
 * colormap, bitmap record, end record. referenceFile codes the rows one by one with codeRowPlainly
 * and hands the result to fileWithCodes, which also accepts rows coded elsewhere. Multi-byte
 * numbers go out low byte first through put16. The colormap is derived from colorTableFor, so the
 * written colours match that table.
 */
#include "reference_file.hpp"

#include "layout.hpp"

namespace bench {
namespace {

void put16(Bytes &out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

// Byte by byte: GCC 12 misjudges the bounds of vector::insert from a list.
void append(Bytes &out, std::initializer_list<uint8_t> bytes) {
    for (const uint8_t byte : bytes)
        out.push_back(byte);
}

void appendColormap(uint32_t depth, Bytes &out) {
    const auto table = colorTableFor(depth);
    const int32_t count = colorCountFor(depth);
    out.push_back(0x0E);
    if (depth == 8) {
        // The long length form: 0x0304 is 772, which is 4 bytes of start and count plus 256
        // entries of 3 bytes. At depth 4 the length is 3 * 16 + 4 = 52 and fits in one byte.
        append(out, {0xFF, 0x04, 0x03, 0x00, 0x00, 0x00, 0x01});
    } else {
        out.push_back(static_cast<uint8_t>(3 * count + 4));
        append(out, {0x00, 0x00, static_cast<uint8_t>(count), 0x00});
    }
    const int32_t entries = depth == 8 ? 256 : count;
    for (int32_t k = 0; k < entries; ++k) {
        const size_t at = 8 + 4 * static_cast<size_t>(k);
        // The table holds blue, green, red, while the record takes red first, hence the reversed
        // order.
        append(out, {table[at + 2], table[at + 1], table[at]});
    }
}

} // namespace

std::array<uint8_t, 8 + 1024> colorTableFor(uint32_t depth) {
    std::array<uint8_t, 8 + 1024> table{};
    const uint32_t count = 1u << depth;
    for (uint32_t k = 0; k < count; ++k) {
        // Spreads the entries evenly over 0 to 255: at depth 4, entry 1 is 255 / 15 = 17 and entry
        // 15 is 255.
        const auto grey = static_cast<uint8_t>(k * 255 / (count - 1));
        table[8 + 4 * k] = grey;                               // blue
        table[8 + 4 * k + 1] = static_cast<uint8_t>(grey / 2); // green
        table[8 + 4 * k + 2] = grey;                           // red: 0 for entry 0
    }
    return table;
}

int32_t colorCountFor(uint32_t depth) {
    return static_cast<int32_t>(1u << depth);
}

void codeRowPlainly(const uint8_t *row, uint32_t n, Bytes &out) {
    uint8_t pending[125];
    uint32_t pendingLength = 0;
    const auto flush = [&] {
        if (pendingLength == 0) return;
        out.push_back(static_cast<uint8_t>(pendingLength));
        out.insert(out.end(), pending, pending + pendingLength);
        pendingLength = 0;
    };
    uint32_t p = 0;
    while (p < n) {
        uint32_t j = 0;
        // j counts equal neighbours, so a repeat has j + 1 bytes, at most 126. The test against n
        // - 1 keeps row[p + j + 1] inside the row.
        while (j < 125 && p + j < n - 1 && row[p + j] == row[p + j + 1])
            ++j;
        if (j == 0 && pendingLength < 125) {
            pending[pendingLength++] = row[p];
            ++p;
            continue;
        }
        // Pending literals must go out before the repeat that follows them. With j at 0 the buffer
        // was full: nothing is consumed, and the next pass stores this byte in the emptied buffer.
        flush();
        if (j > 0) {
            out.push_back(static_cast<uint8_t>(0x80 | (j + 1)));
            out.push_back(row[p + j]);
            p += j + 1;
        }
    }
    flush();
}

ReferenceFile referenceFile(const Image &image) {
    Bytes codes;
    // Each row is coded by its own call, so no code crosses a row boundary.
    for (uint32_t y = 0; y < image.height; ++y)
        codeRowPlainly(image.row(y), image.rowBytes, codes);
    return fileWithCodes(image, codes);
}

size_t countCodes(const uint8_t *codes, size_t size) {
    size_t count = 0;
    for (size_t at = 0; at < size; ++count) {
        const uint8_t opcode = codes[at];
        // A literal is its opcode and its bytes; every other code is two bytes.
        at += opcode >= 0x01 && opcode <= 0x7F ? size_t{opcode} + 1 : 2;
    }
    return count;
}

ReferenceFile fileWithCodes(const Image &image, const Bytes &codedRows, Colormap colormap) {
    ReferenceFile file;
    Bytes &out = file.bytes;
    for (const uint8_t byte : wpg::kFileHeaderAsWritten)
        out.push_back(byte);
    append(out, {0x0F, 0x06, 0x01, 0x00});
    put16(out, image.width);
    put16(out, image.height);

    if (colormap == Colormap::Written) appendColormap(image.depth, out);

    const size_t bitmapAt = out.size();
    // The four zeros hold the place of the length, filled in once the rows are appended.
    append(out, {0x0B, 0xFF, 0, 0, 0, 0});
    for (uint32_t field :
         {image.width, image.height, image.depth, uint32_t{kResolution}, uint32_t{kResolution}})
        put16(out, field);
    file.codedOffset = out.size();
    out.insert(out.end(), codedRows.begin(), codedRows.end());
    file.codedSize = out.size() - file.codedOffset;

    // The record's length covers the five fields and the coded rows, always
    // in the long form: high word with bit 15 set, then the low word.
    const size_t length = out.size() - (bitmapAt + 6);
    out[bitmapAt + 2] = static_cast<uint8_t>((length >> 16) & 0xFF);
    out[bitmapAt + 3] = static_cast<uint8_t>(((length >> 24) & 0x7F) | 0x80);
    out[bitmapAt + 4] = static_cast<uint8_t>(length & 0xFF);
    out[bitmapAt + 5] = static_cast<uint8_t>((length >> 8) & 0xFF);
    append(out, {0x10, 0x00});
    return file;
}

} // namespace bench
