// The host API's plumbing, on a scripted stand-in for the filter: DllMain
// as load and unload notification, the records each call fills, the rows and
// palettes it keeps, the conversions it serves, and its errors.
#include "scratch_directory.hpp"
#include "scripted_filter.hpp"
#include "wpg_host.hpp"

#include <cstring>
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <set>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using wpghost::Color;

class HostApi : public ::testing::Test {
protected:
    // The test holds the stand-in library open itself, so that what it
    // recorded outlives the Filter that unloads it.
    void SetUp() override {
        // Loading a library that is already loaded yields the same instance, so the Filter opened
        // later by a test works on the very state that script points to.
        handle_ = ::dlopen(WPG_SCRIPTED_FILTER, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << ::dlerror();
        auto access = reinterpret_cast<ScriptedFilter *(*)()>(::dlsym(handle_, "scriptedFilter"));
        ASSERT_NE(access, nullptr);
        script = access();
        // The recorded state lives in the library and not in the fixture, so it has to be cleared
        // before a test sets its own values.
        script->reset();
        // One zero byte is enough where the results come from the script; the contents matter only
        // when the host itself inspects the file after a failure.
        scratch.write("in.wpg", {0});
    }
    void TearDown() override { ::dlclose(handle_); }

    // Opens a new Filter on each call. In filter().load(...) it is a temporary that is gone at the
    // end of the statement, so tests check script afterwards through the fixture's own handle.
    wpghost::Filter filter() const { return wpghost::Filter::open(WPG_SCRIPTED_FILTER); }

    // Points into the loaded library and is not owned here; it is valid only until TearDown closes
    // handle_.
    ScriptedFilter *script = nullptr;
    ScratchDirectory scratch;

private:
    void *handle_ = nullptr;
};

TEST_F(HostApi, DllMainHearsOfTheLoadAndTheUnload) {
    {
        // Needs a name: a temporary would already be unloaded at the next line, and the reasons
        // would read 1, 0 instead of 1 alone.
        const wpghost::Filter loaded = filter();
        EXPECT_THAT(script->dllMainReasons, ElementsAre(1u));
        EXPECT_EQ(loaded.path(), WPG_SCRIPTED_FILTER);
    }
    // The end of the inner scope destroyed the Filter, which adds reason 0 (process detach) after
    // reason 1 (process attach).
    EXPECT_THAT(script->dllMainReasons, ElementsAre(1u, 0u));
    // Asserted rather than expected, because the lines below index both elements.
    ASSERT_EQ(script->dllMainModules.size(), 2u);
    EXPECT_NE(script->dllMainModules[0], nullptr);
    EXPECT_EQ(script->dllMainModules[0], script->dllMainModules[1]);
}

TEST_F(HostApi, AFilterThatRefusesToLoadIsNotUnloadedAgain) {
    // Zero is FALSE from DllMain. Opening then throws before any Filter exists, so no destructor
    // runs and no reason 0 may follow the 1.
    script->dllMainResult = 0;
    EXPECT_THROW(filter(), wpghost::Error);
    EXPECT_THAT(script->dllMainReasons, ElementsAre(1u));
}

TEST_F(HostApi, OpenNamesWhatIsWrongWithALibrary) {
    try {
        // The file exists and is a library, so the complaint has to be about what it is and not
        // about a failed lookup.
        wpghost::Filter::open(WPG_KERNEL_LIBRARY);
        FAIL() << "the kernel library was taken for a filter";
    } catch (const wpghost::Error &error) {
        EXPECT_THAT(error.what(), HasSubstr("not a WPG filter library"));
    }
    const std::string missing = scratch.file("missing.so");
    try {
        wpghost::Filter::open(missing);
        FAIL();
    } catch (const wpghost::Error &error) {
        // The message has to contain the full path, since the caller may have got it from a
        // default or a setting.
        EXPECT_THAT(error.what(), HasSubstr(missing));
    }
}

TEST_F(HostApi, TheDefaultFilterIsTheOneBesideTheKernelLibrary) {
    const std::string expected = std::string(WPG_KERNEL_DIRECTORY) + "/" + WPG_FILTER_FILE_NAME;
    EXPECT_EQ(wpghost::Filter::defaultPath(), expected);
    EXPECT_EQ(wpghost::Filter::open().path(), expected);
}

TEST_F(HostApi, DescribeFillsTheInfoFromTheRecord) {
    script->info.Width = 31;
    script->info.Height = 32;
    script->info.BitsPerPixel = 24;
    // The numbers agree with each other: 31 pixels of 3 bytes are 93, padded to 96 a row, and 96 *
    // 32 = 3072.
    script->info.ImageBytes = 3072;
    // The largest unsigned 16-bit value. Taken as signed it would turn into -1 and fail the
    // comparison below.
    script->info.XResolution = 65535;
    script->info.YResolution = 75;
    std::strcpy(script->info.Compression, "Run Length");
    const wpghost::FileInfo info = filter().describe(scratch.file("in.wpg"));
    EXPECT_GE(script->infoHandle, 0);
    EXPECT_EQ(info.width, 31);
    EXPECT_EQ(info.height, 32);
    EXPECT_EQ(info.bitsPerPixel, 24);
    EXPECT_EQ(info.imageBytes, 3072u);
    EXPECT_EQ(info.compression, "Run Length");
    EXPECT_EQ(info.xResolution, 65535u);
    EXPECT_EQ(info.yResolution, 75u);
}

TEST_F(HostApi, FailuresCarryTheStatusAndAMessage) {
    script->infoResult = STATUS_BAD_FORMAT;
    try {
        filter().describe(scratch.file("in.wpg"));
        FAIL();
    } catch (const wpghost::StatusError &error) {
        EXPECT_EQ(error.status(), STATUS_BAD_FORMAT);
        // The file is one zero byte: the host's own look at it names why.
        EXPECT_STREQ(error.what(), "not a WPG file");
    }
    // A directory needs its own case because POSIX lets one be opened for reading; the failure
    // shows only when it is examined or read.
    const struct {
        std::string file;
        const char *reason;
    } unreadable[] = {{scratch.file("missing.wpg"), "No such file or directory"},
                      {scratch.path().string(), "is a directory"}};
    // infoResult is still STATUS_BAD_FORMAT here, so the STATUS_OPEN_FAILED expected from describe
    // cannot be the scripted result.
    for (const auto &[file, reason] : unreadable) {
        SCOPED_TRACE(file);
        for (int call = 0; call < 2; ++call) {
            try {
                // Both casts to void are needed: describe and load return different types, and the
                // two branches of a conditional must agree.
                call == 0 ? (void)filter().describe(file) : (void)filter().load(file);
                FAIL();
            } catch (const wpghost::StatusError &error) {
                EXPECT_EQ(error.status(), STATUS_OPEN_FAILED);
                EXPECT_THAT(error.what(), HasSubstr(reason));
            }
        }
    }
}

TEST(StatusMessages, EveryCodeHasItsOwnMessage) {
    const int32_t codes[] = {STATUS_DECODE_FAILED, STATUS_NO_MEMORY,         STATUS_WRITE_FAILED,
                             STATUS_READ_FAILED,   STATUS_BAD_FORMAT,        STATUS_OPEN_FAILED,
                             STATUS_CREATE_FAILED, STATUS_BAD_BITS_PER_PIXEL};
    std::set<std::string> messages;
    for (const int32_t code : codes) {
        const std::string message = wpghost::statusMessage(code);
        // Keeps a known code from falling through to a generic text that merely speaks of a
        // status.
        EXPECT_THAT(message, ::testing::Not(HasSubstr("status"))) << code;
        messages.insert(message);
    }
    // A set drops duplicates, so two codes sharing one message would leave it smaller than the
    // list.
    EXPECT_EQ(messages.size(), std::size(codes));
    // An unknown code still gets a message, and the number in it is the only clue a user has.
    EXPECT_THAT(wpghost::statusMessage(-42), HasSubstr("-42"));
    EXPECT_EQ(wpghost::StatusError(-42).status(), -42);
}

TEST_F(HostApi, LoadKeepsEveryRowAndThePalette) {
    script->width = 3;
    script->height = 2;
    script->bitsPerPixel = 4;
    script->xResolution = 300;
    script->yResolution = 150;
    // Four bytes a colour, in the reverse order of Color: 0x30, 0x20, 0x10, 0 must come out as
    // Color{0x10, 0x20, 0x30}.
    script->palette = {0x30, 0x20, 0x10, 0, 0xFF, 0x00, 0x80, 0}; // blue, green, red, 0
    // Three pixels of 4 bits take 12 bits, so a row is 2 bytes with the last half byte unused.
    script->rows = {{0x01, 0x10}, {0x11, 0x00}};
    const wpghost::Image image = filter().load(scratch.file("in.wpg"));
    EXPECT_EQ(script->loadedName, scratch.file("in.wpg"));
    EXPECT_GT(script->readBufferSize, 0u);
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.bitsPerPixel, 4);
    EXPECT_THAT(image.pixels, ElementsAre(0x01, 0x10, 0x11, 0x00));
    EXPECT_THAT(image.palette, ElementsAre(Color{0x10, 0x20, 0x30}, Color{0x80, 0x00, 0xFF}));
    EXPECT_EQ(image.xResolution, 300u);
    EXPECT_EQ(image.yResolution, 150u);
    // The high half of a byte is the left pixel: x = 2 lies in byte 1 of row 0, which is 0x10, and
    // its high half is 1.
    EXPECT_EQ(image.pixel(2, 0), 1u);
    EXPECT_EQ(image.pixel(0, 1), 1u);
}

