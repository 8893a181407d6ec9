// The records of a WPG version 2 file, read from bytes in memory: class,
// type, extension, length and data, framed with the variable-length numbers
// that WPG version 1 records use for their lengths.
//
// A record's extension counts the records after it that belong to it (a
// logical record, such as a bitmap object and its palette and data). Groups
// nest: a record inside a group may open its own, whose records are counted
// in the enclosing group too, so an inner group must end where or before its
// enclosing one does. A group that reaches past another's end is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace wpg::wpg2 {

struct Record {
    size_t offset = 0; // of the class byte
    uint8_t recordClass = 0;
    uint8_t type = 0;
    uint32_t extension = 0; // records after this one that belong to it
    size_t dataOffset = 0;
    uint32_t length = 0; // data bytes, all inside the file
    uint64_t index = 0;  // 0 for the first record
};

// A group still open: the record that opened it and the index of its last
// record.
struct OpenGroup {
    size_t offset;
    uint8_t type;
    uint64_t lastIndex;
};

class RecordReader {
public:
    RecordReader(std::span<const uint8_t> file, size_t firstRecord)
        : file_(file), position_(firstRecord) {}

    enum class Step { Record, EndOfFile, Refused };

    // The next record, its data inside the file and its group inside those it
    // belongs to; EndOfFile when the file ends where a record would begin;
    // Refused with the reason otherwise.
    Step next(Record &record, std::string &refusal);

    // Groups that the last record read belongs to or opened, innermost last.
    const std::vector<OpenGroup> &openGroups() const { return groups_; }
    size_t position() const { return position_; }

private:
    std::span<const uint8_t> file_;
    size_t position_;
    uint64_t index_ = 0;
    std::vector<OpenGroup> groups_;
};

} // namespace wpg::wpg2
