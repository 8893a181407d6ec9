// Builds WordPerfect 5.x documents for tests: the 16-byte header, a chain of
// index blocks of five entries (the block's own head and four packets), the
// packets behind each block, a graphics packet holding WPG record streams,
// then a document area of text. The layout is what real documents show;
// tests break a built document by patching the offsets it reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace wpgtest {

using Bytes = std::vector<uint8_t>;

struct BuiltDocument {
    Bytes bytes;
    std::vector<uint32_t> blocks;        // offset of each index block
    std::vector<uint32_t> entries;       // offset of each packet's index entry
    uint32_t graphicsPacket = 0;         // offset of the graphics packet, 0 if none
    std::vector<uint32_t> streamOffsets; // where each stream's first record is
    uint32_t documentArea = 0;
};

class WpDocumentBuilder {
public:
    // A packet of another type (a font list, printer data, ...).
    WpDocumentBuilder &packet(uint16_t type, const Bytes &data);
    // A record stream (WPG records, no file header) for the graphics packet,
    // which goes where the first stream was added among the packets. A
    // packet counts its streams in a word: past 65535 of them another
    // graphics packet is begun after the packets added so far.
    WpDocumentBuilder &stream(const Bytes &records);
    // The graphics packet's entry says `length` instead of 2.
    WpDocumentBuilder &graphicsEntryLength(uint32_t length);
    WpDocumentBuilder &text(const Bytes &documentArea);
    // Bytes 8 to 11 of the header: product, file type, major, minor version.
    WpDocumentBuilder &version(uint8_t fileType, uint8_t major, uint8_t minor = 1);

    BuiltDocument build() const;

private:
    struct Packet {
        uint16_t type;
        Bytes data;                 // empty for a graphics packet, made from streams
        std::vector<Bytes> streams; // a graphics packet's
    };
    std::vector<Packet> packets_;
    size_t graphics_ = SIZE_MAX; // the graphics packet streams go into
    uint32_t graphicsEntryLength_ = 2;
    Bytes text_ = {'H', 'e', 'l', 'l', 'o', 0x0A};
    uint8_t fileType_ = 0x0A, major_ = 0, minor_ = 1;
};

void putLe16(Bytes &bytes, size_t at, uint32_t value);
void putLe32(Bytes &bytes, size_t at, uint32_t value);

} // namespace wpgtest