TEST_F(HostApi, LoadOfABitmapWithoutRowsOrPalette) {
    script->width = 5;
    // With no height, the load must succeed with empty vectors and not treat the absence of rows
    // as an error.
    script->height = 0;
    const wpghost::Image image = filter().load(scratch.file("in.wpg"));
    EXPECT_EQ(image.width, 5);
    EXPECT_EQ(image.height, 0);
    EXPECT_TRUE(image.pixels.empty());
    EXPECT_TRUE(image.palette.empty());
}

TEST_F(HostApi, LoadFailuresAreReportedAfterTheRowsBefore) {
    script->width = 8;
    script->height = 3;
    script->palette = std::vector<uint8_t>(8, 0);
    // Only one of three rows arrives. The filter's own status must be what is reported, not a
    // complaint about the missing two.
    script->rows = {{1, 2, 3, 4, 5, 6, 7, 8}};
    script->loadResult = STATUS_DECODE_FAILED;
    try {
        filter().load(scratch.file("in.wpg"));
        FAIL();
    } catch (const wpghost::StatusError &error) {
        EXPECT_EQ(error.status(), STATUS_DECODE_FAILED);
    }
    // The palette the filter made is released all the same (the sanitizer
    // build's leak check sees it otherwise).
}

TEST_F(HostApi, LoadRefusesBitmapsLargerThanTheLimitAndRowsOutsideTheBitmap) {
    script->width = 60000;
    script->height = 60000;
    // The one row is 60000 bytes and well under the limit, so the refusal has to rest on the size
    // the bitmap claims, not on the bytes delivered.
    script->rows = {std::vector<uint8_t>(60000, 0)};
    wpghost::LoadOptions options;
    // The limit is 1048576 bytes, while 60000 * 60000 pixels at 8 bits come to 3600000000, which
    // is also past what a signed 32-bit product can hold.
    options.maxPixelBytes = 1 << 20;
    try {
        filter().load(scratch.file("in.wpg"), options);
        FAIL();
    } catch (const wpghost::Error &error) {
        EXPECT_THAT(error.what(), HasSubstr("60000 x 60000"));
    }

    script->width = 2;
    script->height = 1;
    // With a height of 1 only row 0 exists. Storing the second row would write past the end of the
    // pixels.
    script->rows = {{1, 2}, {3, 4}};
    EXPECT_THROW(filter().load(scratch.file("in.wpg")), wpghost::Error);
}

