// The main of every test binary: GoogleTest's, with the codec's dispatch path
// forced first when WPG_CODEC_PATH names one, so that CI can run the suites
// once per path (the filter itself reads no environment; this is the tests'
// own switch).
//   WPG_CODEC_PATH=portable|sse2|ssse3|avx2 some_tests   that path only
//   some_tests --codec-paths                           the paths this processor runs
#include "codec_path.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv) {
    if (argc == 2 && std::strcmp(argv[1], "--codec-paths") == 0) {
        for (const wpg::CodecPath path : wpg::kCodecPaths)
            if (wpg::processorRuns(path)) std::printf("%s\n", wpg::codecPathName(path));
        return 0;
    }
    if (const char *name = std::getenv("WPG_CODEC_PATH"); name != nullptr && *name != '\0') {
        wpg::CodecPath path;
        if (!wpg::codecPathNamed(name, path)) {
            std::fprintf(stderr, "WPG_CODEC_PATH=%s names no codec path\n", name);
            return 2;
        }
        if (!wpg::forceCodecPath(path)) {
            std::fprintf(stderr, "WPG_CODEC_PATH=%s: this processor cannot run it\n", name);
            return 2;
        }
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
