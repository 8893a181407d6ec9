/*
 * Steps through the records of a file in memory, checking each one's framing and group before
 * handing it over. The current position, the running index and a stack of open groups carry over
 * between calls. The position moves on only when a record is accepted, so callers should stop at
 * the first refusal.
 */
#include "record_reader.hpp"

#include "reasons.hpp"
#include "variable_length.hpp"

namespace wpg::wpg2 {

namespace {

constexpr size_t kClassAndType = 2;

} // namespace

RecordReader::Step RecordReader::next(Record &record, std::string &refusal) {
    const size_t size = file_.size();
    if (position_ == size) return Step::EndOfFile;
    record.offset = position_;
    const auto cutShort = [this] {
        return "the record at offset " + std::to_string(position_) +
               " is cut short by the end of the file";
    };
    if (size - position_ < kClassAndType) {
        refusal = cutShort();
        return Step::Refused;
    }
    const uint8_t *bytes = file_.data();
    record.recordClass = bytes[position_];
    record.type = bytes[position_ + 1];
    size_t at = position_ + kClassAndType;
    VariableLength extension{};
    VariableLength length{};
    if (!readVariableLength(bytes + at, size - at, extension)) {
        refusal = cutShort();
        return Step::Refused;
    }
    at += extension.fieldBytes;
    // Each number's size is known only once it is read, so the length can be found only after the
    // extension.
    if (!readVariableLength(bytes + at, size - at, length)) {
        refusal = cutShort();
        return Step::Refused;
    }
    at += length.fieldBytes;
    // Compared with the bytes left rather than added to the offset, so a huge length cannot wrap
    // around.
    if (length.value > size - at) {
        refusal = recordAt(record.type, record.offset) + ": its length " +
                  std::to_string(length.value) + " runs past the end of the file (" +
                  std::to_string(size - at) + " bytes left at offset " + std::to_string(at) + ")";
        return Step::Refused;
    }
    record.extension = extension.value;
    record.dataOffset = at;
    record.length = length.value;
    record.index = index_++;

    // Drops the groups that ended before this record. Inner groups never outlast outer ones, so
    // looking at the back of the stack is enough.
    while (!groups_.empty() && groups_.back().lastIndex < record.index)
        groups_.pop_back();
    if (record.extension > 0) {
        const uint64_t lastIndex = record.index + record.extension;
        // With an enclosing group ending at index 6, a record at index 5 may have an extension of
        // 1 but not 2, which would reach 7.
        if (!groups_.empty() && lastIndex > groups_.back().lastIndex) {
            const OpenGroup &outer = groups_.back();
            refusal = recordAt(record.type, record.offset) + ": its extension " +
                      std::to_string(record.extension) + " reaches " +
                      std::to_string(lastIndex - outer.lastIndex) + " records past the group of " +
                      recordAt(outer.type, outer.offset);
            return Step::Refused;
        }
        groups_.push_back({record.offset, record.type, lastIndex});
    }
    position_ = at + record.length;
    return Step::Record;
}

} // namespace wpg::wpg2
