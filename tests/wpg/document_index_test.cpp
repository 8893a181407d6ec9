// The index of a WordPerfect 5.x document: where the record streams of its
// graphics packet lie, and a one-line refusal for every index that does not
// fit the layout, reading no byte twice and none outside the file.
#include "byte_reader.hpp"
#include "counting_reader.hpp"
#include "document_index.hpp"
#include "wp_document_builder.hpp"
#include "wpg_builder.hpp"

#include <gmock/gmock.h>

#include <filesystem>
#include <functional>

namespace {

using ::testing::HasSubstr;
using wpghost::WordPerfectFile;
using wpgtest::BuiltDocument;
using wpgtest::Bytes;
using wpgtest::CountingReader;
using wpgtest::putLe16;
using wpgtest::putLe32;
using wpgtest::WpDocumentBuilder;

// Builds a complete two-row, one-bit stream. A row takes (width + 7) / 8 bytes, so widths 9, 30
// and 3 give rows of 2, 4 and 1 bytes, and a size or offset taken from the wrong stream shows up.
Bytes smallBitmapStream(uint16_t width) {
    return wpgtest::WpgBuilder()
        .start(width, 2)
        .colormap(0, {{0, 0, 0}, {255, 255, 255}})
        .bitmap(width, 2, 1,
                wpgtest::literalRows(
                    {Bytes(size_t(width + 7) / 8, 0x5A), Bytes(size_t(width + 7) / 8, 0xA5)}))
        .end()
        .bytes();
}

// Three streams among six other packets: two index blocks, the graphics
// packet in the second.
BuiltDocument typicalDocument() {
    // The order of these calls fixes the numbers kDamages uses: entries 0 to 4 are the packets of
    // types 7, 15, 12, 6 and 2, entry 5 is the graphics packet and entry 6 the packet of type 1.
    // Moving a packet shifts them.
    WpDocumentBuilder builder;
    // The lengths follow the type, so type 7 makes 21 bytes and type 15 makes 45.
    for (uint16_t type : {7, 15, 12, 6, 2})
        builder.packet(type, Bytes(size_t(type) * 3, static_cast<uint8_t>(type)));
    builder.stream(smallBitmapStream(9)).stream(smallBitmapStream(30));
    // This packet is added between two streams, yet the third stream must still land in the one
    // graphics packet.
    builder.packet(1, Bytes(5, 1)).stream(smallBitmapStream(3));
    return builder.build();
}

// The casts let callers pass int literals and size_t alike. With the empty description gMock
// prints the matcher's name and its two values on a failure.
MATCHER_P2(StreamAt, offset, size, "") {
    return arg.offset == uint64_t(offset) && arg.size == uint32_t(size);
}

TEST(DocumentIndex, FindsEveryStreamOfTheGraphicsPacketAcrossIndexBlocks) {
    const BuiltDocument built = typicalDocument();
    ASSERT_EQ(built.blocks.size(), 2u);
    // The count of bytes handed out is checked at the end against header 16, two blocks of 50, a
    // stream count of 2 and three sizes of 4: 130 in all, so a single stream byte read on top
    // would fail.
    CountingReader reader(built.bytes);
    const wpghost::DocumentIndexReading reading = wpghost::readDocumentIndex(reader);
    ASSERT_TRUE(reading.ok()) << reading.refusal;
    EXPECT_EQ(reading.index.documentAreaOffset, built.documentArea);
    const size_t a = smallBitmapStream(9).size(), b = smallBitmapStream(30).size(),
                 c = smallBitmapStream(3).size();
    EXPECT_THAT(reading.index.streams, ::testing::ElementsAre(StreamAt(built.streamOffsets[0], a),
                                                              StreamAt(built.streamOffsets[1], b),
                                                              StreamAt(built.streamOffsets[2], c)));
    // The streams' bytes are never read: only the blocks and the size table.
    EXPECT_LT(reader.bytesRead, 16 + 2 * 50 + 2 + 3 * 4 + 1);
}

TEST(DocumentIndex, ADocumentWithoutGraphicsOrWithoutPrefixHasNoStreams) {
    const BuiltDocument noGraphics = WpDocumentBuilder().packet(7, Bytes(20, 'x')).build();
    CountingReader reader(noGraphics.bytes);
    const auto reading = wpghost::readDocumentIndex(reader);
    ASSERT_TRUE(reading.ok()) << reading.refusal;
    EXPECT_TRUE(reading.index.streams.empty());

    // With the file cut to its header, the document area's offset (little-endian at byte 4) must
    // be patched to 16 as well. Otherwise it would point past the end, which is the case of a cut
    // file and not of an empty prefix.
    Bytes bare = noGraphics.bytes;
    bare.resize(16);
    putLe32(bare, 4, 16);
    CountingReader bareReader(bare);
    const auto bareReading = wpghost::readDocumentIndex(bareReader);
    ASSERT_TRUE(bareReading.ok()) << bareReading.refusal;
    EXPECT_TRUE(bareReading.index.streams.empty());
}

TEST(DocumentIndex, AGraphicsEntryLengthCoveringTheStreamsIsAccepted) {
    WpDocumentBuilder builder;
    builder.stream(smallBitmapStream(8));
    // The count takes 2 bytes and the one size 4; the rest is the stream. The packet's entry then
    // covers the same bytes as its stream, which must not be refused as an overlap.
    const size_t whole = 2 + 4 + smallBitmapStream(8).size();
    const BuiltDocument built = builder.graphicsEntryLength(uint32_t(whole)).build();
    CountingReader reader(built.bytes);
    const auto reading = wpghost::readDocumentIndex(reader);
    ASSERT_TRUE(reading.ok()) << reading.refusal;
    EXPECT_THAT(reading.index.streams, ::testing::ElementsAre(StreamAt(
                                           built.streamOffsets[0], smallBitmapStream(8).size())));
}

TEST(DocumentIndex, TheSampleDocumentHoldsThreeStreamsBackToBack) {
    const std::filesystem::path sample =
        std::filesystem::path(WPG_SAMPLES_DIR) / "wp2latex-deb" / "images5.wp";
    if (!std::filesystem::exists(sample)) GTEST_SKIP() << "the sample files are not present";
    wpghost::FileReader reader(sample.string());
    const auto reading = wpghost::readDocumentIndex(reader);
    ASSERT_TRUE(reading.ok()) << reading.refusal;
    // The streams fill the prefix to its end: 325 + 14 = 339, 339 + 10660 = 10999, 10999 + 6834 =
    // 17833 and 17833 + 9193 = 27026.
    EXPECT_EQ(reading.index.documentAreaOffset, 27026u);
    // Read off a hex dump: the graphics packet at 325 counts three streams
    // and gives their sizes; the streams follow its 14 bytes.
    EXPECT_THAT(
        reading.index.streams,
        ::testing::ElementsAre(StreamAt(339, 10660), StreamAt(10999, 6834), StreamAt(17833, 9193)));
}

struct Damage {
    const char *name;
    // Patches the finished bytes in place, at offsets the builder recorded, so the file keeps its
    // size.
    std::function<void(BuiltDocument &)> apply;
    // A part of the expected refusal, not the whole line.
    const char *reason;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// struct's raw bytes.
void PrintTo(const Damage &damage, std::ostream *out) {
    *out << damage.name;
}

// Offsets inside an index block and its entries.
constexpr size_t kNextBlock = 6, kEntryLength = 2, kEntryOffset = 6;

// A block of 5 x 10 = 50 bytes starts with its own ten: mark at 0, entry count at 2, size at 4,
// next block at 6. The first block lies at 16, so the packet of type 7 runs from 66 up to 87, and
// a next block at 16 + 60 = 76 falls inside it. A length of 0xFFFFFFFF at 66 would wrap round to
// 65 in 32-bit arithmetic, so that case fails unless the end is worked out in more bits.
const Damage kDamages[] = {
    {"chain loops back to the first block",
     [](BuiltDocument &d) { putLe32(d.bytes, d.blocks[1] + kNextBlock, d.blocks[0]); },
     "loops back to 16"},
    {"chain loops onto itself",
     [](BuiltDocument &d) { putLe32(d.bytes, d.blocks[1] + kNextBlock, d.blocks[1]); },
     "loops back to"},
    {"next block past the end",
     [](BuiltDocument &d) { putLe32(d.bytes, d.blocks[1] + kNextBlock, 0xFFFFFFF0); },
     "index block at 4294967280 (10 bytes) lies outside the index area"},
    {"next block inside the document area",
     [](BuiltDocument &d) { putLe32(d.bytes, d.blocks[1] + kNextBlock, d.documentArea - 4); },
     "lies outside the index area"},
    {"next block inside a packet",
     [](BuiltDocument &d) { putLe32(d.bytes, d.blocks[0] + kNextBlock, d.blocks[0] + 60); },
     "index block at 76 overlaps the packet of type 0x0007"},
    {"block mark wrong", [](BuiltDocument &d) { putLe16(d.bytes, d.blocks[0], 0xFFFA); },
     "its mark is 0xFFFA, not 0xFFFB"},
    {"block size not ten bytes an entry",
     [](BuiltDocument &d) { putLe16(d.bytes, d.blocks[0] + 4, 49); },
     "claims 5 entries in 49 bytes"},
    {"block of no entries", [](BuiltDocument &d) { putLe16(d.bytes, d.blocks[0] + 2, 0); },
     "claims 0 entries"},
    {"packet longer than 4 GiB less a byte",
     [](BuiltDocument &d) { putLe32(d.bytes, d.entries[0] + kEntryLength, 0xFFFFFFFF); },
     "packet of type 0x0007 at 66 (4294967295 bytes) lies outside the index area"},
    {"packet past the end",
     [](BuiltDocument &d) { putLe32(d.bytes, d.entries[1] + kEntryOffset, 0xFFFFFF00); },
     "packet of type 0x000F at 4294967040"},
    {"packet in the file header",
     [](BuiltDocument &d) { putLe32(d.bytes, d.entries[1] + kEntryOffset, 2); },
     "lies outside the index area"},
    {"two packets overlap",
     [](BuiltDocument &d) {
         // Reads just the low byte of the first packet's offset, which is enough while that offset
         // stays below 256: 66 + 3 = 69, still inside the packet's 21 bytes.
         putLe32(d.bytes, d.entries[1] + kEntryOffset, d.bytes[d.entries[0] + kEntryOffset] + 3);
     },
     "packet of type 0x000F at 69 overlaps the packet of type 0x0007"},
    {"a packet overlaps an index block",
     [](BuiltDocument &d) { putLe32(d.bytes, d.entries[2] + kEntryOffset, d.blocks[0] + 4); },
     "overlaps the index block at 16"},
    {"a packet overlaps the streams",
     [](BuiltDocument &d) { putLe32(d.bytes, d.entries[6] + kEntryOffset, d.streamOffsets[1]); },
     "overlaps the graphics packet"},
    {"stream sizes add up past the document area",
     [](BuiltDocument &d) { putLe32(d.bytes, d.graphicsPacket + 2, 500); },
     "streams' sizes add up past the document area"},
    {"a stream claims 4 GiB",
     [](BuiltDocument &d) { putLe32(d.bytes, d.graphicsPacket + 2 + 4, 0xFFFFFFFF); },
     "stream 2 claims 4294967295 bytes"},
    {"stream count past the prefix",
     [](BuiltDocument &d) { putLe16(d.bytes, d.graphicsPacket, 0xFFFF); },
     "the sizes of its 65535 streams run past the index area"},
    {"graphics entry too short for its count",
     [](BuiltDocument &d) { putLe32(d.bytes, d.entries[5] + kEntryLength, 1); },
     "is 1 bytes long, too short for its count"},
    {"graphics entry longer than the prefix",
     [](BuiltDocument &d) { putLe32(d.bytes, d.entries[5] + kEntryLength, 0x7FFFFFFF); },
     "graphics packet at"},
    {"document area before the end of the streams",
     [](BuiltDocument &d) { putLe32(d.bytes, 4, d.streamOffsets[2] + 4); },
     "add up past the document area"},
    {"document area inside the header", [](BuiltDocument &d) { putLe32(d.bytes, 4, 15); },
     "the document area's offset 15 lies inside the 16-byte header"},
};

class DamagedIndex : public ::testing::TestWithParam<Damage> {};

// A file that ends before the document area its header names is read as far
// as it goes: the streams it holds whole are listed, the one it ends inside
// is marked cut with what it holds, and the damage says why.
struct Cut {
    const char *name;
    // 0 does not mean an empty file: the test takes it as the whole file less its last byte.
    size_t keep;         // bytes of the file kept, from its start
    size_t wholeStreams; // listed whole
    bool cutStream;      // and one more, cut
    // Null when the index should be read. Otherwise it is part of the refusal, and the two stream
    // fields go unchecked.
    const char *refusal; // for a file cut before any stream
};

class CutDocument : public ::testing::TestWithParam<Cut> {};

TEST_P(CutDocument, ListsTheStreamsItHoldsWholeAndMarksTheCutOne) {
    const BuiltDocument whole = typicalDocument();
    const Cut &c = GetParam();
    const size_t keep = c.keep == 0 ? whole.bytes.size() - 1 : c.keep;
    // Offsets from the built document: inside stream 2, or before stream 1.
    const Bytes bytes(whole.bytes.begin(), whole.bytes.begin() + static_cast<long>(keep));
    CountingReader reader(bytes);
    const auto reading = wpghost::readDocumentIndex(reader);
    // Holds for refused and accepted files alike, so it stands before the early return.
    EXPECT_LE(reader.bytesRead, bytes.size());
    if (c.refusal != nullptr) {
        EXPECT_THAT(reading.refusal, HasSubstr(c.refusal));
        EXPECT_TRUE(reading.index.streams.empty());
        return;
    }
    // A cut file still counts as read: the loss is told in damage, while refusal stays empty.
    ASSERT_TRUE(reading.ok()) << reading.refusal;
    // Text cut away is no damage to the pictures; a cut prefix is.
    if (keep >= whole.documentArea)
        EXPECT_EQ(reading.damage, "");
    else
        EXPECT_THAT(reading.damage, HasSubstr("the file is cut short: the document area's offset"));
    ASSERT_EQ(reading.index.streams.size(), c.wholeStreams + (c.cutStream ? 1 : 0));
    for (size_t i = 0; i < c.wholeStreams; ++i) {
        EXPECT_FALSE(reading.index.streams[i].cut) << i;
        EXPECT_EQ(reading.index.streams[i].offset, whole.streamOffsets[i]) << i;
    }
    if (c.cutStream) {
        // The cut stream comes last, since the streams lie in file order and nothing after the cut
        // can be listed.
        const wpghost::IndexedStream &last = reading.index.streams.back();
        EXPECT_TRUE(last.cut);
        // Streams are numbered from 0, so wholeStreams is also the index of the first one not held
        // whole.
        EXPECT_EQ(last.offset, whole.streamOffsets[c.wholeStreams]);
        EXPECT_EQ(last.offset + last.size, keep) << "what the file holds of it";
        // The size the packet states is kept in claimed, while size shrinks to what is there: 5
        // bytes in the case of the second stream.
        EXPECT_GT(last.claimed, last.size);
    }
}

// Supplies a cut position for the table below. The test builds its own copy from the same
// function, so the offsets agree.
const BuiltDocument kTypical = typicalDocument();

// GoogleTest allows letters, digits and underscores in a parameter's name, so the spaces have to
// go.
std::string cutName(const ::testing::TestParamInfo<Cut> &cut) {
    std::string name = cut.param.name;
    for (char &c : name)
        if (c == ' ') c = '_';
    return name;
}

// The first case loses one byte of the document area, so all three streams stay whole. The last
// keeps 40 bytes and so ends inside the first index block, which runs from 16 up to 66.
INSTANTIATE_TEST_SUITE_P(Index, CutDocument,
                         ::testing::Values(Cut{"in the document area", 0, 3, false, nullptr},
                                           Cut{"inside the second stream",
                                               kTypical.streamOffsets[1] + 5, 1, true, nullptr},
                                           Cut{"before the first stream", 40, 0, false,
                                               "the document area's offset"}),
                         cutName);

TEST_P(DamagedIndex, IsRefusedWithItsReasonReadingNoByteTwice) {
    BuiltDocument built = typicalDocument();
    GetParam().apply(built);
    // The exact size under the sanitizer: a read past the end is caught.
    CountingReader reader(built.bytes);
    const auto reading = wpghost::readDocumentIndex(reader);
    // Matching the reason shows that the intended check refused the file and not some other one.
    EXPECT_THAT(reading.refusal, HasSubstr(GetParam().reason));
    EXPECT_EQ(reading.refusal.find('\n'), std::string::npos);
    // A refusal leaves no partial list behind, even where the damage lies after streams that could
    // have been listed.
    EXPECT_TRUE(reading.index.streams.empty());
    // A reader that kept following a looped chain would soon pass this bound.
    EXPECT_LE(reader.bytesRead, built.bytes.size());
}

// There is no name generator here, so the cases are named by their index in kDamages; the text
// from PrintTo tells which one failed.
INSTANTIATE_TEST_SUITE_P(Refusals, DamagedIndex, ::testing::ValuesIn(kDamages));

struct Kind {
    const char *name;
    Bytes header;
    WordPerfectFile kind;
    const char *description; // for kind Other
};

void PrintTo(const Kind &kind, std::ostream *out) {
    *out << kind.name;
}

// A bare 16-byte header: the magic in bytes 0 to 3, the document area's offset 16 in bytes 4 to 7,
// the file type at byte 9 and the major version at byte 10.
Bytes header(uint8_t fileType, uint8_t major) {
    return {0xFF, 'W', 'P', 'C', 16, 0, 0, 0, 1, fileType, major, 0, 0, 0, 0, 0};
}

// Type and version decide together: 0x0B is a graphic with major version 1 but Other with 0, and
// 0x0A is a document with 0 but Other with 2. The fifteen-byte case has the right magic and type
// and fails for its length alone.
const Kind kKinds[] = {
    {"WPG version 1", header(0x16, 1), WordPerfectFile::Graphic, ""},
    {"WPG version 2", header(0x16, 2), WordPerfectFile::Graphic, ""},
    {"version 1 of another type reads as the filter reads it", header(0x0B, 1),
     WordPerfectFile::Graphic, ""},
    {"5.x document", header(0x0A, 0), WordPerfectFile::Document, ""},
    {"6.x document", header(0x0A, 2), WordPerfectFile::Other,
     "WordPerfect document of major version 2 (only 5.x documents, major version 0, are read)"},
    {"dictionary", header(0x0B, 0), WordPerfectFile::Other,
     "WordPerfect file of type 0x0B (not a graphic or a document)"},
    {"no magic",
     {0xFF, 'W', 'P', 'D', 16, 0, 0, 0, 1, 0x0A, 0, 0, 0, 0, 0, 0},
     WordPerfectFile::NotWordPerfect,
     ""},
    {"fifteen bytes", Bytes{0xFF, 'W', 'P', 'C', 16, 0, 0, 0, 1, 0x0A, 0, 0, 0, 0, 0},
     WordPerfectFile::NotWordPerfect, ""},
};

class HeaderKind : public ::testing::TestWithParam<Kind> {};

TEST_P(HeaderKind, IsToldByTheFileTypeAndVersion) {
    const wpghost::WordPerfectHeader header = wpghost::classifyHeader(GetParam().header);
    EXPECT_EQ(header.kind, GetParam().kind);
    // The description is compared for Other alone; the remaining cases leave it empty.
    if (header.kind == WordPerfectFile::Other) {
        EXPECT_EQ(wpghost::describeOtherKind(header), GetParam().description);
    }
}

INSTANTIATE_TEST_SUITE_P(Headers, HeaderKind, ::testing::ValuesIn(kKinds));

TEST(DocumentIndex, AFileThatIsNoDocumentIsRefused) {
    // A valid WordPerfect header of the graphic type, so the refusal comes from the kind of file
    // and not from a bad magic.
    const Bytes wpg = header(0x16, 1);
    CountingReader reader(wpg);
    EXPECT_EQ(wpghost::readDocumentIndex(reader).refusal, "not a WordPerfect 5.x document");
}

} // namespace
