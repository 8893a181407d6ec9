// PNG's row filters: each filtered row, undone the way a PNG reader undoes
// it (written here from the format's rules, not from the writer), gives the
// row back; a few rows' filtered bytes worked out by hand; the adaptive
// choice keeps the filter whose bytes are smallest.
#include "png/row_filters.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

namespace {

using wpgtool::FilterChoice;
using wpgtool::RowFilter;
using Bytes = std::vector<uint8_t>;

// A reader's reconstruction of one filtered row (type byte first).
Bytes unfilter(const Bytes &filtered, const Bytes *previous, unsigned distance) {
    const size_t size = filtered.size() - 1;
    Bytes row(size);
    for (size_t i = 0; i < size; ++i) {
        const int a = i >= distance ? row[i - distance] : 0;
        const int b = previous != nullptr ? (*previous)[i] : 0;
        const int c = i >= distance && previous != nullptr ? (*previous)[i - distance] : 0;
        int predicted = 0;
        switch (filtered[0]) {
        case 0:
            break;
        case 1:
            predicted = a;
            break;
        case 2:
            predicted = b;
            break;
        case 3:
            predicted = (a + b) / 2;
            break;
        case 4: {
            const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b),
                      pc = std::abs(p - c);
            predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            break;
        }
        default:
            ADD_FAILURE() << "filter type " << int(filtered[0]);
        }
        row[i] = static_cast<uint8_t>(filtered[1 + i] + predicted);
    }
    return row;
}

Bytes randomRow(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    Bytes row(size);
    for (uint8_t &byte : row)
        byte = static_cast<uint8_t>(random());
    return row;
}

struct FilterCase {
    RowFilter filter;
    unsigned distance;
    size_t bytes;
};

class RowFilterRoundTrip : public ::testing::TestWithParam<FilterCase> {};

TEST_P(RowFilterRoundTrip, AReaderGetsTheRowBack) {
    const FilterCase c = GetParam();
    const Bytes above = randomRow(c.bytes, 1), row = randomRow(c.bytes, 2);
    for (const Bytes *previous : {static_cast<const Bytes *>(nullptr), &above}) {
        Bytes out(c.bytes + 1); // exactly the size the writer is given
        wpgtool::filterRow(c.filter, row.data(), previous ? previous->data() : nullptr, c.bytes,
                           c.distance, out.data());
        EXPECT_EQ(out[0], static_cast<uint8_t>(c.filter));
        EXPECT_EQ(unfilter(out, previous, c.distance), row);
    }
}

std::vector<FilterCase> filterCases() {
    std::vector<FilterCase> cases;
    for (const RowFilter filter :
         {RowFilter::None, RowFilter::Sub, RowFilter::Up, RowFilter::Average, RowFilter::Paeth})
        for (const unsigned distance : {1u, 3u, 4u})
            for (const size_t bytes : {size_t{1}, size_t{2}, size_t{5}, size_t{333}})
                cases.push_back({filter, distance, bytes});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryFilter, RowFilterRoundTrip, ::testing::ValuesIn(filterCases()));

TEST(RowFilters, FilteredBytesWorkedOutByHand) {
    const Bytes above = {20, 20, 32, 40}, row = {12, 25, 25, 200};
    struct Expected {
        RowFilter filter;
        Bytes bytes;
    };
    const Expected expected[] = {
        {RowFilter::Sub, {1, 12, 13, 0, 175}},
        {RowFilter::Up, {2, 248, 5, 249, 160}},
        // Predictions (0 + 20) / 2 = 10, (12 + 20) / 2 = 16, (25 + 32) / 2 = 28, (25 + 40) / 2
        // = 32.
        {RowFilter::Average, {3, 2, 9, 253, 168}},
        // Paeth's estimate left + above - above-left picks above (20), then left (12:
        // estimate 12), then above (32: estimate 37), then above-left (32: estimate 33).
        {RowFilter::Paeth, {4, 248, 13, 249, 168}},
    };
    for (const Expected &e : expected) {
        Bytes out(row.size() + 1);
        wpgtool::filterRow(e.filter, row.data(), above.data(), row.size(), 1, out.data());
        EXPECT_EQ(out, e.bytes) << int(e.filter);
    }
}

TEST(RowFilters, AdaptiveChoiceTakesTheSmallestBytes) {
    // Under a blank row a ramp is 2s to Sub (Paeth ties with it, None and
    // Up leave the ramp, Average half of it).
    Bytes blank(64), ramp(64), scratch(65), out(65);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<uint8_t>(100 + 2 * i);
    wpgtool::filterRowByChoice(FilterChoice::Adaptive, ramp.data(), blank.data(), ramp.size(), 1,
                               out.data(), scratch.data());
    EXPECT_EQ(out[0], static_cast<uint8_t>(RowFilter::Sub));
    EXPECT_EQ(unfilter(out, &blank, 1), ramp);
    // Noise repeating the row above: Up alone leaves zeros.
    const Bytes noisy = randomRow(64, 4);
    wpgtool::filterRowByChoice(FilterChoice::Adaptive, noisy.data(), noisy.data(), noisy.size(), 1,
                               out.data(), scratch.data());
    EXPECT_EQ(out[0], static_cast<uint8_t>(RowFilter::Up));
    EXPECT_EQ(unfilter(out, &noisy, 1), noisy);
}

TEST(RowFilters, RowsThatRepeatTheRowAboveAreFilteredUp) {
    const Bytes above = randomRow(32, 3);
    Bytes nearly = above, scratch(33), out(33);
    nearly[5] ^= 1;
    nearly[20] ^= 1; // 2 of 32 differ: within 1 in 16
    Bytes other = above;
    for (size_t i = 0; i < 3; ++i)
        other[i * 10] ^= 1; // 3 of 32: not
    struct Case {
        FilterChoice choice;
        const Bytes *row;
        const Bytes *previous;
        RowFilter expected;
    };
    const Case cases[] = {
        {FilterChoice::NoneOrUp, &nearly, &above, RowFilter::Up},
        {FilterChoice::NoneOrUp, &other, &above, RowFilter::None},
        {FilterChoice::NoneOrUp, &above, nullptr, RowFilter::None}, // the first row
        {FilterChoice::SubOrUp, &nearly, &above, RowFilter::Up},
        {FilterChoice::SubOrUp, &other, &above, RowFilter::Sub},
    };
    for (const Case &c : cases) {
        wpgtool::filterRowByChoice(c.choice, c.row->data(),
                                   c.previous ? c.previous->data() : nullptr, c.row->size(), 1,
                                   out.data(), scratch.data());
        EXPECT_EQ(out[0], static_cast<uint8_t>(c.expected));
        EXPECT_EQ(unfilter(out, c.previous, 1), *c.row);
    }
}

} // namespace
