// What decode --all of a file of many pictures reads: each picture's load
// costs what that picture weighs, never the records before it again, so the
// bytes the tool reads stay a small multiple of the file. The count is the
// kernel's own for the process (rchar of /proc/PID/io, read once the tool has
// ended and before it is reaped); nothing here measures time.
#include "tool_process.hpp"
#include "tool_test.hpp"

#include <fstream>
#include <sstream>
#include <sys/wait.h>

namespace {

using wpgtest::Bytes;
using wpgtest::LengthForm;
using wpgtest::WpgBuilder;

// Bytes the ended, not yet reaped, process read through read(2) and pread(2).
uint64_t bytesRead(pid_t pid) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0) return 0;
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return 0;
}

class PicturesCost : public ToolTest {};

// Each picture: a colormap of 256 colours (which every later picture's
// colours depend on), then a bitmap of 128 x 64 literal bytes of one value.
// A load that went over the colormaps before each picture again would read
// about N / 2 colormaps per picture: for 256 pictures some 13 times the file.
TEST_F(PicturesCost, DecodeAllReadsAFewTimesTheFileWhateverTheCountOfPictures) {
    if (!std::ifstream("/proc/self/io")) GTEST_SKIP() << "no /proc/PID/io to count reads with";
    constexpr int kPictures = 256, kWidth = 128, kHeight = 64;
    WpgBuilder builder;
    builder.header().start(kWidth, kHeight);
    for (int n = 0; n < kPictures; ++n) {
        std::vector<Rgb> colours(256);
        for (size_t i = 0; i < colours.size(); ++i)
            colours[i] = {uint8_t(i + n), uint8_t(n), uint8_t(255 - i)};
        builder.colormap(0, colours, LengthForm::Word);
        builder.bitmap(
            kWidth, kHeight, 8,
            wpgtest::literalRows(std::vector<Bytes>(kHeight, Bytes(kWidth, uint8_t(n)))));
    }
    const Bytes &file = builder.end().bytes();
    put("many.wpg", file);
    std::filesystem::create_directory(path("out"));

    ToolProcess process(
        ToolLaunch({"decode", "--all", "many.wpg", "-d", "out"}, scratch.path().string()));
    const uint64_t read = bytesRead(process.pid());
    const ToolRun result = process.wait();
    ASSERT_EQ(result.status, 0) << result.err;
    ASSERT_GT(read, file.size()) << "the count was not read";
    EXPECT_LE(read, 6 * file.size()) << "read " << read << " bytes of a file of " << file.size();

    // Picture n is all pixel value n, whose colour picture n's colormap gave.
    for (const int n : {1, kPictures / 2, kPictures}) {
        SCOPED_TRACE(n);
        const std::vector<Rgb> pixels =
            readPngPixels(path("out/many-" + std::to_string(n) + ".png"));
        ASSERT_EQ(pixels.size(), size_t{kWidth} * kHeight);
        const int value = n - 1;
        EXPECT_EQ(pixels.front(),
                  (Rgb{uint8_t(value + value), uint8_t(value), uint8_t(255 - value)}));
    }
}

} // namespace