// Builds an image from rows already packed at the given depth. It checks nothing, which lets a
// test pass pixels that contradict the size.
wpghost::Image sample(int32_t width, int32_t height, int32_t depth, std::vector<uint8_t> pixels,
                      std::vector<Color> palette = {}) {
    wpghost::Image image(width, height, depth);
    image.pixels = std::move(pixels);
    image.palette = std::move(palette);
    return image;
}

// Returns the first three bytes of a colour, in stored order. Entries are 4 bytes each and begin 8
// bytes into the table, so index 1 gives bytes 12 to 14. The index must lie within the table.
std::vector<uint8_t> tableEntry(const ScriptedFilter &script, size_t index) {
    const auto at = script.colorTable.begin() + 8 + 4 * static_cast<ptrdiff_t>(index);
    return {at, at + 3};
}

TEST_F(HostApi, SaveServesTheRowsAtTheirOwnDepth) {
    wpghost::Image image =
        sample(3, 2, 4, {0x01, 0x20, 0x12, 0x10}, {{0x10, 0x20, 0x30}, {1, 2, 3}, {4, 5, 6}});
    image.xResolution = 300;
    image.yResolution = 70000; // more than the file's 16 bits
    filter().save(image, scratch.file("out.wpg"), 4);
    EXPECT_EQ(script->savedName, scratch.file("out.wpg"));
    EXPECT_EQ(script->requestedBitsPerPixel, 4);
    EXPECT_EQ(script->sourceBitmap.Height, 2);
    EXPECT_EQ(script->sourceBitmap.RowOrder, 0);
    EXPECT_EQ(script->converted.Width, 3);
    EXPECT_EQ(script->converted.Height, 2);
    EXPECT_EQ(script->converted.BitsPerPixel, 4);
    // The count is that of the image's palette, 3, and not the 16 that 4 bits could address.
    EXPECT_EQ(script->converted.ColorCount, 3);
    EXPECT_EQ(script->converted.XResolution, 300u);
    // Too large a resolution is held at the maximum; cutting it to 16 bits would give 70000 -
    // 65536 = 4464 instead.
    EXPECT_EQ(script->converted.YResolution, 65535u);
    EXPECT_THAT(tableEntry(*script, 0), ElementsAre(0x30, 0x20, 0x10)); // blue, green, red
    EXPECT_THAT(script->savedRows,
                ElementsAre(std::vector<uint8_t>{0x01, 0x20}, std::vector<uint8_t>{0x12, 0x10}));
    EXPECT_TRUE(script->endedWithNullSlots);
}

