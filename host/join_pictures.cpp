// Several saved files as one: each file's records between its start and end
// records, one after the other, under one header and one start record.
#include "wpg_join.hpp"

#include "layout.hpp"
#include "little_endian.hpp"

#include <string>

namespace wpghost {

namespace {

// Where the records of picture file `number` begin and end: after its start
// record, before its end record.
ByteSpan recordsBetween(const std::vector<uint8_t> &file, size_t number) {
    const std::string which = "file " + std::to_string(number) + " to join: ";
    if (file.size() < wpg::kFileHeaderSize + 4)
        throw Error(which + "only " + std::to_string(file.size()) + " bytes, not a saved WPG file");
    const uint32_t first = wpg::readLe16(file.data() + wpg::kDataOffsetAt) |
                           uint32_t{wpg::readLe16(file.data() + wpg::kDataOffsetAt + 2)} << 16;
    // A start record in the short form: its type, a length byte and data.
    if (first < wpg::kFileHeaderSize || first > file.size() - 4 || file[first] != REC_START ||
        file[first + 1] == wpg::kLongerLength)
        throw Error(which + "no start record at offset " + std::to_string(first));
    const uint64_t after = uint64_t{first} + 2 + file[first + 1];
    const size_t end = file.size() - 2;
    if (file[end] != REC_END || file[end + 1] != 0 || after > end)
        throw Error(which + "no end record at offset " + std::to_string(end));
    return {after, end - after};
}

} // namespace

std::vector<uint8_t> joinPictures(const std::vector<std::vector<uint8_t>> &files) {
    if (files.empty()) throw Error("no picture to join");
    std::vector<ByteSpan> records;
    for (size_t i = 0; i < files.size(); ++i)
        records.push_back(recordsBetween(files[i], i + 1));
    const std::vector<uint8_t> &head = files.front();
    std::vector<uint8_t> joined(head.begin(), head.begin() + static_cast<long>(records[0].offset));
    for (size_t i = 0; i < files.size(); ++i) {
        const auto from = files[i].begin() + static_cast<long>(records[i].offset);
        joined.insert(joined.end(), from, from + static_cast<long>(records[i].size));
    }
    joined.push_back(REC_END);
    joined.push_back(0);
    return joined;
}

} // namespace wpghost
