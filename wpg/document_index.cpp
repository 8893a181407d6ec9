#include "document_index.hpp"

#include "layout.hpp"
#include "little_endian.hpp"

#include <array>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>

namespace wpghost {

namespace {

using wpg::kFileTypeDocument;
using wpg::kFileTypeGraphic;
constexpr size_t kDocumentAreaAt = wpg::kDataOffsetAt;
constexpr uint8_t kDocumentMajorVersion = 0; // 5.x documents

// The prefix's index (see the header for the layout).
constexpr uint16_t kIndexBlockMark = 0xFFFB;
constexpr size_t kIndexEntrySize = 10;
constexpr uint16_t kUnusedEntry = 0;
constexpr uint16_t kGraphicsPacket = 8;
constexpr size_t kStreamCountSize = 2;
constexpr size_t kStreamSizeSize = 4;

uint16_t le16(const uint8_t *p) {
    return wpg::readLe16(p);
}
uint32_t le32(const uint8_t *p) {
    return le16(p) | static_cast<uint32_t>(le16(p + 2)) << 16;
}

std::string hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

std::string packetName(uint16_t type) {
    return "packet of type " + hex(type, 4);
}

// The parts of the prefix taken so far, as [start, end) ranges by start:
// index blocks, packets, and the graphics packet with its streams.
class PrefixRanges {
public:
    // The name of a range taken that [start, end) overlaps, or empty.
    std::string overlapped(uint64_t start, uint64_t end) const {
        if (start == end) return {};
        auto next = ranges_.lower_bound(start);
        if (next != ranges_.end() && next->first < end) return next->second.name;
        if (next != ranges_.begin() && std::prev(next)->second.end > start)
            return std::prev(next)->second.name;
        return {};
    }

    // As overlapped(), taking [start, end) when it overlaps nothing.
    std::string take(uint64_t start, uint64_t end, std::string name) {
        std::string other = overlapped(start, end);
        if (other.empty() && start != end) ranges_.emplace(start, Range{end, std::move(name)});
        return other;
    }

private:
    struct Range {
        uint64_t end;
        std::string name;
    };
    std::map<uint64_t, Range> ranges_;
};

class IndexReader {
public:
    // `cut`: the file ends at `documentArea`, before the area its header
    // names; a stream it ends inside is listed, marked cut.
    IndexReader(ByteReader &reader, uint32_t documentArea, bool cut = false)
        : reader_(reader), documentArea_(documentArea), cut_(cut) {}

    std::string read(DocumentIndex &index) {
        uint64_t block = wpg::kFileHeaderSize;
        while (block != 0) {
            uint64_t next = 0;
            if (std::string refusal = readBlock(block, index, next); !refusal.empty())
                return refusal;
            block = next;
        }
        return {};
    }

private:
    // Whether [start, start + length) lies in the prefix.
    bool inPrefix(uint64_t start, uint64_t length) const {
        return start >= wpg::kFileHeaderSize && start <= documentArea_ &&
               length <= documentArea_ - start;
    }

    std::string outside(const std::string &what, uint64_t start, uint64_t length) const {
        return what + " at " + std::to_string(start) + " (" + std::to_string(length) +
               " bytes) lies outside the index area, bytes 16 to " + std::to_string(documentArea_);
    }

    std::string overlap(const std::string &what, uint64_t start, const std::string &other) const {
        return what + " at " + std::to_string(start) + " overlaps the " + other;
    }

    std::string loopOrOverlap(const std::string &name, uint64_t start,
                              const std::string &other) const {
        return other == name ? "the chain of index blocks loops back to " + std::to_string(start)
                             : overlap("index block", start, other);
    }

