// Malformed files, one case per kind of damage: the status that fltInfo and
// fltLoad each give, and the proof that they returned after a bounded amount
// of work (the number of kernel calls in the journal, the rows delivered)
// with every block freed and every file closed.
#include "info_request.hpp"
#include "kernel_test.hpp"
#include "wpg_builder.hpp"
#include "wpg_filter.h"

#include <cctype>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

using namespace wpgtest;

namespace {

struct BadInputCase {
    std::string what;
    Bytes bytes;
    int32_t infoStatus;
    int32_t loadStatus;
    int32_t rowsDelivered; // by the load before it ended
};

void PrintTo(const BadInputCase &c, std::ostream *out) {
    *out << c.what;
}

// The rows of the small file that the truncation cases cut: a depth-8 image
// of width 4 and height 4 whose rows use a literal, a repeat, a fill and a
// mix, so that cuts fall inside every kind of code and its operands.
const Bytes kRowCodes = {0x04, 1, 2, 3, 4, 0x84, 9, 0x80, 0x04, 0x02, 5, 6, 0x82, 7};
const size_t kRowEnds[] = {5, 7, 9, 14}; // offsets in kRowCodes where each row is complete

Bytes smallFile() {
    return WpgBuilder().header().start(4, 4).bitmap(4, 4, 8, kRowCodes).end().bytes();
}

Bytes withByte(Bytes bytes, size_t at, uint8_t value) {
    bytes[at] = value;
    return bytes;
}

Bytes bitmapOfDepth(uint16_t depth) {
    return WpgBuilder().header().bitmap(4, 1, depth, {0x04, 1, 2, 3, 4}).end().bytes();
}

std::vector<BadInputCase> cases() {
    const Bytes good = smallFile();
    std::vector<BadInputCase> all = {
        {"short header", Bytes(good.begin(), good.begin() + 15), STATUS_BAD_FORMAT,
         STATUS_BAD_FORMAT, 0},
        {"wrong magic", withByte(good, 3, 'D'), STATUS_BAD_FORMAT, STATUS_BAD_FORMAT, 0},
        {"wrong version", withByte(good, 10, 2), STATUS_BAD_FORMAT, STATUS_BAD_FORMAT, 0},
        {"end record first", WpgBuilder().header().end().bitmap(4, 1, 8, {0x84, 1}).bytes(),
         STATUS_BAD_FORMAT, STATUS_BAD_FORMAT, 0},
        {"length past the end short",
         WpgBuilder().header().recordWithLength(0x01, 0xFE, LengthForm::Short, {1, 2}).bytes(),
         STATUS_BAD_FORMAT, STATUS_BAD_FORMAT, 0},
        {"length past the end word",
         WpgBuilder().header().recordWithLength(0x01, 0x7FFF, LengthForm::Word, {1, 2}).bytes(),
         STATUS_BAD_FORMAT, STATUS_BAD_FORMAT, 0},
        {"length past the end long",
         WpgBuilder().header().recordWithLength(0x01, 0x7FFFFFFF, LengthForm::Long, {1}).bytes(),
         STATUS_BAD_FORMAT, STATUS_BAD_FORMAT, 0},
        // Start 0, count 3, and only four of the nine entry bytes.
        {"colormap cut inside its entries",
         WpgBuilder().header().raw({0x0E, 0x0D, 0, 0, 3, 0, 10, 20, 30, 40}).bytes(),
         STATUS_BAD_FORMAT, STATUS_BAD_FORMAT, 0},
        {"bitmap fields cut", WpgBuilder().header().raw({0x0B, 0x0A, 4, 0, 1, 0, 8, 0, 96}).bytes(),
         STATUS_BAD_FORMAT, STATUS_BAD_FORMAT, 0},
        {"second form bitmap fields cut",
         WpgBuilder().header().raw({0x14, 0x14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 1}).bytes(),
         STATUS_BAD_FORMAT, STATUS_BAD_FORMAT, 0},
        // A middle row whose repeat runs two bytes past its end; the row
        // before it is delivered.
        {"middle row overruns",
         WpgBuilder().header().bitmap(4, 3, 8, {0x84, 1, 0x86, 2, 0x84, 3}).end().bytes(),
         STATUS_OK, STATUS_DECODE_FAILED, 1},
        {"width 65535 with a few bytes",
         WpgBuilder().header().bitmap(65535, 2, 8, {0xFE, 1, 0x05, 1, 2}).bytes(), STATUS_OK,
         STATUS_DECODE_FAILED, 0},
    };
    for (uint16_t depth : {0, 2, 16, 24, 65535}) {
        all.push_back({"bitmap depth " + std::to_string(depth), bitmapOfDepth(depth), STATUS_OK,
                       STATUS_BAD_FORMAT, 0});
    }
    // Fill codes of no bytes until the file ends: they never complete a row.
    Bytes pairs;
    for (int i = 0; i < 20000; ++i)
        pairs.insert(pairs.end(), {0x80, 0x00});
    all.push_back({"endless fill pairs of zero bytes",
                   WpgBuilder().header().bitmap(65535, 65535, 8, pairs).bytes(), STATUS_OK,
                   STATUS_DECODE_FAILED, 0});

    // The small file cut at every offset: in the header and the records
    // nothing loads; inside the rows, the rows complete before the cut.
    const size_t rowsStart = good.size() - 2 - kRowCodes.size();
    for (size_t cut = 0; cut < rowsStart + kRowCodes.size(); ++cut) {
        BadInputCase c{"cut at " + std::to_string(cut), Bytes(good.begin(), good.begin() + cut),
                       STATUS_BAD_FORMAT, STATUS_BAD_FORMAT, 0};
        if (cut >= rowsStart) {
            c.infoStatus = STATUS_OK;
            c.loadStatus = STATUS_DECODE_FAILED;
            for (size_t end : kRowEnds)
                c.rowsDelivered += end <= cut - rowsStart ? 1 : 0;
        }
        all.push_back(c);
    }
    return all;
}

class BadInput : public KernelTestWithParam<BadInputCase> {
protected:
    int32_t describe() {
        const int32_t handle = kernel().openForHost("in.wpg");
        ImageInfo info{};
        const int32_t status = describeHandle(handle, info);
        kernel().closeForHost(handle);
        return status;
    }