// Depth-1 files hold black and white; black goes first so that the saver
// writes the rows as they are.
TEST_F(HostApi, SaveAtDepthOneMapsColoursToBlackFirstThenWhite) {
    // Here index 0 is white and 1 is black, the reverse of what is saved, so every pixel flips:
    // 11000000 01 becomes 00111111 10. Inverting whole bytes would also set the six unused bits.
    const wpghost::Image whiteFirst =
        sample(10, 1, 1, {0b1100'0000, 0b0100'0000}, {{255, 255, 255}, {0, 0, 0}});
    filter().save(whiteFirst, scratch.file("out.wpg"), 1);
    EXPECT_EQ(script->converted.ColorCount, 2);
    EXPECT_THAT(tableEntry(*script, 0), ElementsAre(0, 0, 0));
    EXPECT_THAT(tableEntry(*script, 1), ElementsAre(255, 255, 255));
    ASSERT_EQ(script->savedRows.size(), 1u);
    EXPECT_THAT(script->savedRows[0], ElementsAre(0b0011'1111, 0b1000'0000))
        << "white pixels become 1, the bits past the width 0";

    // Starts the second save from empty records, so that the expected rows are its own.
    script->reset();
    const wpghost::Image colours =
        sample(4, 1, 8, {0, 1, 2, 3}, {{250, 240, 230}, {20, 10, 0}, {200, 200, 0}, {0, 0, 90}});
    filter().save(colours, scratch.file("out.wpg"), 1);
    // The light first and third colours become 1 and the dark second and fourth 0, giving 1010
    // from the top bit down; the other four bits are unused.
    EXPECT_THAT(script->savedRows, ElementsAre(std::vector<uint8_t>{0b1010'0000}));
}

TEST_F(HostApi, SaveOfGreyLevelsGivesTheirRampAsPalette) {
    // With no palette the values are grey levels. Depth 4 has 16 of them, 255 / 15 = 17 apart, so
    // level 1 is 17 and level 15 is 255. Saving at 8 bits keeps the values 0 and 15 and widens
    // each to a byte.
    const wpghost::Image grey = sample(2, 1, 4, {0x0F}); // black, white
    filter().save(grey, scratch.file("out.wpg"), 8);
    EXPECT_EQ(script->converted.ColorCount, 16);
    EXPECT_THAT(tableEntry(*script, 1), ElementsAre(17, 17, 17));
    EXPECT_THAT(tableEntry(*script, 15), ElementsAre(255, 255, 255));
    EXPECT_THAT(script->savedRows, ElementsAre(std::vector<uint8_t>{0, 15}));
}

TEST_F(HostApi, SaveRefusesBeforeTheFilterIsCalled) {
    // Values that do not fit the depth asked for.
    EXPECT_THROW(filter().save(sample(2, 1, 8, {3, 16}), scratch.file("out.wpg"), 4),
                 wpghost::Error);
    // Pixels that do not match the size, a size a WPG file cannot hold.
    EXPECT_THROW(filter().save(sample(2, 2, 8, {3, 16}), scratch.file("out.wpg"), 8),
                 wpghost::Error);
    // A width of 70000 is beyond the 65535 that 16 bits can hold.
    wpghost::Image wide(70000, 1, 1);
    EXPECT_THROW(filter().save(wide, scratch.file("out.wpg"), 1), wpghost::Error);
    EXPECT_EQ(script->saveCalls, 0);
}

// Records what a streaming load hands over, and can fail at a given row.
class RecordingSink : public wpghost::RowSink {
public:
    // Keeps a copy of the header, because row() needs its row length; begin must therefore come
    // before any row.
    void begin(const wpghost::ImageHeader &given) override {
        events.push_back("begin " + std::to_string(given.width) + "x" +
                         std::to_string(given.height) + "@" + std::to_string(given.bitsPerPixel));
        header = given;
    }
    // Copies the pixels, as the buffer belongs to the caller. The throw comes before anything is
    // recorded, so a failed row leaves no event.
    void row(int32_t index, const uint8_t *pixels) override {
        if (index == failAt) throw std::runtime_error("the sink's disk is full");
        events.push_back("row " + std::to_string(index));
        rows.emplace_back(pixels, pixels + header.rowBytes());
    }

    std::vector<std::string> events;
    wpghost::ImageHeader header;
    std::vector<std::vector<uint8_t>> rows;
    // Rows count from 0, so -1 matches none and the sink does not fail unless told to.
    int32_t failAt = -1;
};

TEST_F(HostApi, StreamingLoadGivesTheHeaderFirstThenEachRowInOrder) {
    script->width = 3;
    script->height = 2;
    script->bitsPerPixel = 4;
    script->xResolution = 300;
    script->palette = {0x30, 0x20, 0x10, 0}; // blue, green, red, 0
    script->rows = {{0x01, 0x10}, {0x11, 0x00}};
    RecordingSink sink;
    filter().load(scratch.file("in.wpg"), sink);
    EXPECT_THAT(sink.events, ElementsAre("begin 3x2@4", "row 0", "row 1"));
    EXPECT_THAT(sink.header.palette, ElementsAre(Color{0x10, 0x20, 0x30}));
    EXPECT_EQ(sink.header.xResolution, 300u);
    EXPECT_THAT(sink.rows,
                ElementsAre(std::vector<uint8_t>{0x01, 0x10}, std::vector<uint8_t>{0x11, 0x00}))
        << "each row is its row length, not the filter's larger buffer";

    // A bitmap of no rows still has its header.
    script->height = 0;
    // Rows left over from above would lie outside a bitmap of height 0 and be refused.
    script->rows.clear();
    RecordingSink empty;
    filter().load(scratch.file("in.wpg"), empty);
    EXPECT_THAT(empty.events, ElementsAre("begin 3x0@4"));
}

// A sink that writes rows out as they come relies on their order: rows out
// of order, repeated or missing are the filter's fault and end the load.
TEST_F(HostApi, StreamingLoadRefusesRowsOutOfOrderOrMissing) {
    script->width = 2;
    script->height = 3;
    script->palette = std::vector<uint8_t>(8, 0);
    const struct {
        std::vector<int32_t> indices;
        // The height is 3 in each case: a wrong first row, a repeated row, a missing last row and
        // a gap. In the third the rows that come are in order, so the lack shows only once the
        // filter has finished.
        size_t rows;
    } cases[] = {{{1, 0, 2}, 3}, {{0, 0, 1}, 3}, {{0, 1}, 2}, {{0, 2}, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.indices));
        script->rowIndices = c.indices;
        script->rows.assign(c.rows, {1, 2});
        RecordingSink sink;
        EXPECT_THROW(filter().load(scratch.file("in.wpg"), sink), wpghost::Error);
    }
}

TEST_F(HostApi, AStreamingSinksFailureEndsTheLoadAndComesOut) {
    script->width = 2;
    script->height = 3;
    script->palette = std::vector<uint8_t>(8, 0); // released all the same
    script->rows.assign(3, {1, 2});
    RecordingSink sink;
    // Row 0 is accepted and row 1 throws, from a call made while the filter's load is still
    // running. The exception has to reach the caller with its own text, and row 2 must not be
    // handed over.
    sink.failAt = 1;
    try {
        filter().load(scratch.file("in.wpg"), sink);
        FAIL();
    } catch (const std::runtime_error &error) {
        EXPECT_STREQ(error.what(), "the sink's disk is full");
    }
    EXPECT_THAT(sink.events, ElementsAre("begin 2x3@8", "row 0"));
}

// Gives rows of a fixed pattern and records which it was asked for.
class PatternSource : public wpghost::RowSource {
public:
    explicit PatternSource(std::vector<std::vector<uint8_t>> rows) : rows_(std::move(rows)) {}
    // Writes as many bytes as the stored row has, so the index must be one of rows_ and the buffer
    // at least that long. A failing row is not added to asked.
    void row(int32_t index, uint8_t *pixels) override {
        if (index == failAt) throw std::runtime_error("the source ran dry");
        asked.push_back(index);
        std::memcpy(pixels, rows_[static_cast<size_t>(index)].data(),
                    rows_[static_cast<size_t>(index)].size());
    }

    std::vector<int32_t> asked;
    int32_t failAt = -1;

private:
    std::vector<std::vector<uint8_t>> rows_;
};

TEST_F(HostApi, StreamingSaveAsksForEachRowInOrderAndMapsItToTheDepth) {
    wpghost::ImageHeader header;
    header.width = 3;
    header.height = 2;
    header.bitsPerPixel = 8;
    header.palette = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    // At 4 bits 0, 1, 2 pack into 0x01, 0x20 and 2, 2, 0 into 0x22, 0x00; the last half byte is
    // padding and stays 0.
    PatternSource source({{0, 1, 2}, {2, 2, 0}});
    filter().save(header, source, scratch.file("out.wpg"), 4);
    EXPECT_THAT(source.asked, ElementsAre(0, 1));
    EXPECT_EQ(script->converted.ColorCount, 3);
    EXPECT_THAT(script->savedRows,
                ElementsAre(std::vector<uint8_t>{0x01, 0x20}, std::vector<uint8_t>{0x22, 0x00}));

    // At its own depth the source fills the filter's row buffer directly.
    script->reset();
    PatternSource same({{0, 1, 2}, {2, 2, 0}});
    filter().save(header, same, scratch.file("out.wpg"), 8);
    EXPECT_THAT(script->savedRows,
                ElementsAre(std::vector<uint8_t>{0, 1, 2}, std::vector<uint8_t>{2, 2, 0}));
}

TEST_F(HostApi, StreamingSaveStopsAtASourcesFailureOrAValueThatDoesNotFit) {
    wpghost::ImageHeader header;
    header.width = 2;
    header.height = 3;
    header.bitsPerPixel = 8;
    PatternSource failing({{1, 2}, {3, 4}, {5, 6}});
    failing.failAt = 1;
    EXPECT_THROW(filter().save(header, failing, scratch.file("out.wpg"), 8), std::runtime_error);
    // Row 1 threw before it was noted, and row 2 must not be requested after that.
    EXPECT_THAT(failing.asked, ElementsAre(0));
    // The filter has to end its save as a failure too, not carry on as if the rows had been
    // complete.
    EXPECT_NE(script->saveResult, STATUS_OK);
    EXPECT_TRUE(script->endedWithNullSlots);

    script->reset();
    // A streamed value is seen only when its row is fetched, so unlike the save of a whole image
    // this one fails midway: 1, 2 has already gone out as 0x12 when the 16 in row 1 stops it.
    PatternSource tooLarge({{1, 2}, {3, 16}, {5, 6}});
    try {
        filter().save(header, tooLarge, scratch.file("out.wpg"), 4);
        FAIL();
    } catch (const wpghost::Error &error) {
        EXPECT_THAT(error.what(), HasSubstr("pixel value 16"));
    }
    EXPECT_THAT(script->savedRows, ElementsAre(std::vector<uint8_t>{0x12}));
}

} // namespace
