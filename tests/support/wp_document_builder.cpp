/*
 * Collects packets and record streams through chained setters, then lays them out as one document
 * in a single forward pass. Offsets not yet known are written as zero and patched once the output
 * has grown to the place they name. Building leaves the builder unchanged, so it can be repeated
 * or continued.
 */
#include "wp_document_builder.hpp"

#include <algorithm>

namespace wpgtest {

namespace {

constexpr size_t kEntrySize = 10;
constexpr size_t kPacketsPerBlock = 4;
constexpr uint16_t kGraphicsType = 8;

void appendLe16(Bytes &bytes, uint32_t value) {
    bytes.push_back(static_cast<uint8_t>(value));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
}

void appendLe32(Bytes &bytes, uint32_t value) {
    appendLe16(bytes, value & 0xFFFF);
    appendLe16(bytes, value >> 16);
}

} // namespace

void putLe16(Bytes &bytes, size_t at, uint32_t value) {
    // at() throws when the offset lies outside the document, so a patch never makes it longer.
    bytes.at(at) = static_cast<uint8_t>(value);
    bytes.at(at + 1) = static_cast<uint8_t>(value >> 8);
}

void putLe32(Bytes &bytes, size_t at, uint32_t value) {
    putLe16(bytes, at, value & 0xFFFF);
    putLe16(bytes, at + 2, value >> 16);
}

WpDocumentBuilder &WpDocumentBuilder::packet(uint16_t type, const Bytes &data) {
    packets_.push_back({type, data, {}});
    return *this;
}

WpDocumentBuilder &WpDocumentBuilder::stream(const Bytes &records) {
    // SIZE_MAX means no graphics packet yet. An index is kept because packets_ may reallocate as
    // it grows. Packets added in between do not matter: later streams still join the same graphics
    // packet until it is full.
    if (graphics_ == SIZE_MAX || packets_[graphics_].streams.size() == 0xFFFF) {
        graphics_ = packets_.size();
        packets_.push_back({kGraphicsType, {}, {}});
    }
    packets_[graphics_].streams.push_back(records);
    return *this;
}

WpDocumentBuilder &WpDocumentBuilder::graphicsEntryLength(uint32_t length) {
    graphicsEntryLength_ = length;
    return *this;
}

WpDocumentBuilder &WpDocumentBuilder::text(const Bytes &documentArea) {
    text_ = documentArea;
    return *this;
}

WpDocumentBuilder &WpDocumentBuilder::version(uint8_t fileType, uint8_t major, uint8_t minor) {
    fileType_ = fileType;
    major_ = major;
    minor_ = minor;
    return *this;
}

BuiltDocument WpDocumentBuilder::build() const {
    BuiltDocument built;
    Bytes &out = built.bytes;
    out = {0xFF, 'W', 'P', 'C', 0, 0, 0, 0, 0x01, fileType_, major_, minor_, 0, 0, 0, 0};

    // Rounds up, so 5 packets take 2 blocks; with no packets there is still one block, with all
    // its entries zero.
    const size_t blocks =
        std::max<size_t>(1, (packets_.size() + kPacketsPerBlock - 1) / kPacketsPerBlock);
    for (size_t b = 0; b < blocks; ++b) {
        const size_t first = b * kPacketsPerBlock;
        const uint32_t block = static_cast<uint32_t>(out.size());
        // The link field lies 6 bytes into a block head, after three words. It can be filled only
        // now that the next block's offset is known; the last block keeps 0.
        if (!built.blocks.empty()) putLe32(out, built.blocks.back() + 6, block);
        built.blocks.push_back(block);
        appendLe16(out, 0xFFFB);
        appendLe16(out, kPacketsPerBlock + 1);
        appendLe16(out, (kPacketsPerBlock + 1) * kEntrySize);
        appendLe32(out, 0);
        const size_t count = std::min(kPacketsPerBlock, packets_.size() - first);
        const size_t entries = out.size();
        // All four entries are reserved before any packet data, so the entries stay together and
        // unused ones remain zero. In the first block the head is at 16, the entries at 26 and the
        // first packet at 66.
        out.resize(out.size() + kPacketsPerBlock * kEntrySize, 0);
        for (size_t i = 0; i < count; ++i) {
            const Packet &packet = packets_[first + i];
            const size_t entry = entries + i * kEntrySize;
            const uint32_t at = static_cast<uint32_t>(out.size());
            built.entries.push_back(static_cast<uint32_t>(entry));
            putLe16(out, entry, packet.type);
            putLe32(out, entry + 6, at);
            // A packet of the graphics type added through packet() has no streams and takes the
            // other branch, which writes its data as given.
            if (packet.type == kGraphicsType && !packet.streams.empty()) {
                // Only the first graphics packet is reported. Offset 0 can stand for none because
                // the header occupies it.
                if (built.graphicsPacket == 0) built.graphicsPacket = at;
                putLe32(out, entry + 2, graphicsEntryLength_);
                // A count word and one four-byte length per stream precede the streams: with two
                // streams the first starts 10 bytes into the packet.
                appendLe16(out, static_cast<uint32_t>(packet.streams.size()));
                for (const Bytes &stream : packet.streams)
                    appendLe32(out, static_cast<uint32_t>(stream.size()));
                for (const Bytes &stream : packet.streams) {
                    built.streamOffsets.push_back(static_cast<uint32_t>(out.size()));
                    out.insert(out.end(), stream.begin(), stream.end());
                }
            } else {
                putLe32(out, entry + 2, static_cast<uint32_t>(packet.data.size()));
                out.insert(out.end(), packet.data.begin(), packet.data.end());
            }
        }
    }
    built.documentArea = static_cast<uint32_t>(out.size());
    // Header bytes 4 to 7 receive the document area's offset, known only after the last packet is
    // written.
    putLe32(out, 4, built.documentArea);
    out.insert(out.end(), text_.begin(), text_.end());
    return built;
}

} // namespace wpgtest
