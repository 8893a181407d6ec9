// Damaged files give what can be read: decode --salvage writes the rows
// decoded before a fault (the rest colour 0) and fails with the reason; a
// document cut short lists and converts the pictures it holds whole and
// refuses only the one it ends inside.
#include "tool_test.hpp"
#include "wp_document_builder.hpp"

namespace {

using ::testing::HasSubstr;

class Salvage : public ToolTest {};

const std::vector<std::vector<uint8_t>> kRows = {
    {10, 10, 10, 10}, {11, 11, 11, 11}, {12, 12, 12, 12}, {13, 13, 13, 13}, {14, 14, 14, 14}};

// A 4 x 5 grey picture whose coded rows stop after `kept` rows, its record
// still claiming all five.
std::vector<uint8_t> cutAfterRows(size_t kept) {
    const auto whole = wpgFile(4, 5, 8, kRows);
    const size_t perRow = wpgtest::literalRows({kRows[0]}).size();
    // The end record (2 bytes) goes with the rows the file lost.
    return {whole.begin(), whole.end() - 2 - static_cast<long>((kRows.size() - kept) * perRow)};
}

std::vector<Rgb> greyPixels(size_t keptRows) {
    std::vector<Rgb> pixels;
    for (size_t y = 0; y < kRows.size(); ++y)
        for (uint8_t value : kRows[y]) {
            const uint8_t grey = y < keptRows ? value : 0;
            pixels.push_back({grey, grey, grey});
        }
    return pixels;
}

class SalvageRows : public Salvage, public ::testing::WithParamInterface<size_t> {};

TEST_P(SalvageRows, WritesTheRowsDecodedBeforeTheFaultAndFails) {
    const size_t kept = GetParam();
    put("cut.wpg", cutAfterRows(kept));
    const ToolRun plain = run({"decode", "cut.wpg", "-o", "plain.png"});
    EXPECT_EQ(plain.status, 1);
    EXPECT_THAT(plain.err, HasSubstr("damaged or truncated"));
    EXPECT_FALSE(exists("plain.png"));

    const ToolRun salvaged = run({"decode", "--salvage", "cut.wpg", "-o", "kept.png"});
    EXPECT_EQ(salvaged.status, 1);
    EXPECT_THAT(salvaged.out, HasSubstr("cut.wpg -> kept.png: 4 x 5"));
    EXPECT_THAT(salvaged.err, HasSubstr("cut.wpg: salvaged " + std::to_string(kept) +
                                        " of 5 rows, the rest colour 0: damaged or truncated"));
    EXPECT_EQ(readPngPixels(path("kept.png")), greyPixels(kept));
}

INSTANTIATE_TEST_SUITE_P(Salvage, SalvageRows, ::testing::Values(1, 3, 4));

TEST_F(Salvage, AFaultBeforeTheFirstRowStillWritesNothing) {
    put("cut.wpg", cutAfterRows(0));
    const ToolRun salvaged = run({"decode", "--salvage", "cut.wpg", "-o", "none.png"});
    EXPECT_EQ(salvaged.status, 1);
    EXPECT_THAT(salvaged.err, HasSubstr("damaged or truncated"));
    EXPECT_FALSE(exists("none.png"));
}

TEST_F(Salvage, AWholePictureIsNotTouchedBySalvage) {
    put("whole.wpg", cutAfterRows(5));
    const ToolRun salvaged = run({"decode", "--salvage", "whole.wpg", "-o", "whole.png"});
    EXPECT_EQ(salvaged.status, 0) << salvaged.err;
    EXPECT_EQ(readPngPixels(path("whole.png")), greyPixels(5));
}

// Records of a stream: a colormap of two entries and a 4 x 1 4-bit bitmap.
std::vector<uint8_t> streamOf(uint8_t value) {
    const std::vector<uint8_t> row = {static_cast<uint8_t>(value << 4 | value), value};
    const auto file = wpgtest::WpgBuilder()
                          .header()
                          .start(4, 1)
                          .colormap(0, {{0, 0, 0}, {value, value, value}})
                          .bitmap(4, 1, 4, wpgtest::literalRows({row}))
                          .end()
                          .bytes();
    return {file.begin() + 16, file.end()};
}

TEST_F(Salvage, ADocumentCutInItsLastStreamGivesThePicturesBefore) {
    const wpgtest::BuiltDocument document =
        wpgtest::WpDocumentBuilder().stream(streamOf(1)).stream(streamOf(1)).build();
    // Cut in the middle of the second stream.
    const std::vector<uint8_t> cut(document.bytes.begin(),
                                   document.bytes.begin() + document.streamOffsets[1] + 6);
    put("cut.wp", cut);
    const ToolRun info = run({"info", "cut.wp"});
    EXPECT_THAT(info.out, HasSubstr("cut.wp: WordPerfect document, 2 pictures\n"
                                    "  picture 1: 4 x 1, 4 bpp"));
    EXPECT_THAT(info.out, HasSubstr("  picture 2: damaged or truncated: the file ends inside "
                                    "this record stream, after 6 of its"));
    EXPECT_THAT(info.out, HasSubstr("  after picture 2: the file is cut short"));

    const ToolRun decoded = run({"decode", "cut.wp", "-d", "out"});
    EXPECT_EQ(decoded.status, 1);
    EXPECT_THAT(decoded.out, HasSubstr("cut.wp (picture 1) -> out/cut-1.png"));
    EXPECT_THAT(decoded.err, HasSubstr("picture 2: damaged or truncated: the file ends inside"));
    EXPECT_EQ(listing("out"), std::vector<std::string>{"cut-1.png"});
    EXPECT_EQ(readPngPixels(path("out/cut-1.png")).size(), 4u);
}

TEST_F(Salvage, ADocumentCutBeforeAnyStreamIsRefusedWhole) {
    const wpgtest::BuiltDocument document =
        wpgtest::WpDocumentBuilder().stream(streamOf(1)).build();
    put("cut.wp", {document.bytes.begin(), document.bytes.begin() + document.streamOffsets[0] - 4});
    const ToolRun info = run({"info", "cut.wp"});
    EXPECT_EQ(info.status, 1);
    EXPECT_THAT(info.err, HasSubstr("damaged document index"));
}

} // namespace