    std::string readBlock(uint64_t start, DocumentIndex &index, uint64_t &next) {
        std::array<uint8_t, kIndexEntrySize> head{};
        if (!inPrefix(start, head.size())) return outside("index block", start, head.size());
        // A block where a block or packet was taken is not read again: the
        // chain loops, or runs into a packet.
        const std::string name = "index block at " + std::to_string(start);
        if (std::string other = ranges_.overlapped(start, start + head.size()); !other.empty())
            return loopOrOverlap(name, start, other);
        if (!reader_.read(start, head)) return name + ": unreadable";
        if (le16(head.data()) != kIndexBlockMark)
            return "no index block at " + std::to_string(start) + " (its mark is " +
                   hex(le16(head.data()), 4) + ", not " + hex(kIndexBlockMark, 4) + ")";
        const uint16_t entries = le16(head.data() + 2);
        const uint16_t size = le16(head.data() + 4);
        if (entries == 0 || size != entries * kIndexEntrySize)
            return "index block at " + std::to_string(start) + " claims " +
                   std::to_string(entries) + " entries in " + std::to_string(size) + " bytes";
        if (!inPrefix(start, size)) return outside("index block", start, size);
        if (std::string other = ranges_.take(start, start + size, name); !other.empty())
            return loopOrOverlap(name, start, other);
        next = le32(head.data() + 6);

        std::vector<uint8_t> body(size - kIndexEntrySize);
        if (!reader_.read(start + kIndexEntrySize, body)) return name + ": unreadable";
        for (size_t at = 0; at < body.size(); at += kIndexEntrySize) {
            const uint16_t type = le16(&body[at]);
            const uint32_t length = le32(&body[at + 2]);
            const uint32_t offset = le32(&body[at + 6]);
            if (type == kUnusedEntry) continue;
            if (std::string refusal = type == kGraphicsPacket ? readGraphics(offset, length, index)
                                                              : takePacket(type, offset, length);
                !refusal.empty())
                return refusal;
        }
        return {};
    }

    std::string takePacket(uint16_t type, uint64_t offset, uint64_t length) {
        if (length == 0) return {};
        if (!inPrefix(offset, length)) return outside(packetName(type), offset, length);
        if (std::string other = ranges_.take(offset, offset + length, packetName(type));
            !other.empty())
            return overlap(packetName(type), offset, other);
        return {};
    }

    std::string readGraphics(uint64_t offset, uint32_t length, DocumentIndex &index) {
        const std::string name = "graphics packet at " + std::to_string(offset);
        if (length < kStreamCountSize)
            return name + " is " + std::to_string(length) + " bytes long, too short for its count";
        // Nothing is read twice: the count and the table of sizes are read
        // only where no block or packet taken so far lies.
        std::array<uint8_t, kStreamCountSize> countBytes{};
        if (!inPrefix(offset, countBytes.size())) return outside("graphics packet", offset, length);
        if (std::string other = ranges_.overlapped(offset, offset + kStreamCountSize);
            !other.empty())
            return overlap("graphics packet", offset, other);
        if (!reader_.read(offset, countBytes)) return name + ": unreadable";
        const uint16_t count = le16(countBytes.data());
        const uint64_t tableSize = uint64_t{count} * kStreamSizeSize;
        if (!inPrefix(offset + kStreamCountSize, tableSize))
            return name + ": the sizes of its " + std::to_string(count) +
                   " streams run past the index area";
        if (std::string other = ranges_.overlapped(offset, offset + kStreamCountSize + tableSize);
            !other.empty())
            return overlap("graphics packet", offset, other);
        std::vector<uint8_t> table(tableSize);
        if (!reader_.read(offset + kStreamCountSize, table)) return name + ": unreadable";

        uint64_t streamAt = offset + kStreamCountSize + tableSize;
        const size_t first = index.streams.size();
        for (uint16_t i = 0; i < count; ++i) {
            const uint32_t size = le32(&table[i * kStreamSizeSize]);
            // Each size is below 4 GiB and the sum of 65535 of them fits 64 bits.
            if (!inPrefix(streamAt, size)) {
                const std::string refusal =
                    name + ": its " + std::to_string(count) + " streams' sizes add up past " +
                    "the document area at " + std::to_string(documentArea_) + " (stream " +
                    std::to_string(i + 1) + " claims " + std::to_string(size) + " bytes at " +
                    std::to_string(streamAt) + ")";
                if (cut_ && streamAt < documentArea_)
                    index.streams.push_back(
                        {streamAt, static_cast<uint32_t>(documentArea_ - streamAt), true, size});
                // A file cut inside the packet keeps the streams before the
                // cut only where the packet, to the file's end, overlaps no
                // block or packet taken before: the same rule as a whole one.
                if (!cut_ || !ranges_.take(offset, documentArea_, name).empty())
                    index.streams.resize(first);
                return refusal;
            }
            index.streams.push_back({streamAt, size});
            streamAt += size;
        }
        const uint64_t end = std::max(streamAt, offset + length);
        if (!inPrefix(offset, end - offset)) {
            // Its streams stand only where the packet, to the end of a cut
            // file, overlaps nothing taken before.
            if (!cut_ || !ranges_.take(offset, documentArea_, name).empty())
                index.streams.resize(first);
            return outside("graphics packet", offset, length);
        }
        if (std::string other =
                ranges_.take(offset, end, "graphics packet at " + std::to_string(offset));
            !other.empty()) {
            index.streams.resize(first);
            return overlap("graphics packet", offset, other);
        }
        return {};
    }

