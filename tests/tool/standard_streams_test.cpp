// "-" for standard input and output: standard input is copied to a file the
// run removes, standard output gets the finished file as a stream, and the
// command lines that cannot work are refused.
#include "tool_process.hpp"
#include "tool_test.hpp"

#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

std::string asText(const std::vector<uint8_t> &bytes) {
    return {bytes.begin(), bytes.end()};
}

class StandardStreams : public ToolTest {
protected:
    void SetUp() override {
        std::filesystem::create_directory(path("tmp"));
        put("a.wpg", noiseWpg(30, 20, 1));
        ASSERT_EQ(run({"decode", "a.wpg", "-o", "reference.png"}).status, 0);
        ASSERT_EQ(run({"encode", "reference.png", "-o", "reference.wpg"}).status, 0);
    }
    ToolLaunch launch(const std::vector<std::string> &arguments,
                      const std::optional<std::vector<uint8_t>> &input) const {
        ToolLaunch made(arguments, scratch.path().string());
        made.temporaryDirectory = path("tmp");
        made.input = input;
        return made;
    }
    // Standard output a pipe, read while the tool runs.
    ToolRun runIntoPipe(const std::vector<std::string> &arguments,
                        const std::optional<std::vector<uint8_t>> &input) const {
        int output[2];
        EXPECT_EQ(::pipe(output), 0);
        std::string received;
        std::thread reader([&] {
            char buffer[4096];
            for (ssize_t got; (got = ::read(output[0], buffer, sizeof buffer)) > 0;)
                received.append(buffer, static_cast<size_t>(got));
        });
        ToolLaunch piped = launch(arguments, input);
        piped.outputDescriptor = output[1];
        ToolProcess process(piped);
        ::close(output[1]);
        ToolRun result = process.wait();
        reader.join();
        ::close(output[0]);
        result.out = received;
        return result;
    }
};

TEST_F(StandardStreams, ConversionsReadStandardInputAndWriteStandardOutput) {
    const auto wpg = bytes("a.wpg");
    const auto png = bytes("reference.png");
    const std::string expectedPng = asText(png), expectedWpg = asText(bytes("reference.wpg"));

    // cat a.wpg | wpgtool decode - -o out.png
    const ToolRun intoFile = runToolWith(launch({"decode", "-", "-o", "out.png"}, wpg));
    EXPECT_EQ(intoFile.status, 0) << intoFile.err;
    EXPECT_EQ(intoFile.out, "- -> out.png: 30 x 20, 8 bpp, indexed\n");
    EXPECT_TRUE(asText(bytes("out.png")) == expectedPng);

    struct Case {
        std::vector<std::string> words;
        std::optional<std::vector<uint8_t>> input;
        const std::string &expected;
    };
    const Case cases[] = {
        {{"decode", "-", "-o", "-"}, wpg, expectedPng},
        {{"encode", "-", "-o", "-"}, png, expectedWpg},
        {{"decode", "a.wpg", "-o", "-"}, std::nullopt, expectedPng},
        {{"encode", "reference.png", "-o", "-"}, std::nullopt, expectedWpg},
    };
    for (const Case &c : cases) {
        const std::string what = c.words[0] + " " + c.words[1];
        // Standard output a pipe, then a regular file (as with > file).
        for (const ToolRun &result :
             {runIntoPipe(c.words, c.input), runToolWith(launch(c.words, c.input))}) {
            EXPECT_EQ(result.status, 0) << what << ": " << result.err;
            // Standard output holds the file alone; the line goes with
            // the notes.
            EXPECT_TRUE(result.out == c.expected) << what;
            EXPECT_THAT(result.err, HasSubstr(c.words[1] + " -> -: 30 x 20")) << what;
        }
    }
    EXPECT_THAT(listing(),
                ElementsAre("a.wpg", "out.png", "reference.png", "reference.wpg", "tmp"));
    EXPECT_THAT(listing("tmp"), IsEmpty());
}