    // Counts the rows, and ends the load with kTooManyRows at the first row
    // beyond those the case expects, so that a loader decoding past the
    // file's bytes is stopped and seen at once.
    static int32_t countRow(uintptr_t context, BitmapDescriptor *, uint8_t *, int32_t, int32_t,
                            int32_t, uintptr_t limit) {
        auto &rows = *reinterpret_cast<int32_t *>(context);
        return ++rows > static_cast<int32_t>(limit) ? kTooManyRows : STATUS_OK;
    }

    int32_t load(uint32_t readBufferSize, int32_t rowLimit) {
        BitmapDescriptor bitmap{};
        bitmap.BitsPerPixel = 8;
        LoadRequest request{};
        request.FileName = "in.wpg";
        request.Bitmap = &bitmap;
        request.RowCallback = countRow;
        request.CallbackParam = static_cast<uintptr_t>(rowLimit);
        request.CallbackContext = reinterpret_cast<uintptr_t>(&rows);
        request.ReadBufferSize = readBufferSize;
        rows = 0;
        return fltLoad(&request);
    }

    static constexpr int32_t kTooManyRows = 77;
    int32_t rows = 0;
};

TEST_P(BadInput, EndsPromptlyWithItsStatusAndReleasesEverything) {
    const BadInputCase &c = GetParam();
    kernel().putFile("in.wpg", c.bytes);
    const size_t size = c.bytes.size();

    EXPECT_EQ(describe(), c.infoStatus);
    EXPECT_EQ(kernel().leakReport(), "");
    // The scan reads a type, a length or a field at a time, and never
    // reads or seeks without moving on: a few calls per byte at most.
    EXPECT_LE(kernel().journal().size(), 3 * size + 16);

    for (uint32_t readBufferSize : {1u, 4096u}) {
        kernel().clearJournal();
        EXPECT_EQ(load(readBufferSize, c.rowsDelivered), c.loadStatus) << readBufferSize;
        EXPECT_EQ(rows, c.rowsDelivered) << readBufferSize;
        EXPECT_EQ(kernel().leakReport(), "") << readBufferSize;
        // The scan's calls, then one read per block of the file's bytes and
        // the set-up and release around them.
        size_t reads = 0;
        for (const fake::Call &call : kernel().journal())
            reads += call.service == fake::Service::Read && call.args[1] == readBufferSize;
        EXPECT_LE(reads, size / readBufferSize + 2) << readBufferSize;
        EXPECT_LE(kernel().journal().size(), 3 * size + size / readBufferSize + 32);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BadInput, ::testing::ValuesIn(cases()), [](const auto &test) {
    std::string name = test.param.what;
    for (char &c : name)
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
});

} // namespace