    ByteReader &reader_;
    uint32_t documentArea_;
    bool cut_;
    PrefixRanges ranges_;
};

} // namespace

WordPerfectHeader classifyHeader(std::span<const uint8_t> firstBytes) {
    WordPerfectHeader header;
    if (firstBytes.size() < wpg::kFileHeaderSize ||
        std::memcmp(firstBytes.data(), wpg::kMagic, sizeof wpg::kMagic) != 0)
        return header;
    header.documentAreaOffset = le32(firstBytes.data() + kDocumentAreaAt);
    header.fileType = firstBytes[wpg::kFileTypeOffset];
    header.majorVersion = firstBytes[wpg::kMajorVersionOffset];
    if (header.fileType == kFileTypeDocument)
        header.kind = header.majorVersion == kDocumentMajorVersion ? WordPerfectFile::Document
                                                                   : WordPerfectFile::Other;
    else if (header.majorVersion == wpg::kMajorVersion || header.fileType == kFileTypeGraphic)
        header.kind = WordPerfectFile::Graphic;
    else
        header.kind = WordPerfectFile::Other;
    return header;
}

std::string describeOtherKind(const WordPerfectHeader &header) {
    if (header.fileType == kFileTypeDocument)
        return "WordPerfect document of major version " + std::to_string(header.majorVersion) +
               " (only 5.x documents, major version 0, are read)";
    return "WordPerfect file of type " + hex(header.fileType, 2) + " (not a graphic or a document)";
}

DocumentIndexReading readDocumentIndex(ByteReader &reader) {
    DocumentIndexReading reading;
    std::array<uint8_t, wpg::kFileHeaderSize> head{};
    if (!reader.read(0, head) || classifyHeader(head).kind != WordPerfectFile::Document) {
        reading.refusal = "not a WordPerfect 5.x document";
        return reading;
    }
    const uint32_t documentArea = le32(head.data() + kDocumentAreaAt);
    reading.index.documentAreaOffset = documentArea;
    if (documentArea < wpg::kFileHeaderSize) {
        reading.refusal = "the document area's offset " + std::to_string(documentArea) +
                          " lies inside the 16-byte header";
        return reading;
    }
    const bool cut = documentArea > reader.size();
    const std::string outside = "the document area's offset " + std::to_string(documentArea) +
                                " lies outside the file (" + std::to_string(reader.size()) +
                                " bytes)";
    // A document without a prefix has no index, and so no pictures.
    if (documentArea == wpg::kFileHeaderSize) return reading;
    // A cut file is read as far as it goes: the size is below the area's
    // offset, a 32-bit value.
    const auto prefixEnd = cut ? static_cast<uint32_t>(reader.size()) : documentArea;
    reading.refusal = IndexReader(reader, prefixEnd, cut).read(reading.index);
    if (cut && reading.index.streams.empty()) {
        reading.refusal = outside;
    } else if (cut) {
        // The streams before the cut are whole: they are listed, and why the
        // rest is missing is told.
        reading.damage = "the file is cut short: " + outside +
                         (reading.refusal.empty() ? "" : "; " + reading.refusal);
        reading.refusal.clear();
    }
    if (!reading.ok()) reading.index.streams.clear();
    return reading;
}

} // namespace wpghost
