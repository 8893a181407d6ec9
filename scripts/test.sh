#!/usr/bin/env bash
# Builds and runs every test suite: the native and 32-bit ABI targets, the
# AddressSanitizer + UndefinedBehaviorSanitizer build, the Win32 DLLs under
# Wine, the threaded test under ThreadSanitizer, and every fuzz target for a
# bounded time.
#   scripts/test.sh                                everything, fuzzing 60 s per target
#   WPG_FUZZ_SECONDS=10 scripts/test.sh
#   CMAKE_BUILD_PARALLEL_LEVEL=2 scripts/test.sh   two build jobs (and test jobs)
#   CTEST_PARALLEL_LEVEL=4 scripts/test.sh         four test jobs
#   WPG_TEST_VERBOSE=1 scripts/test.sh             every step's output as it runs
# It prints one line per step (a build, a ctest run, the fuzzers) with its
# counts and time, every failure in full (the failing tests' output, the
# build's errors), and last the totals, "N passed, N failed", which CI reads.
# A step that fails counts and the run goes on with what does not need it.
# Each step's whole output is kept in build/test-logs/.
#
# To add a step, use the helpers of scripts/test_steps.sh: build PRESET
# [TARGET...] makes a build, run_ctest NAME CTEST-ARGUMENTS... adds a ctest
# run's counts, run_check NAME COMMAND... counts a command as one test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/prereqs.sh test
source scripts/jobs.sh

fuzz_seconds=${WPG_FUZZ_SECONDS:-60}
verbose=${WPG_TEST_VERBOSE:-0}
logs=build/test-logs
rm -rf "$logs"
mkdir -p "$logs"
source scripts/test_steps.sh

# The suites that run the codec in-process, once per dispatch path this
# processor runs (their main forces the path named by WPG_CODEC_PATH; the
# runs of the whole suite took the fastest).
codec_suites='codec_tests|loader_tests|saver_tests|reliability_tests|filter_tests|decoder_paths_tests|encoder_paths_tests|fuzz_replay'
# LISTER --codec-paths names the paths a build's test programs run on this
# processor; a lister that fails or names none counts as a failure, rather
# than as a machine with no paths to test.
run_codec_paths() {
    local preset=$1 path paths start log
    shift
    start=$(now)
    log=$(log_of "$preset codec paths" list)
    if ! paths=$("$@" --codec-paths 2>"$log" | tr -d '\r') || [[ -z $paths ]]; then
        failed=$((failed + 1))
        report "$preset, codec paths" "NONE LISTED" "$start"
        show_failure "$* --codec-paths" "$log" '^$'
        return
    fi
    for path in $paths; do
        WPG_CODEC_PATH=$path run_ctest "$preset, codec path $path" \
            --test-dir "build/$preset" -L "$codec_suites"
    done
}

for preset in native abi32 sanitize; do
    if build "$preset"; then
        run_ctest "$preset" --test-dir "build/$preset"
        if [[ $preset != sanitize ]]; then
            run_codec_paths "$preset" "build/$preset/tests/decoder_paths_tests"
        fi
    fi
done

# The Win32 DLLs, built with MinGW-w64: their export and import tables read
# with objdump, and every suite run under Wine, one CTest test per suite (a
# Wine start costs far more than a test case). The first run makes the
# build's Wine prefix; a Wine that cannot start fails the run. Wine hands
# WPG_CODEC_PATH to the program, whose main forces the path.
if build win32; then
    run_ctest "win32 (Wine)" --test-dir build/win32
    run_codec_paths win32 cmake/wine-run.sh "$PWD/build/win32/wineprefix" \
        build/win32/bin/decoder_paths_tests.exe
fi

if build tsan concurrency_tests host_api_tests memory_api_tests; then
    run_ctest tsan --test-dir build/tsan -L 'concurrency_tests|host_api_tests|memory_api_tests'
fi

run_check "fuzz (${fuzz_seconds} s per target)" scripts/fuzz.sh "$fuzz_seconds"

echo
echo "${passed} passed, ${failed} failed"
[[ $failed -eq 0 ]]
