// The pictures inside a WordPerfect 5.x document, found from the document's
// own index: where each WPG record stream of its graphics packet lies.
//
// A WordPerfect file begins with the same 16-byte header as a WPG file: the
// 0xFF "WPC" magic, the offset of the document area at bytes 4-7, the
// product type at byte 8, the file type at byte 9 (0x16 a graphic, 0x0A a
// document) and the major and minor version at bytes 10 and 11 (a 5.x
// document has major version 0; 6.x documents, major version 2, lay their
// prefix out differently and are not read here).
//
// The prefix, between the header and the document area, is a chain of index
// blocks, each followed by the packets it names. This layout is inferred
// from real files (the sample images5.wp among them), not taken from a
// published description, and everything that does not fit it is refused:
//
//   index block, at offset 16 for the first one:
//     +0  word   0xFFFB, the mark of an index block
//     +2  word   n, the number of 10-byte entries, this header included
//     +4  word   the size of the block: 10 x n bytes
//     +6  dword  the offset of the next index block; 0 ends the chain
//   then n - 1 entries:
//     +0  word   packet type; 0 marks an unused entry
//     +2  dword  packet length
//     +6  dword  packet offset, from the start of the file
//
//   graphics packet (type 8): a word, the number of streams k; k dwords,
//   the size of each stream; then the k streams back to back. Each stream
//   is a WPG version 1 record stream without its 16-byte file header. The
//   entry's length covers the count word only (2 in images5.wp): where the
//   streams end follows from their sizes.
//
// In images5.wp the blocks are at 16 and 275, the graphics packet at 325
// with three streams of 10660, 6834 and 9193 bytes at 339, 10999 and 17833,
// which ends exactly where the document area begins (27026).
#pragma once

#include "byte_reader.hpp"
#include "wpg_documents.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace wpghost {

// What a file's first 16 bytes say it is: its kind as the host API names it
// (WordPerfectFile, a Graphic for the filter to judge, an Other described by
// describeOtherKind()), and the fields that tell the kinds apart.
struct WordPerfectHeader {
    WordPerfectFile kind = WordPerfectFile::NotWordPerfect;
    uint32_t documentAreaOffset = 0;
    uint8_t fileType = 0;
    uint8_t majorVersion = 0;
};

// Classifies a file by its header. Any file with byte 10 = 1 that is not a
// document is a WPG file, as the filter reads it (it looks at no other
// header byte but the magic).
WordPerfectHeader classifyHeader(std::span<const uint8_t> firstBytes);

// One line for a person about a file of kind Other, e.g. "WordPerfect file
// of type 0x0B (not a graphic or a document)".
std::string describeOtherKind(const WordPerfectHeader &header);

struct IndexedStream {
    uint64_t offset = 0; // of the stream's first record
    uint32_t size = 0;   // may be 0: an empty stream, which holds no picture
    // The file ends inside the stream: size is what the file holds of it,
    // claimed the bytes it claims.
    bool cut = false;
    uint32_t claimed = 0;
};

struct DocumentIndex {
    uint32_t documentAreaOffset = 0;
    std::vector<IndexedStream> streams; // in the order the index gives them
};

struct DocumentIndexReading {
    DocumentIndex index;
    std::string refusal; // empty when the index fits the layout above
    // A file cut before its document area: the index read as far as the file
    // goes, the streams it holds whole listed (and the one it cuts, marked),
    // and why the rest is missing. Empty for a whole file.
    std::string damage;
    bool ok() const { return refusal.empty(); }
};

// Reads the index of a document whose header classifyHeader() took for a
// Document. A file that ends before its document area is read as far as it
// goes (see DocumentIndexReading::damage). Costs what the prefix weighs: blocks and packets may not
// overlap, so each byte of the prefix is read at most once.
DocumentIndexReading readDocumentIndex(ByteReader &reader);

} // namespace wpghost
