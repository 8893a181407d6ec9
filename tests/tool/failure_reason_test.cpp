// The reasons wpgtool gives for WPG files it cannot convert: one table of
// files, each named by what is wrong with it, through decode and info.
#include "tool_test.hpp"

namespace {

using wpgtest::LengthForm;
using wpgtest::WpgBuilder;

// One bad file and the exact words expected after the tool's and the file's name. Decode must
// refuse every case; info refuses only those where described is false.
struct ReasonCase {
    const char *name;
    std::vector<uint8_t> bytes;
    const char *reason;
    bool described; // info describes it all the same (the loader refuses it)
};

// Shows a failing case by its name rather than by the bytes of its file.
void PrintTo(const ReasonCase &c, std::ostream *out) {
    *out << c.name;
}

// Keeps the first size bytes. A size above the length would add zero bytes instead of cutting. The
// argument is a copy, which leaves kGood whole for the other cases.
std::vector<uint8_t> cut(std::vector<uint8_t> bytes, size_t size) {
    bytes.resize(size);
    return bytes;
}

// count must not exceed the size, as the unsigned subtraction would wrap to a huge length.
std::vector<uint8_t> withoutLast(std::vector<uint8_t> bytes, size_t count) {
    bytes.resize(bytes.size() - count);
    return bytes;
}

// Ends with 10 bytes of coded rows, a count byte and 4 pixels for each of the two rows, and then a
// 2-byte end record. The cases that cut its tail count on these sizes.
const std::vector<uint8_t> kGood = wpgFile(4, 2, 8, {{1, 2, 3, 4}, {5, 6, 7, 8}});
constexpr const char *kHeaderCut = "damaged or truncated: the file header is cut short";
// The info test also compares against this text to tell files cut in their rows from files of a
// refused depth.
constexpr const char *kRowsDamaged =
    "damaged or truncated WPG file: its coded rows end early or run past a row";
constexpr const char *kNoBitmap = "no bitmap in this file (vector graphics only)";

std::vector<ReasonCase> reasonCases() {
    // A line (type 0x02) and a polygon (0x08) between start and end.
    const auto vector = WpgBuilder()
                            .header()
                            .start(100, 100)
                            .record(0x02, {0, 0, 10, 0, 20, 0, 30, 0})
                            .record(0x08, std::vector<uint8_t>(300, 7), LengthForm::Word)
                            .end()
                            .bytes();
    // Keeps the 16-byte file header, the 8-byte start record, the 6 bytes that open the bitmap
    // record and 4 bytes of its fields, so the record begins at offset 24 and stops before its
    // fields are complete.
    const auto bitmapCutInFields =
        cut(WpgBuilder().header().start(4, 2).bitmap(4, 2, 8, {}).bytes(), 16 + 8 + 6 + 4);
    // The offsets follow from the record sizes: the line takes 2 + 8 bytes from 24, so the polygon
    // is at 34. Cutting 100 bytes drops the 2-byte end record and 98 of the polygon's 300 data
    // bytes; cutting 2 drops the end record alone. In the version 2 case the records are still
    // laid out as in version 1, and the 0x06 in the reason is the length byte of the start record.
    return {
        {"empty", {}, "empty file", false},
        {"png",
         {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13},
         "not a WPG file (it is a PNG file: wpgtool encode makes a WPG file of it)",
         false},
        {"text", {'h', 'e', 'l', 'l', 'o', '\n'}, "not a WPG file", false},
        {"one_byte_not_wpg", {'G'}, "not a WPG file", false},
        {"magic_only", {0xFF, 'W', 'P'}, kHeaderCut, false},
        {"header_cut", cut(kGood, 11), kHeaderCut, false},
        {"version_2", WpgBuilder().header(2).start(4, 2).end().bytes(),
         "WPG2 file: the first record, the record (0x06) at offset 16, is not a start record "
         "(0x01)",
         false},
        {"version_3", cut(WpgBuilder().header(3).bytes(), 16), "WPG version 3 file: not supported",
         false},
        {"vector_only", vector, kNoBitmap, false},
        {"records_run_out", withoutLast(vector, 2),
         "damaged or truncated: the file ends without an end record", false},
        {"record_past_the_end", cut(vector, vector.size() - 100),
         "damaged or truncated: the record at offset 34 runs past the end of the file", false},
        {"bitmap_fields_cut", bitmapCutInFields,
         "damaged or truncated: the bitmap record at offset 24 is cut short", false},
        {"depth_2", wpgFile(4, 2, 2, {{1}, {2}}),
         "bitmap of 2 bits per pixel: only 1, 4 and 8 are supported", true},
        {"depth_24", wpgFile(1, 1, 24, {{1, 2, 3}}),
         "bitmap of 24 bits per pixel: only 1, 4 and 8 are supported", true},
        {"rows_cut", withoutLast(kGood, 2 + 3), kRowsDamaged, true},
        {"no_rows_at_all", withoutLast(kGood, 2 + 10), kRowsDamaged, true},
    };
}

class Reasons : public ToolTest, public ::testing::WithParamInterface<ReasonCase> {};

TEST_P(Reasons, DecodeNamesTheProblemAndLeavesNothing) {
    const ReasonCase &c = GetParam();
    put("in.wpg", c.bytes);
    const ToolRun result = run({"decode", "in.wpg", "-o", "out.png"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, std::string("wpgtool: in.wpg: ") + c.reason + "\n");
    EXPECT_EQ(result.out, "");
    // Neither out.png nor a half-written file under another name may be left.
    EXPECT_THAT(listing(), ::testing::ElementsAre("in.wpg"));
}

TEST_P(Reasons, InfoGivesTheSameReasonOrDescribesWhatItCan) {
    const ReasonCase &c = GetParam();
    put("in.wpg", c.bytes);
    const ToolRun result = run({"info", "in.wpg"});
    if (c.described) {
        // A file cut short is described as far as it goes, and the damage
        // after its picture fails it, said on a line of its own.
        const bool cut = c.reason == std::string(kRowsDamaged);
        // rows_cut and no_rows_at_all fail here; the two files of a refused depth are whole, so
        // info gives 0 for them.
        EXPECT_EQ(result.status, cut ? 1 : 0) << result.err;
        if (cut) {
            EXPECT_THAT(
                result.err,
                ::testing::StartsWith("wpgtool: in.wpg: after picture 1: damaged or truncated: "));
        }
        // The description goes to standard output even when later damage makes the status 1.
        EXPECT_THAT(result.out, ::testing::StartsWith("in.wpg: "));
    } else {
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, std::string("wpgtool: in.wpg: ") + c.reason + "\n");
    }
}

INSTANTIATE_TEST_SUITE_P(EveryKindOfBadFile, Reasons, ::testing::ValuesIn(reasonCases()),
                         [](const auto &test) { return std::string(test.param.name); });

// The input's problem comes before any thought of its output: beside the
// input, a.png's output would be a.png itself.
TEST_F(ToolTest, DecodeOfAPngSaysSoBeforeWhereItsOutputWouldGo) {
    writeRgbPng(path("a.png"), 2, 2, std::vector<Rgb>(4, Rgb{1, 2, 3}));
    const auto before = bytes("a.png");
    const ToolRun result = run({"decode", "a.png"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "wpgtool: a.png: not a WPG file (it is a PNG file: wpgtool encode makes "
                          "a WPG file of it)\n");
    EXPECT_EQ(bytes("a.png"), before);
    EXPECT_THAT(listing(), ::testing::ElementsAre("a.png"));

    // The same the other way round: the output of encode for b.wpg would be b.wpg itself, and the
    // reason names the command that fits.
    put("b.wpg", kGood);
    const ToolRun encode = run({"encode", "b.wpg"});
    EXPECT_EQ(encode.status, 1);
    EXPECT_EQ(encode.err, "wpgtool: b.wpg: not a PNG file (it is a WordPerfect file: wpgtool "
                          "decode makes a PNG of its pictures)\n");
}

} // namespace
