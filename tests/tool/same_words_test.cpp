// The same problem gets the same words whichever command meets it and
// whichever output it writes: an empty file, a directory, a PNG cut short,
// a full disk (naming the file not written), and a temporary directory that
// is missing or full (naming it).
#include "tool_process.hpp"
#include "tool_test.hpp"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A tmpfs of a few pages, mounted in the scratch folder and unmounted before
// the scratch folder goes: a disk that fills up, without touching any disk
// of the machine's.
class SmallFileSystem {
public:
    explicit SmallFileSystem(const std::string &where) : where_(where) {
        ::mkdir(where.c_str(), 0777);
        mounted_ = ::geteuid() == 0 &&
                   ::mount("tmpfs", where.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=16k") == 0;
    }
    ~SmallFileSystem() {
        if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;
    bool mounted() const { return mounted_; }

private:
    std::string where_;
    bool mounted_ = false;
};

class SameWords : public ToolTest {
protected:
    // A WPG and a PNG of noise, each more than the small file system holds.
    void putLargeFiles() {
        put("in.wpg", noiseWpg(200, 200, 3));
        ASSERT_EQ(run({"decode", "in.wpg", "-o", "in.png"}).status, 0);
        ASSERT_GT(bytes("in.png").size(), 32768u);
    }
    ToolRun launch(const std::vector<std::string> &words,
                   std::optional<std::vector<uint8_t>> input = std::nullopt,
                   std::optional<std::string> temporaryDirectory = std::nullopt) const {
        ToolLaunch tool(words, scratch.path().string());
        tool.input = std::move(input);
        tool.temporaryDirectory = std::move(temporaryDirectory);
        return runToolWith(tool);
    }
};

struct InputProblem {
    const char *name;
    std::function<void(const std::string &file)> make;
    std::vector<std::string> commands; // each given the file of that problem
    const char *words;
};

void PrintTo(const InputProblem &problem, std::ostream *out) {
    *out << problem.name;
}

std::vector<uint8_t> wholePng(const std::string &scratchFile) {
    writeRgbPng(scratchFile, 24, 24, std::vector<Rgb>(24 * 24, Rgb{10, 200, 30}));
    std::ifstream in(scratchFile, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A PNG cut `keep(size)` bytes into the file.
InputProblem truncatedPng(const char *name, std::function<size_t(size_t)> keep) {
    return {name,
            [keep](const std::string &file) {
                auto png = wholePng(file);
                png.resize(keep(png.size()));
                std::ofstream(file, std::ios::binary)
                    .write(reinterpret_cast<const char *>(png.data()),
                           static_cast<std::streamsize>(png.size()));
            },
            {"encode"},
            "truncated PNG file"};
}

class SameWordsForAnInput : public SameWords, public ::testing::WithParamInterface<InputProblem> {};

TEST_P(SameWordsForAnInput, InEveryCommand) {
    const InputProblem &problem = GetParam();
    for (const std::string &command : problem.commands) {
        SCOPED_TRACE(command);
        const std::string file = std::string("in") + (command == "encode" ? ".png" : ".wpg");
        problem.make(path(file));
        std::vector<std::string> words = {command, file};
        if (command != "info") words.insert(words.end(), {"-o", "out"});
        const ToolRun result = run(words);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "wpgtool: " + file + ": " + problem.words + "\n");
        EXPECT_FALSE(exists("out"));
        std::filesystem::remove_all(path(file));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Problems, SameWordsForAnInput,
    ::testing::Values(
        InputProblem{"empty",
                     [](const std::string &file) { std::ofstream{file}; },
                     {"encode", "decode", "info"},
                     "empty file"},
        InputProblem{"directory",
                     [](const std::string &file) { std::filesystem::create_directory(file); },
                     {"encode", "decode", "info"},
                     "is a directory"},
        truncatedPng("cut_in_the_image_data", [](size_t size) { return size / 2; }),
        truncatedPng("cut_before_the_end_chunk", [](size_t size) { return size - 6; }),
        truncatedPng("cut_in_the_header", [](size_t) { return 20; }),
        truncatedPng("cut_in_the_signature", [](size_t) { return 5; })),
    [](const auto &problem) { return std::string(problem.param.name); });

// A file on a full disk, and the full device: one sentence naming the
// output, and nothing left behind on the disk.
TEST_F(SameWords, AFullDiskIsNamedWhicheverOutputItIs) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
    putLargeFiles();
    const SmallFileSystem disk(path("small"));
    if (!disk.mounted()) GTEST_SKIP() << "this system refuses to mount a tmpfs";
    ASSERT_EQ(::mknod(path("full").c_str(), S_IFCHR | 0666, ::makedev(1, 7)), 0);
    const std::vector<std::vector<std::string>> runs = {
        {"decode", "in.wpg", "-o", "small/out.png"},
        {"encode", "in.png", "-o", "small/out.wpg"},
        {"decode", "in.wpg", "-o", "full"},
        {"encode", "in.png", "-o", "full"},
    };
    for (const auto &words : runs) {
        SCOPED_TRACE(words[3]);
        const ToolRun result = run(words);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "wpgtool: " + words[1] + ": cannot write " + words[3] +
                                  ": No space left on device\n");
        EXPECT_THAT(listing("small"), IsEmpty());
    }
    // Standard output on the full device.
    const int full = ::open(path("full").c_str(), O_WRONLY);
    ASSERT_GE(full, 0);
    ToolLaunch toFull({"encode", "in.png", "-o", "-"}, scratch.path().string());
    toFull.outputDescriptor = full;
    const ToolRun result = runToolWith(toFull);
    ::close(full);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "wpgtool: in.png: cannot write standard output: No space left on device\n");
}

TEST_F(SameWords, AMissingTemporaryDirectoryIsNamed) {
    put("in.wpg", noiseWpg(8, 8, 1));
    ASSERT_EQ(run({"decode", "in.wpg", "-o", "in.png"}).status, 0);
    const std::string missing = path("missing");
    const std::string words =
        "cannot create a temporary file in " + missing + " (TMPDIR): No such file or directory\n";
    const ToolRun fromInput = launch({"decode", "-", "-o", "out.png"}, bytes("in.wpg"), missing);
    EXPECT_EQ(fromInput.status, 1);
    EXPECT_EQ(fromInput.err, "wpgtool: " + words);
    const ToolRun toOutput = launch({"encode", "in.png", "-o", "-"}, std::nullopt, missing);
    EXPECT_EQ(toOutput.status, 1);
    EXPECT_EQ(toOutput.err, "wpgtool: in.png: " + words);
    EXPECT_EQ(toOutput.out, "");
}

// Standard input is copied into the temporary directory, and a stream's
// output is made there: a full one is named, with the stream it was for.
TEST_F(SameWords, AFullTemporaryDirectoryIsNamed) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
    putLargeFiles();
    const SmallFileSystem disk(path("small"));
    if (!disk.mounted()) GTEST_SKIP() << "this system refuses to mount a tmpfs";
    const std::string small = path("small");
    const ToolRun fromInput = launch({"decode", "-", "-o", "out.png"}, bytes("in.wpg"), small);
    EXPECT_EQ(fromInput.status, 1);
    EXPECT_EQ(fromInput.err, "wpgtool: cannot copy standard input to a temporary file in " + small +
                                 " (TMPDIR): No space left on device\n");
    for (const char *command : {"decode", "encode"}) {
        SCOPED_TRACE(command);
        const std::string input = command == std::string("decode") ? "in.wpg" : "in.png";
        const ToolRun toOutput = launch({command, input, "-o", "-"}, std::nullopt, small);
        EXPECT_EQ(toOutput.status, 1);
        EXPECT_EQ(toOutput.err, "wpgtool: " + input + ": cannot write a temporary file in " +
                                    small + " (TMPDIR) for standard output: No space left on " +
                                    "device\n");
        EXPECT_EQ(toOutput.out, "");
    }
    EXPECT_THAT(listing("small"), IsEmpty());
    EXPECT_THAT(listing(), ElementsAre("in.png", "in.wpg", "small"));
}

} // namespace
