// A run ended by a signal whose default action ends a process (hangup,
// interrupt, quit, termination, the user signals, the timers, the CPU limit)
// removes every temporary file it made and exits with 128 + the signal's
// number: the folders then hold what they held before and the outputs that
// were finished.
//
// Nothing here waits on a clock. A batch is held in the middle by an output
// that is a FIFO nobody reads, so the run cannot end on its own before the
// signal comes; standard input is held by a pipe the test keeps open.
#include "tool_process.hpp"
#include "tool_test.hpp"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class Interrupted : public ToolTest, public ::testing::WithParamInterface<int> {
protected:
    ToolLaunch launch(const std::vector<std::string> &arguments) const {
        ToolLaunch made(arguments, scratch.path().string());
        made.temporaryDirectory = path("tmp");
        return made;
    }
    void SetUp() override { std::filesystem::create_directory(path("tmp")); }
};

TEST_P(Interrupted, ABatchLeavesOnlyItsFinishedOutputs) {
    put("small.wpg", noiseWpg(20, 20, 1));
    put("held.wpg", noiseWpg(20, 20, 2));
    put("big.wpg", noiseWpg(2500, 2500, 3));
    std::filesystem::create_directory(path("out"));
    ASSERT_EQ(::mkfifo(path("out/held.png").c_str(), 0600), 0);
    const auto before = listing();

    // Two at a time: one conversion waits for a reader of held.png, the
    // other does small.wpg, then big.wpg.
    ToolProcess process(
        launch({"decode", "--jobs", "2", "small.wpg", "held.wpg", "big.wpg", "-d", "out"}));
    const bool bigStarted = waitWhileRunning(process, [&] {
        return exists("out/small.png") && writesTemporaryFileIn(process, path("out"));
    });
    ASSERT_TRUE(bigStarted) << process.wait().err;
    process.signal(GetParam());
    const ToolRun run = process.wait();

    EXPECT_EQ(run.status, 128 + GetParam()) << run.err;
    EXPECT_EQ(listing(), before);
    EXPECT_THAT(listing("tmp"), IsEmpty());
    auto outputs = listing("out");
    // big.wpg may have been finished before the signal came: then whole.
    if (outputs.size() == 3 && outputs[0] == "big.png") {
        EXPECT_EQ(readPngFacts(path("out/big.png")).height, 2500);
        outputs.erase(outputs.begin());
    }
    EXPECT_THAT(outputs, ElementsAre("held.png", "small.png"));
    EXPECT_EQ(readPngFacts(path("out/small.png")).width, 20);
    struct stat held {};
    ASSERT_EQ(::lstat(path("out/held.png").c_str(), &held), 0);
    EXPECT_TRUE(S_ISFIFO(held.st_mode));
}

TEST_P(Interrupted, AReadOfStandardInputLeavesNothing) {
    const auto file = noiseWpg(200, 200, 4);
    int input[2];
    ASSERT_EQ(::pipe(input), 0);
    ToolLaunch reading = launch({"decode", "-", "-o", "out.png"});
    reading.inputDescriptor = input[0];
    ToolProcess process(reading);
    // Half the file, and the pipe held open: the tool is copying standard
    // input once it has taken those bytes.
    ASSERT_EQ(::write(input[1], file.data(), file.size() / 2), ssize_t(file.size() / 2));
    const bool taken = waitWhileRunning(process, [&] {
        int pending = 0;
        return ::ioctl(input[0], FIONREAD, &pending) == 0 && pending == 0;
    });
    ASSERT_TRUE(taken);
    process.signal(GetParam());
    const ToolRun run = process.wait();
    ::close(input[0]);
    ::close(input[1]);

    EXPECT_EQ(run.status, 128 + GetParam()) << run.err;
    EXPECT_THAT(listing(), ElementsAre("tmp"));
    EXPECT_THAT(listing("tmp"), IsEmpty());
}

// A signal that the caller ignored, as nohup does for SIGHUP, stays
// ignored: the run goes on to the end.
TEST_P(Interrupted, ASignalIgnoredByTheCallerStaysIgnored) {
    const auto file = noiseWpg(200, 200, 4);
    int input[2];
    ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
    ToolLaunch reading = launch({"decode", "-", "-o", "out.png"});
    reading.inputDescriptor = input[0];
    reading.ignoredSignals = {GetParam()};
    ToolProcess process(reading);
    // Half the file, taken: the tool is copying standard input by then.
    ASSERT_EQ(::write(input[1], file.data(), file.size() / 2), ssize_t(file.size() / 2));
    ASSERT_TRUE(waitWhileRunning(process, [&] {
        int pending = 0;
        return ::ioctl(input[0], FIONREAD, &pending) == 0 && pending == 0;
    }));
    ::close(input[0]);
    process.signal(GetParam());
    const size_t rest = file.size() - file.size() / 2;
    ASSERT_EQ(::write(input[1], file.data() + file.size() / 2, rest), ssize_t(rest));
    ::close(input[1]);
    const ToolRun run = process.wait();

    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readPngFacts(path("out.png")).width, 200);
}

INSTANTIATE_TEST_SUITE_P(Signals, Interrupted,
                         ::testing::Values(SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,
                                           SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU),
                         [](const auto &test) { return std::string(sigabbrev_np(test.param)); });

} // namespace

// Past the limit on file sizes (ulimit -f) a write fails with EFBIG instead
// of SIGXFSZ ending the run: the output is refused in words, and nothing is
// left behind.
TEST_F(ToolTest, TheFileSizeLimitFailsTheOutputInsteadOfEndingTheRun) {
    put("a.wpg", noiseWpg(300, 300, 5));
    ASSERT_EQ(run({"decode", "a.wpg", "-o", "a.png"}).status, 0);
    const auto before = listing();
    ToolLimits limits;
    limits.maxFileBytes = 16384;
    for (const auto &[words, output] :
         {std::pair{std::vector<std::string>{"decode", "a.wpg", "-o", "out.png"}, "out.png"},
          std::pair{std::vector<std::string>{"encode", "a.png", "-o", "out.wpg"}, "out.wpg"}}) {
        const ToolRun result = run(words, limits);
        EXPECT_EQ(result.status, 1) << words[0];
        EXPECT_EQ(result.err, "wpgtool: " + words[1] + ": cannot write " + output +
                                  ": file too large (the limit on file sizes is 16384 bytes)\n");
        EXPECT_EQ(listing(), before) << words[0];
    }
}
