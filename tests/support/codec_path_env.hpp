// The test programs' own switch for the codec's dispatch path (the filter
// reads no environment): WPG_CODEC_PATH=portable|sse2|ssse3|avx2 forces that
// path, so that CI can run the suites once per path.
#pragma once

namespace testenv {

// Forces the path WPG_CODEC_PATH names, if it names one. False, after a
// message on standard error, when it names no path or one the processor
// cannot run.
bool forceCodecPathFromEnvironment();

// Handles `--codec-paths` as the only argument: prints the paths this
// processor runs, one a line, and returns true.
bool listCodecPaths(int argc, char **argv);

} // namespace testenv
