// Standard streams that the caller closed (2>&-, >&-, <&-). The tool must
// not let an output file take a closed stream's number, which would put
// notes or result lines into that file; and a result line or an output
// stream written to a closed stream is lost, so the run fails instead of
// claiming success.
#include "tool_process.hpp"
#include "tool_test.hpp"

#include <unistd.h>

namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

class ClosedStreams : public ToolTest {
protected:
    ToolRun runClosing(const std::vector<std::string> &arguments, std::vector<int> closed) const {
        ToolLaunch launch(arguments, scratch.path().string());
        launch.closedDescriptors = std::move(closed);
        return runToolWith(launch);
    }
};

// A depth-8 file without a colormap earns a note on standard error.
TEST_F(ClosedStreams, AClosedStandardErrorNeverReachesAnOutputFile) {
    put("grey.wpg", wpgFile(3, 2, 8, {{0, 9, 200}, {1, 2, 3}}));
    ASSERT_EQ(run({"decode", "grey.wpg", "-o", "reference.png"}).status, 0);

    for (const auto &words :
         {std::vector<std::string>{"decode", "grey.wpg", "-o", "g.png"},
          std::vector<std::string>{"decode", "-v", "grey.wpg", "-o", "v.png"}}) {
        const ToolRun result = runClosing(words, {STDERR_FILENO});
        EXPECT_EQ(result.status, 0) << words[1];
        EXPECT_EQ(bytes(words.back()), bytes("reference.png")) << words[1];
    }
}

TEST_F(ClosedStreams, ResultLinesForAClosedStandardOutputFailTheRun) {
    std::vector<std::string> words = {"decode", "--jobs", "4", "-d", "out"};
    for (int i = 0; i < 12; ++i) {
        const std::string name = "f" + std::to_string(i) + ".wpg";
        put(name, noiseWpg(40, 30, static_cast<unsigned>(i)));
        words.push_back(name);
    }
    ASSERT_EQ(run({"decode", "f0.wpg", "f11.wpg", "-d", "reference"}).status, 0);

    const ToolRun result = runClosing(words, {STDOUT_FILENO});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "wpgtool: cannot write the results to standard output: it was closed\n");
    // Every output is whole and nothing else: no result line went into one.
    EXPECT_EQ(bytes("out/f0.png"), bytes("reference/f0.png"));
    EXPECT_EQ(bytes("out/f11.png"), bytes("reference/f11.png"));
    for (int i = 0; i < 12; ++i) {
        const std::string name = "out/f" + std::to_string(i) + ".png";
        EXPECT_EQ(readPngFacts(path(name)).width, 40) << name;
        EXPECT_EQ(readPngPixels(path(name)).size(), 40u * 30u) << name;
    }

    // Quiet, there are no result lines to lose.
    words.insert(words.begin() + 1, {"-q", "-f"});
    const ToolRun quiet = runClosing(words, {STDOUT_FILENO});
    EXPECT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_THAT(quiet.err, IsEmpty());
}

TEST_F(ClosedStreams, AnOutputStreamToAClosedStandardOutputIsRefused) {
    put("a.wpg", noiseWpg(20, 10, 1));
    ASSERT_EQ(run({"decode", "a.wpg", "-o", "a.png"}).status, 0);
    const ToolRun decode = runClosing({"decode", "a.wpg", "-o", "-"}, {STDOUT_FILENO});
    EXPECT_EQ(decode.status, 1);
    EXPECT_EQ(decode.err,
              "wpgtool: a.wpg: standard output is closed: nothing can be written to it\n");
    const ToolRun encode = runClosing({"encode", "a.png", "-o", "-"}, {STDOUT_FILENO});
    EXPECT_EQ(encode.status, 1);
    EXPECT_THAT(encode.err, HasSubstr("standard output is closed"));
    // The only thing in the folder besides the inputs would be a stray file.
    EXPECT_EQ(listing(), (std::vector<std::string>{"a.png", "a.wpg"}));
}

} // namespace
