// The main of every test binary: GoogleTest's, with the codec's dispatch path
// forced first when WPG_CODEC_PATH names one (codec_path_env.hpp).
//   some_tests --codec-paths   the paths this processor runs
#include "codec_path_env.hpp"

#include <gtest/gtest.h>

int main(int argc, char **argv) {
    if (testenv::listCodecPaths(argc, argv)) return 0;
    if (!testenv::forceCodecPathFromEnvironment()) return 2;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
