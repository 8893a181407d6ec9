// Sinks for the row encoder's codes, as the saver's output buffer takes
// them: in pieces, and in rooms it lends.
#pragma once

#include "byte_strings.hpp"
#include "codec/row_encoder.hpp"
#include "reference_encoder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace wpgtest {

// A sink that takes the codes in pieces, as the saver's buffer does.
struct CollectingSink {
    Bytes bytes;
    std::vector<size_t> pieceEnds;
    void append(const uint8_t *data, size_t count) {
        bytes.insert(bytes.end(), data, data + count);
        pieceEnds.push_back(bytes.size());
    }
};

// A sink that also lends room of its own, in sizes taken in turn from a list
// (by default none, too little to take, some, plenty), so that the encoder
// moves between the lent room and its own buffer. Each room is a heap block
// of exactly its size, so that the sanitizer sees a store one byte past it.
struct LendingSink : CollectingSink {
    std::vector<size_t> sizes = {0, 100, 503, 504, 505, 2000, 70000};
    std::unique_ptr<uint8_t[]> lent;
    size_t lentSize = 0;
    size_t loans = 0;
    uint8_t *room(size_t &size) {
        size = lentSize = sizes[loans++ % sizes.size()];
        lent.reset(new uint8_t[size]);
        std::fill_n(lent.get(), size, uint8_t{0xEE});
        return lent.get();
    }
    void commit(size_t count) {
        EXPECT_LE(count, lentSize) << "kept more than the room lent";
        append(lent.get(), std::min(count, lentSize));
        lent.reset();
    }
};

// Codes a row of the shapes that meet the coder's margin (a full literal
// then a pair, a pair after 124 literal bytes, runs of 126 and 127, short
// literals), `repeats` times over, into rooms of each size from `smallest` to
// `largest` (and one and 127 bytes more, in turn), so that rooms end at every
// place in them; the codes must be the reference's.
inline void expectNothingPastAnyRoomLent(int repeats, size_t smallest, size_t largest) {
    const Bytes shapes =
        concat({ramp(125), repeated(2, 0xF1), ramp(124), repeated(2, 0xF2), repeated(126, 0xF3),
                repeated(127, 0xF4), ramp(16), repeated(2, 0xF5), ramp(17), repeated(3, 0xF6)});
    Bytes row;
    for (int i = 0; i < repeats; ++i)
        row.insert(row.end(), shapes.begin(), shapes.end());
    for (bool complement : {false, true}) {
        const Bytes expected = referenceEncode(row, complement);
        for (size_t size = smallest; size <= largest; ++size) {
            LendingSink sink;
            sink.sizes = {size, size + 1, size + 127};
            wpg::encodeRow(row.data(), static_cast<uint32_t>(row.size()), complement, sink);
            ASSERT_EQ(sink.bytes, expected) << "rooms of " << size;
        }
    }
}

} // namespace wpgtest
