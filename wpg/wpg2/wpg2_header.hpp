// The header of a WPG version 2 file: the 16 bytes of every WordPerfect file
// (the mark, the offset of the first record at 4, product at 8, file type
// 0x16 at 9, major version 2 at 10, minor at 11) and, when the first record
// lies at 26 or further, the extended header: encryption key (word at 12,
// 0 when the file is not encrypted), packet start (word), entry count and
// resource flag (bytes), encryption block offset (word), file size (32 bits
// at 20) and encryption version (word).
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace wpg::wpg2 {

struct Header {
    uint32_t firstRecord = 0; // offset of the first record
    uint8_t minorVersion = 0;
    bool extended = false;
    uint32_t fileSize = 0; // as the extended header gives it; 0 in the short form
};

struct HeaderReading {
    Header header;
    std::string refusal; // empty when the header is one this reader takes
    bool ok() const { return refusal.empty(); }
};

// Reads and checks the header of `file`: a WPG file of major version 2,
// not encrypted, whose first record lies inside the file.
HeaderReading readHeader(std::span<const uint8_t> file);

} // namespace wpg::wpg2
