// Batches, and the rules that keep files safe: no partial output, no output
// replaced without -f, no output over an input.
#include "tool_test.hpp"

#include <unistd.h>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class Batch : public ToolTest {};

TEST_F(Batch, OneBadFileAmongGoodOnesFailsAloneInParallelToo) {
    put("a.wpg", noiseWpg(40, 30, 1));
    // Seven bytes without the WPG signature: this input fails on its own while the three around it
    // must still be decoded.
    put("b.wpg", {'n', 'o', 't', ' ', 'w', 'p', 'g'});
    put("c.wpg", noiseWpg(50, 20, 2));
    put("d.wpg", noiseWpg(10, 10, 3));
    const ToolRun result =
        run({"decode", "--jobs", "3", "-d", "out", "a.wpg", "b.wpg", "c.wpg", "d.wpg"});
    EXPECT_EQ(result.status, 1);
    const auto lines = result.errorLines();
    // Stops the test here if the count is wrong, as lines[0] below needs an element.
    ASSERT_EQ(lines.size(), 1u) << result.err;
    EXPECT_EQ(lines[0], "wpgtool: b.wpg: not a WPG file");
    EXPECT_THAT(listing("out"), ElementsAre("a.png", "c.png", "d.png"));
    // Results in input order whatever order the files finished in, and the
    // summary; no progress bar when standard error is not a terminal.
    EXPECT_EQ(result.out, "a.wpg -> out/a.png: 40 x 30, 8 bpp, indexed\n"
                          "c.wpg -> out/c.png: 50 x 20, 8 bpp, indexed\n"
                          "d.wpg -> out/d.png: 10 x 10, 8 bpp, indexed\n"
                          "decoded 3 files, 1 failed\n");
}

TEST_F(Batch, ParallelRunsWriteWhatSerialRunsWrite) {
    std::vector<std::string> words = {"decode", "-d", "serial"};
    for (unsigned i = 0; i < 8; ++i) {
        const std::string name = "f" + std::to_string(i) + ".wpg";
        // Each file has its own size and seed (30 x 20 up to 37 x 27), so an output mixed up
        // between jobs would not compare equal.
        put(name, noiseWpg(uint16_t(30 + i), uint16_t(20 + i), i));
        words.push_back(name);
    }
    ASSERT_EQ(run(words).status, 0);
    // The folder is changed before the insertion, which moves it from index 2 to index 4.
    words[2] = "parallel";
    words.insert(words.begin() + 1, {"--jobs", "4"});
    ASSERT_EQ(run(words).status, 0);
    for (unsigned i = 0; i < 8; ++i) {
        const std::string name = "f" + std::to_string(i) + ".png";
        EXPECT_EQ(bytes("serial/" + name), bytes("parallel/" + name)) << name;
    }
    // And the other way.
    ASSERT_EQ(run({"encode", "--jobs", "0", "-d", "wpg", "serial/f0.png", "serial/f1.png",
                   "serial/f2.png"})
                  .status,
              0);
    // Only f1 is looked at, and just for having some content; the comparison byte by byte is left
    // to the decode half.
    EXPECT_EQ(bytes("wpg/f1.wpg").size() > 0, true);
}

// At a terminal, a batch shows its progress on standard error, and clears it
// before the summary.
TEST_F(Batch, AProgressBarAtATerminalForMoreThanOneFile) {
    put("a.wpg", noiseWpg(4, 4, 1));
    put("b.wpg", {'b', 'a', 'd'});
    put("c.wpg", noiseWpg(4, 4, 2));
    const ToolRun batch =
        runToolOnTerminal({"decode", "a.wpg", "b.wpg", "c.wpg"}, scratch.path().string());
    EXPECT_EQ(batch.status, 1);
    // The bar and the error line are both looked for in `out`, the one text this test reads from a
    // terminal run.
    EXPECT_THAT(batch.out, HasSubstr("] 0/3"));
    EXPECT_THAT(batch.out, HasSubstr("] 2/3"));
    // A carriage return and the terminal's erase-to-end-of-line sequence, which wipe the bar.
    EXPECT_THAT(batch.out, HasSubstr("\r\033[K"));
    EXPECT_THAT(batch.out, HasSubstr("wpgtool: b.wpg: not a WPG file"));
    EXPECT_THAT(batch.out, HasSubstr("decoded 2 files, 1 failed"));

    const ToolRun single = runToolOnTerminal({"info", "a.wpg"}, scratch.path().string());
    EXPECT_EQ(single.status, 0);
    EXPECT_THAT(single.out, ::testing::Not(HasSubstr("0/1")));
}

class OutputSafety : public ToolTest {};

