// How far a picture's load reads, on files built byte by byte: where each
// case must end is found from the builder's own lengths of the records before
// it, never from the code under test.
#include "kernel_test.hpp"
#include "picture_extent.hpp"
#include "wpg_builder.hpp"
#include "wpg_filter.h"

namespace {

using wpgtest::Bytes;
using wpgtest::LengthForm;
using wpgtest::WpgBuilder;

const Bytes kRows = wpgtest::literalRows({{1, 2, 3, 4}, {5, 6, 7, 8}}); // 4 x 2 at 8 bits

Bytes fieldsAndRows(size_t rowBytes) {
    Bytes data = wpgtest::bitmapFields(4, 2, 8, 96, 96);
    data.insert(data.end(), kRows.begin(), kRows.begin() + static_cast<long>(rowBytes));
    return data;
}

struct ExtentCase {
    const char *name;
    Bytes file;
    int64_t end;         // -1: refused
    const char *refusal; // its start, when refused
};

class PictureExtent : public KernelTestWithParam<ExtentCase> {};

TEST_P(PictureExtent, EndsWhereTheLoadStopsReading) {
    kernel().putFile("in.wpg", GetParam().file);
    const int32_t handle = kernel().openForHost("in.wpg");
    const wpghost::PictureExtent extent = wpghost::readPictureExtent(handle);
    kernel().closeForHost(handle);
    if (GetParam().end < 0) {
        EXPECT_EQ(extent.refusal.rfind(GetParam().refusal, 0), 0u) << extent.refusal;
    } else {
        EXPECT_TRUE(extent.ok()) << extent.refusal;
        EXPECT_EQ(extent.end, GetParam().end);
    }
}

std::vector<ExtentCase> cases() {
    std::vector<ExtentCase> all;
    // Rows that end with the record: the record's end.
    WpgBuilder plain;
    plain.header().start(4, 2).bitmap(4, 2, 8, kRows);
    const auto plainEnd = static_cast<int64_t>(plain.bytes().size());
    all.push_back({"RowsEndWithTheRecord", plain.end().bytes(), plainEnd, ""});

    // The record's length leaves out the last row's five bytes: they are
    // read as a record of type 4 and length 5, which takes in the first end
    // record after them; the file ends after that record.
    const Bytes whole = fieldsAndRows(kRows.size());
    WpgBuilder past;
    past.header().recordWithLength(REC_BITMAP, uint32_t(whole.size() - 5), LengthForm::Long, whole);
    past.end();
    const auto pastEnd = static_cast<int64_t>(past.bytes().size());
    all.push_back({"RowsPastTheRecord", past.end().bytes(), pastEnd, ""});

    // The same without a record to end at: the file's end, where the rows do.
    WpgBuilder pastAlone;
    pastAlone.header().recordWithLength(REC_BITMAP, uint32_t(whole.size() - 5), LengthForm::Long,
                                        whole);
    all.push_back({"RowsPastTheRecordToTheEnd", pastAlone.bytes(),
                   static_cast<int64_t>(pastAlone.bytes().size()), ""});

    // A colormap of 32 entries whose length holds 4: the scan reads 84
    // bytes past its end, through the bitmap record into the vector record
    // after it, which is where the file is cut.
    Bytes entries = {0, 0, 32, 0};
    entries.resize(4 + 4 * 3, 9);
    WpgBuilder colours;
    colours.header().recordWithLength(REC_COLORMAP, uint32_t(entries.size()), LengthForm::Short,
                                      entries);
    colours.bitmap(4, 2, 8, kRows, 96, 96, LengthForm::Short).record(0x01, Bytes(120, 0x33));
    const auto coloursEnd = static_cast<int64_t>(colours.bytes().size());
    all.push_back({"ColoursPastTheBitmap", colours.end().bytes(), coloursEnd, ""});

    // A bitmap record whose length reaches past what 32-bit offsets address:
    // the scan stops at it all the same, and the rows end the file.
    WpgBuilder far;
    far.header().recordWithLength(REC_BITMAP, 0x7FFFFFFF, LengthForm::Long, whole);
    all.push_back({"BitmapPastTwoGiB", far.bytes(), static_cast<int64_t>(far.bytes().size()), ""});

    // A depth the loader refuses reads no row: the record's end.
    WpgBuilder twoBits;
    twoBits.header().bitmap(4, 2, 2, Bytes(3, 0));
    const auto twoBitsEnd = static_cast<int64_t>(twoBits.bytes().size());
    all.push_back({"DepthNotLoaded", twoBits.end().bytes(), twoBitsEnd, ""});

    // Refusals: rows that end before the last one, no bitmap at all.
    WpgBuilder early;
    early.header().raw({REC_BITMAP, uint8_t(fieldsAndRows(7).size())}).raw(fieldsAndRows(7));
    all.push_back({"RowsEndEarly", early.bytes(), -1, "its coded rows end early"});
    all.push_back({"NoBitmap", WpgBuilder().header().start(1, 1).end().bytes(), -1,
                   "no bitmap record to load"});
    all.push_back({"HeaderCut", Bytes(10, 0xFF), -1, "the file header is cut short"});
    return all;
}

INSTANTIATE_TEST_SUITE_P(Files, PictureExtent, ::testing::ValuesIn(cases()),
                         [](const auto &param) { return std::string(param.param.name); });

} // namespace
