// The row encoder alone, on a sink that lends rooms of the sizes the input
// chooses, each a heap block of exactly that size, so that a store one byte
// past a room stops the run. The codes must equal the reference encoder's,
// arrive as whole codes, and keep no more of a room than it lent; the
// encoder into a plain buffer of the bound's exact size must agree. Every
// dispatch path the processor runs codes each input.
//
// Input: a flags byte (bit 0: complement; bit 1: the row is grown by the
// stretch generator from the rest, to the length that follows), the number
// of room sizes and the sizes (16 bits each), then the row's bytes.
#include "codec/codec_path.hpp"
#include "codec/row_encoder.hpp"
#include "fuzz_support.hpp"
#include "reference_encoder.hpp"
#include "stretches.hpp"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Rooms up to a few times the least the encoder takes up, so that a row
// fills many of them.
constexpr uint32_t kRoomSizes = 2048;
constexpr size_t kMostRooms = 16;

struct ExactRoomSink {
    std::vector<size_t> sizes;
    size_t loans = 0;
    std::unique_ptr<uint8_t[]> lent;
    size_t lentSize = 0;
    std::vector<uint8_t> codes;
    std::vector<size_t> pieceEnds;

    void append(const uint8_t *bytes, size_t count) {
        codes.insert(codes.end(), bytes, bytes + count);
        pieceEnds.push_back(codes.size());
    }
    uint8_t *room(size_t &size) {
        size = lentSize = sizes[loans++ % sizes.size()];
        lent.reset(new uint8_t[size]);
        return lent.get();
    }
    void commit(size_t count) {
        FUZZ_CHECK(count <= lentSize);
        append(lent.get(), count);
        lent.reset();
        lentSize = 0;
    }
};

// Whether every piece the sink was given ends where a code ends.
bool piecesEndOnCodes(const std::vector<uint8_t> &codes, const std::vector<size_t> &ends) {
    size_t at = 0;
    size_t piece = 0;
    while (piece < ends.size()) {
        if (ends[piece] == at) {
            ++piece;
        } else if (ends[piece] < at || at >= codes.size()) {
            return false;
        } else {
            at += codes[at] < 0x80 ? 1 + size_t{codes[at]} : 2;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::HeadReader in(data, size);
    const uint8_t flags = in.u8();
    const bool complement = (flags & 1) != 0;
    std::vector<size_t> roomSizes;
    const size_t rooms = 1 + in.u8() % kMostRooms;
    for (size_t i = 0; i < rooms; ++i)
        roomSizes.push_back(in.u16() % kRoomSizes);
    const uint16_t grownLength = in.u16();

    std::vector<uint8_t> row;
    if ((flags & 2) != 0) {
        row.resize(grownLength);
        fuzz::StretchSource(in.rest(), in.restSize()).fill(row.data(), row.size());
    } else {
        row.assign(in.rest(), in.rest() + in.restSize());
    }
    const auto length = static_cast<uint32_t>(row.size());
    const wpgtest::Bytes expected = wpgtest::referenceEncode(row, complement);
    // The row in a block of its exact size too, so that a read past it shows.
    std::unique_ptr<uint8_t[]> exactRow(new uint8_t[length]);
    std::copy(row.begin(), row.end(), exactRow.get());

    const auto bound = static_cast<size_t>(wpg::maxCodedRowLength(length));
    FUZZ_CHECK(expected.size() <= bound);
    for (const wpg::CodecPath path : wpg::kCodecPaths) {
        if (!wpg::forceCodecPath(path)) continue;
        ExactRoomSink lending;
        lending.sizes = roomSizes;
        wpg::encodeRow(exactRow.get(), length, complement, lending);
        FUZZ_CHECK(lending.codes == expected);
        FUZZ_CHECK(piecesEndOnCodes(lending.codes, lending.pieceEnds));

        std::unique_ptr<uint8_t[]> plain(new uint8_t[bound]);
        const size_t coded = wpg::encodeRow(exactRow.get(), length, complement, plain.get());
        FUZZ_CHECK(coded == expected.size() &&
                   std::equal(expected.begin(), expected.end(), plain.get()));
    }
    return 0;
}
