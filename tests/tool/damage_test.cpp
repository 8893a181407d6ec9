// No damage is silent: a document's stream that cannot be read, a stream read
// in part and the cap on a listing's pictures each give a line with the
// reason and exit status 1, in every command that meets them, while the
// pictures that are whole are still written.
#include "tool_test.hpp"
#include "wp_document_builder.hpp"

namespace {

using ::testing::HasSubstr;
using wpgtest::Bytes;
using wpgtest::WpDocumentBuilder;
using wpgtest::WpgBuilder;

// A stream whose first record runs past the stream's end.
Bytes brokenStream() {
    return {0x0F, 0x06, 0x01, 0x00};
}

Bytes wholeStream() {
    return WpgBuilder().start(2, 1).bitmap(2, 1, 8, wpgtest::literalRows({{1, 2}})).end().bytes();
}

Bytes brokenThenWhole() {
    return WpDocumentBuilder().stream(brokenStream()).stream(wholeStream()).build().bytes;
}

constexpr const char *kStreamReason =
    "picture 1: damaged or truncated: the record at offset 16 runs past the end of the file";

struct DamageCase {
    const char *name;
    std::vector<std::string> arguments;
    const char *output; // written all the same; empty for none
};

class DocumentDamage : public ToolTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DocumentDamage, NamesTheBrokenStreamAndFails) {
    put("letter.wp", brokenThenWhole());
    std::vector<std::string> arguments = GetParam().arguments;
    arguments.push_back("letter.wp");
    const ToolRun result = run(arguments);
    EXPECT_EQ(result.status, 1) << result.out;
    EXPECT_THAT(result.err, HasSubstr(std::string("wpgtool: letter.wp: ") + kStreamReason));
    if (*GetParam().output != '\0') {
        EXPECT_TRUE(exists(GetParam().output)) << result.err;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryCommand, DocumentDamage,
                         ::testing::Values(DamageCase{"Decode", {"decode"}, "letter-2.png"},
                                           DamageCase{
                                               "DecodeAll", {"decode", "--all"}, "letter-2.png"},
                                           DamageCase{"Extract", {"extract"}, "letter-2.wpg"},
                                           DamageCase{"Info", {"info"}, ""},
                                           DamageCase{"InfoVerbose", {"info", "-v"}, ""},
                                           DamageCase{"InfoJson", {"info", "--json"}, ""}),
                         [](const auto &param) { return std::string(param.param.name); });

class Damage : public ToolTest {};

TEST_F(Damage, JsonOfADocumentNamesTheBrokenStreamAsAWpgFileNamesItsDamage) {
    // The second stream is read in part: its first bitmap, then records that
    // run past its end.
    Bytes partial = wholeStream();
    partial.pop_back();
    partial.pop_back();
    partial.insert(partial.end(), {0x0F, 0x09, 0x01});
    put("letter.wp", WpDocumentBuilder().stream(brokenStream()).stream(partial).build().bytes);
    const ToolRun result = run({"info", "--json", "letter.wp"});
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.out, HasSubstr("{\"picture\": 1, \"stream\": 1, \"error\": \"damaged or "
                                      "truncated: the record at offset 16 runs past the end of "
                                      "the file\"}"));
    EXPECT_THAT(result.out, HasSubstr("\"damage\": \"after picture 2: stream 2: damaged or "
                                      "truncated: the record at offset "));
}

// One picture of a WPG file whose records break off after it is written,
// and the damage after it is said in a note.
TEST_F(Damage, OnePictureDecodedIsWrittenAndTheDamageAfterItNoted) {
    Bytes file = wpgFile(2, 1, 8, {{1, 2}});
    file.resize(file.size() - 2); // the end record
    file.insert(file.end(), {0x0F, 0x09, 0x01});
    put("cut.wpg", file);
    const ToolRun decode = run({"decode", "cut.wpg", "-o", "cut.png"});
    EXPECT_EQ(decode.status, 0) << decode.err;
    EXPECT_TRUE(exists("cut.png"));
    EXPECT_THAT(decode.err, HasSubstr("note: cut.wpg: after picture 1: damaged or truncated: "));
}

