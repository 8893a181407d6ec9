/*
 * Checks the start of a file and extracts the few header fields the reader uses. The checks run
 * from the most general to the most specific, so the refusal names the first thing that is wrong,
 * and each length check precedes the reads that depend on it. A refused reading may have part of
 * its header filled in, so callers must test ok() first.
 */
#include "wpg2_header.hpp"

#include "layout.hpp"
#include "little_endian.hpp"
#include "reasons.hpp"
#include "wpg2_format.hpp"

#include <cstring>

namespace wpg::wpg2 {

namespace {

uint32_t readLe32(const uint8_t *p) {
    // The high word is widened before the shift, so that its top bit is not moved into the sign of
    // an int.
    return readLe16(p) | static_cast<uint32_t>(readLe16(p + 2)) << 16;
}

std::string byteAt(const char *what, uint32_t value, size_t offset) {
    return std::string(what) + " " + hex(value) + " at offset " + std::to_string(offset);
}

} // namespace

HeaderReading readHeader(std::span<const uint8_t> file) {
    HeaderReading reading;
    const size_t size = file.size();
    if (size < sizeof kMagic || std::memcmp(file.data(), kMagic, sizeof kMagic) != 0) {
        reading.refusal = "not a WPG file: no 0xFF \"WPC\" mark at offset 0";
        return reading;
    }
    if (size < kShortHeaderSize) {
        reading.refusal = "the file header is cut short: " + std::to_string(size) + " of " +
                          std::to_string(kShortHeaderSize) + " bytes";
        return reading;
    }
    const uint8_t *bytes = file.data();
    if (bytes[kFileTypeOffset] != kFileTypeGraphic) {
        reading.refusal =
            "not a WPG file: " + byteAt("file type", bytes[kFileTypeOffset], kFileTypeOffset);
        return reading;
    }
    if (bytes[kMajorVersionOffset] != kMajorVersion) {
        reading.refusal = "not a WPG version 2 file: " +
                          byteAt("major version", bytes[kMajorVersionOffset], kMajorVersionOffset);
        return reading;
    }
    Header &header = reading.header;
    header.minorVersion = bytes[kMinorVersionOffset];
    header.firstRecord = readLe32(bytes + kDataOffsetAt);
    const std::string firstRecord =
        "the first record's offset " + std::to_string(header.firstRecord) + " (at offset 4)";
    // 16 and anything from 26 up pass this test; 17 to 25 do not.
    if (header.firstRecord < kShortHeaderSize ||
        (header.firstRecord > kShortHeaderSize && header.firstRecord < kExtendedHeaderSize)) {
        reading.refusal = firstRecord + " fits neither the 16-byte header nor the 26-byte one";
        return reading;
    }
    // An offset equal to the size passes: the file then has no records, and the record reader
    // reports its end.
    if (header.firstRecord > size) {
        reading.refusal =
            firstRecord + " lies past the end of the file (" + std::to_string(size) + " bytes)";
        return reading;
    }
    header.extended = header.firstRecord >= kExtendedHeaderSize;
    // Here the first record lies at 26 or further and inside the file, so the extended fields up
    // to byte 25 can be read.
    if (header.extended) {
        const uint16_t key = readLe16(bytes + kEncryptionKeyAt);
        if (key != 0) {
            reading.refusal = "an encrypted file (key " + hex(key, 4) + " at offset " +
                              std::to_string(kEncryptionKeyAt) + "): not supported";
            return reading;
        }
        header.fileSize = readLe32(bytes + kFileSizeAt);
    }
    return reading;
}

} // namespace wpg::wpg2