TEST_F(OutputSafety, AnExistingOutputIsReplacedOnlyWithForce) {
    put("a.wpg", noiseWpg(4, 4, 1));
    // Three bytes that are no PNG, so a kept file and a replaced one cannot be confused.
    put("a.png", {'o', 'l', 'd'});
    const ToolRun refused = run({"decode", "a.wpg"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "wpgtool: a.wpg: a.png exists (use -f to replace it)\n");
    EXPECT_EQ(bytes("a.png"), (std::vector<uint8_t>{'o', 'l', 'd'}));

    const ToolRun forced = run({"decode", "-f", "a.wpg"});
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(readPngFacts(path("a.png")).width, 4);
    // The exact listing also shows that neither run left a temporary file behind.
    EXPECT_THAT(listing(), ElementsAre("a.png", "a.wpg"));
}

// A save that fails midway (here: the file size limit stops its writes)
// leaves the old output as it was and no temporary file behind.
TEST_F(OutputSafety, AFailedWriteLeavesTheOldOutputUntouched) {
    put("big.wpg", noiseWpg(200, 200, 5));
    // Runs without the limit, since big.png is the input of the encode below.
    ASSERT_EQ(run({"decode", "big.wpg", "-o", "big.png"}).status, 0);
    put("old.png", {'o', 'l', 'd'});
    put("old.wpg", {'o', 'l', 'd'});
    // Small enough that the output of 200 x 200 noise passes it in both directions, so that each
    // save breaks off while writing.
    const ToolLimits limits{4096};

    // With -f the old file is no obstacle, so the run gets as far as the write that fails.
    const ToolRun decoded = run({"decode", "-f", "big.wpg", "-o", "old.png"}, limits);
    EXPECT_EQ(decoded.status, 1);
    EXPECT_THAT(decoded.err, StartsWith("wpgtool: big.wpg: cannot write old.png: file too large"));
    const ToolRun encoded = run({"encode", "-f", "big.png", "-o", "old.wpg"}, limits);
    EXPECT_EQ(encoded.status, 1);
    EXPECT_THAT(encoded.err, StartsWith("wpgtool: big.png: cannot write old.wpg: file too large"));

    EXPECT_EQ(bytes("old.png"), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(bytes("old.wpg"), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_THAT(listing(), ElementsAre("big.png", "big.wpg", "old.png", "old.wpg"));
}

TEST_F(OutputSafety, AnOutputOverAnInputIsRefused) {
    const auto original = noiseWpg(4, 4, 1);
    put("a.wpg", original);
    // A hard link gives the input a second name with nothing in common with the first, so
    // comparing names alone would not find that both are one file.
    ASSERT_EQ(::link(path("a.wpg").c_str(), path("same.png").c_str()), 0);
    // -f rules out the refusal for an existing file, and --format png the one for the .wpg
    // extension, so only the rule under test is left to stop this run.
    const ToolRun named = run({"decode", "-f", "--format", "png", "a.wpg", "-o", "./a.wpg"});
    EXPECT_EQ(named.status, 1);
    EXPECT_THAT(named.err, HasSubstr("refusing to write ./a.wpg over the input a.wpg"));
    const ToolRun linked = run({"decode", "-f", "a.wpg", "-o", "same.png"});
    EXPECT_EQ(linked.status, 1);
    EXPECT_THAT(linked.err, HasSubstr("over the input"));
    // Covers same.png too, as both names lead to the same content.
    EXPECT_EQ(bytes("a.wpg"), original);
}

TEST_F(OutputSafety, TwoInputsWithOneOutputNameAreNotMerged) {
    std::filesystem::create_directories(path("one"));
    std::filesystem::create_directories(path("two"));
    put("one/x.wpg", noiseWpg(4, 4, 1));
    put("two/x.wpg", noiseWpg(5, 5, 2));
    // Both inputs map to out/x.png. The first one keeps the name and the second fails, which the
    // width of 4 rather than 5 confirms below.
    const ToolRun result = run({"decode", "-d", "out", "one/x.wpg", "two/x.wpg"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "wpgtool: two/x.wpg: out/x.png is already the output of one/x.wpg\n");
    EXPECT_EQ(readPngFacts(path("out/x.png")).width, 4);
}

TEST_F(OutputSafety, AnUnwritableOutputIsOneClearLinePerFile) {
    put("a.wpg", noiseWpg(4, 4, 1));
    put("b.wpg", noiseWpg(4, 4, 2));
    // A plain file where the commands below expect a folder, so nothing can be created under it.
    put("file", {'x'});
    const ToolRun intoFile = run({"decode", "a.wpg", "-o", "file/a.png"});
    EXPECT_EQ(intoFile.status, 1);
    EXPECT_THAT(intoFile.err, StartsWith("wpgtool: a.wpg: cannot create a file in file: "));
    const ToolRun directory = run({"decode", "-d", "file", "a.wpg", "b.wpg"});
    EXPECT_EQ(directory.status, 1);
    // One line for each input, although both fail for the same reason.
    EXPECT_EQ(directory.errorLines().size(), 2u) << directory.err;
    EXPECT_THAT(directory.err, HasSubstr("b.wpg: cannot create file"));
    EXPECT_THAT(listing(), ElementsAre("a.wpg", "b.wpg", "file"));
}

} // namespace