TEST_F(StandardStreams, InfoReadsStandardInputAmongFiles) {
    const auto other = noiseWpg(7, 5, 2);
    const ToolRun both = runToolWith(launch({"info", "-", "a.wpg"}, other));
    EXPECT_EQ(both.status, 0) << both.err;
    EXPECT_EQ(both.out, "-: 7 x 5, 8 bpp, 96 x 96 dpi, Run Length, 40 bytes uncompressed, "
                        "palette of 256 colours\n"
                        "a.wpg: 30 x 20, 8 bpp, 96 x 96 dpi, Run Length, 640 bytes uncompressed, "
                        "palette of 256 colours\n");

    const ToolRun empty = runToolWith(launch({"info", "-"}, std::vector<uint8_t>{}));
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.errorLines().size(), 1u) << empty.err;
    EXPECT_THAT(empty.err, ::testing::StartsWith("wpgtool: -: "));
    EXPECT_THAT(listing("tmp"), IsEmpty());
}

TEST_F(StandardStreams, CommandLinesThatCannotWorkAreRefused) {
    struct Case {
        std::vector<std::string> words;
        const char *message;
    };
    const Case cases[] = {
        {{"decode", "a.wpg", "a.wpg", "-o", "-"},
         "-o - writes one file to standard output; use -d DIR for several files"},
        {{"info", "-", "-"}, "standard input (-) can be read only once"},
        {{"decode", "-"}, "standard input (-) has no name to name an output after: use -o"},
        {{"encode", "-", "-d", "out"},
         "standard input (-) has no name to name an output after: use -o"},
    };
    const auto before = listing();
    for (const Case &c : cases) {
        const ToolRun result = runToolWith(launch(c.words, std::vector<uint8_t>{}));
        EXPECT_EQ(result.status, 2) << c.message;
        ASSERT_FALSE(result.errorLines().empty());
        EXPECT_EQ(result.errorLines()[0], std::string("wpgtool: ") + c.message);
        EXPECT_THAT(result.out, IsEmpty());
    }
    EXPECT_EQ(listing(), before);
}

// A reader that goes away is that output's error, not the end of the run by
// SIGPIPE, and nothing is left behind.
TEST_F(StandardStreams, AClosedStandardOutputIsAnErrorOfThatOutput) {
    int output[2];
    ASSERT_EQ(::pipe(output), 0);
    ::close(output[0]);
    ToolLaunch closed = launch({"decode", "a.wpg", "-o", "-"}, std::nullopt);
    closed.outputDescriptor = output[1];
    const ToolRun result = runToolWith(closed);
    ::close(output[1]);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "wpgtool: a.wpg: cannot write standard output: Broken pipe\n");
    EXPECT_THAT(listing("tmp"), IsEmpty());
}

// Standard input that is neither a WPG nor a PNG file is refused by its
// first bytes: the tool stops reading at once instead of copying a stream
// that may never end.
TEST_F(StandardStreams, StandardInputThatIsNoImageIsRefusedByItsFirstBytes) {
    int input[2];
    ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0); // the tool gets the reading end only
    ToolLaunch reading = launch({"decode", "-", "-o", "out.png"}, std::nullopt);
    reading.inputDescriptor = input[0];
    ToolProcess process(reading);
    ::close(input[0]);
    // Far more than a pipe holds: the writes fail once the tool has gone.
    const std::string gif = "GIF89a";
    const std::vector<char> rest(size_t{1} << 16, 'x');
    bool refused = ::write(input[1], gif.data(), gif.size()) != ssize_t(gif.size());
    for (int block = 0; block < 256 && !refused; ++block)
        refused = ::write(input[1], rest.data(), rest.size()) != ssize_t(rest.size());
    ::close(input[1]);
    const ToolRun result = process.wait();

    EXPECT_TRUE(refused) << "the tool read all of standard input";
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "wpgtool: -: not a WPG or PNG file\n");
    EXPECT_FALSE(exists("out.png"));
    EXPECT_THAT(listing("tmp"), IsEmpty());

    // A WordPerfect document has the WPG magic (its file type, at byte 9,
    // differs) and may hold pictures: it is read, not refused by its magic.
    std::vector<uint8_t> document = {0xFF, 'W', 'P', 'C', 16, 0, 0, 0, 1, 0x0A, 0, 0, 0, 0, 0, 0};
    const ToolRun read = runToolWith(launch({"info", "-"}, document));
    EXPECT_THAT(read.err, Not(HasSubstr("not a WPG or PNG file")));
}

} // namespace