// A stream of no bytes is said to be empty, not taken for vector graphics.
TEST_F(Damage, AnEmptyStreamIsCalledEmpty) {
    const Bytes vector = WpgBuilder().start(1, 1).record(0x02, Bytes(8, 1)).end().bytes();
    put("letter.wp", WpDocumentBuilder().stream({}).stream(vector).build().bytes);
    const ToolRun decode = run({"decode", "letter.wp"});
    EXPECT_EQ(decode.status, 1);
    EXPECT_EQ(decode.err, "wpgtool: letter.wp: picture 1: an empty record stream\n");
    const ToolRun info = run({"info", "letter.wp"});
    EXPECT_EQ(info.status, 1);
    EXPECT_EQ(info.out, "letter.wp: WordPerfect document, 2 pictures\n"
                        "  picture 1: an empty record stream\n"
                        "  picture 2: vector graphics only (nothing to decode)\n");
}

// More pictures than a listing holds: the walk's cap is said, and fails the
// run, in the commands that list every picture.
TEST_F(Damage, TheCapOnPicturesIsSaidAndFails) {
    WpgBuilder builder;
    builder.header();
    for (int i = 0; i < 16385; ++i)
        builder.bitmap(1, 1, 8, wpgtest::literalRows({{1}}), 96, 96, wpgtest::LengthForm::Short);
    put("many.wpg", builder.end().bytes());
    const ToolRun info = run({"info", "-q", "many.wpg"});
    EXPECT_EQ(info.status, 1);
    EXPECT_THAT(info.err, HasSubstr("wpgtool: many.wpg: after picture 16384: the walk stopped "
                                    "after 16384 pictures; those after are not listed"));
    const ToolRun decode = run({"decode", "--picture", "16385", "many.wpg", "-o", "x.png"});
    EXPECT_EQ(decode.status, 1);
    EXPECT_THAT(decode.err, HasSubstr("there is no picture 16385 (after picture 16384: the walk "
                                      "stopped after 16384 pictures"));
}

// A document's streams count towards one cap, as a WPG file's bitmaps do.
TEST_F(Damage, ADocumentHoldsNoMorePicturesThanAWpgFile) {
    WpDocumentBuilder builder;
    const Bytes vector = WpgBuilder().start(1, 1).end().bytes();
    for (int i = 0; i < 16385; ++i)
        builder.stream(vector);
    put("many.wp", builder.build().bytes);
    const ToolRun info = run({"info", "-q", "many.wp"});
    EXPECT_EQ(info.status, 1);
    EXPECT_THAT(info.err, HasSubstr("wpgtool: many.wp: after picture 16384: the document's "
                                    "streams hold more than 16384 pictures; 16384 of its 16385 "
                                    "streams are listed, those after are not"));
}

// A million streams cost the tool what the cap allows: the listing stops
// at 16384 pictures with the reason, and the whole run stays within a few
// tens of megabytes (before the cap it took 922 MB and 20 s).
TEST_F(Damage, AMillionStreamsAreListedToTheCapInLittleMemory) {
    WpDocumentBuilder builder;
    const Bytes end = {0x10, 0x00};
    for (int i = 0; i < 1000000; ++i)
        builder.stream(end);
    put("million.wp", builder.build().bytes);
    const ToolRun info = run({"info", "--json", "million.wp"});
    EXPECT_EQ(info.status, 1);
    EXPECT_THAT(info.out, HasSubstr("\"damage\": \"after picture 16384: the document's streams "
                                    "hold more than 16384 pictures; 16384 of its 1000000 streams "
                                    "are listed, those after are not\""));
    EXPECT_GT(info.maxResidentKiB, 0);
    // AddressSanitizer's shadow memory and quarantine weigh more than the
    // listing: the bound holds for the builds without it.
#ifndef __SANITIZE_ADDRESS__
    EXPECT_LT(info.maxResidentKiB, 96 * 1024);
#endif
}

// The listing is held through the run, and is counted against the budget:
// a budget it would leave too little of for a conversion refuses the file.
TEST_F(Damage, TheListingIsCountedAgainstTheMemoryBudget) {
    WpDocumentBuilder builder;
    const Bytes end = {0x10, 0x00};
    for (int i = 0; i < 16384; ++i)
        builder.stream(end);
    put("many.wp", builder.build().bytes);
    const ToolRun small = run({"decode", "--max-memory", "4M", "many.wp"});
    EXPECT_EQ(small.status, 1);
    EXPECT_THAT(small.err, HasSubstr("wpgtool: many.wp: the listing of its 16384 pictures needs "));
    EXPECT_THAT(small.err,
                HasSubstr(", more than --max-memory allows (4 MiB) beside a conversion"));
    const ToolRun roomy = run({"decode", "--max-memory", "64M", "many.wp"});
    EXPECT_EQ(roomy.status, 1);
    EXPECT_THAT(roomy.err, HasSubstr("hold vector graphics only (nothing to decode)"));
}

} // namespace
