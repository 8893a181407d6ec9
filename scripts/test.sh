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
# To add a step: build PRESET [TARGET...] makes a build, run_ctest NAME
# CTEST-ARGUMENTS... adds a ctest run's counts, run_check NAME COMMAND...
# counts a command as one test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/prereqs.sh test
source scripts/jobs.sh

fuzz_seconds=${WPG_FUZZ_SECONDS:-60}
verbose=${WPG_TEST_VERBOSE:-0}
logs=build/test-logs
rm -rf "$logs"
mkdir -p "$logs"
passed=0
failed=0

now() { date +%s.%N; }

# One progress line: NAME, what happened, and the seconds since START.
report() {
    local name=$1 outcome=$2 start=$3
    awk -v name="$name" -v outcome="$outcome" -v from="$start" -v to="$(now)" \
        'BEGIN { printf "%-34s %-28s %7.1f s\n", name, outcome, to - from }'
}

# The log file of a step's name: "native, codec path sse2" is
# build/test-logs/native-codec-path-sse2.KIND.log.
log_of() {
    printf '%s/%s.%s.log\n' "$logs" "$(tr -cs 'A-Za-z0-9_' '-' <<<"$1" | sed 's/-$//')" "$2"
}

# Runs a command with its output into LOG, and onto the terminal as well
# when WPG_TEST_VERBOSE=1; returns the command's status.
capture() {
    local log=$1
    shift
    if [[ $verbose == 1 ]]; then
        "$@" 2>&1 | tee "$log"
        return "${PIPESTATUS[0]}"
    fi
    "$@" >"$log" 2>&1
}

# Prints LOG under a heading (unless it was shown as it ran), leaving out
# the lines that match PATTERN: what passed, so that what failed stands out.
show_failure() {
    local heading=$1 log=$2 pattern=$3
    [[ $verbose == 1 ]] && return
    echo "--- $heading (all of it in $log):"
    grep -Ev "$pattern" "$log" || true
    echo "---"
}

configure_and_build() {
    local preset=$1
    shift
    cmake --preset "$preset" && cmake --build "build/$preset" -j "$build_jobs" "$@"
}

# Configures and builds PRESET, all of it or the TARGETs named. A failure
# counts once and prints the build's errors; the caller then skips the runs
# that needed the build.
build() {
    local preset=$1 start log
    shift
    start=$(now)
    log=$(log_of "$preset" build)
    local targets=()
    [[ $# -eq 0 ]] || targets=(--target "$@")
    if capture "$log" configure_and_build "$preset" "${targets[@]}"; then
        report "$preset" "built" "$start"
        return 0
    fi
    failed=$((failed + 1))
    report "$preset" "BUILD FAILED" "$start"
    # Ninja's lines for the steps it made and CMake's notes are left out.
    show_failure "build of $preset" "$log" \
        '^\[[0-9]+/[0-9]+\] |^-- |^Preset CMake variables:$|^  [A-Za-z0-9_]+(:[A-Z]+)?=.*$|^$'
    return 1
}

# Runs ctest with ARGUMENTS and adds its counts to the totals. Its exit
# status counts as well as its summary: a ctest that crashed or stopped after
# printing a clean summary must not pass, nor one that ran no test.
run_ctest() {
    local name=$1 start log status=0
    shift
    start=$(now)
    log=$(log_of "$name" ctest)
    capture "$log" ctest "$@" --output-on-failure -j "$test_jobs" || status=$?
    local line total bad
    line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1 || true)
    if [[ -z "$line" ]]; then
        failed=$((failed + 1))
        report "$name" "RAN NO TEST (status $status)" "$start"
        show_failure "ctest $*" "$log" '^$'
        return
    fi
    bad=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
    total=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$line")
    passed=$((passed + total - bad))
    failed=$((failed + bad))
    if [[ $status -ne 0 && $bad -eq 0 ]]; then
        failed=$((failed + 1))
        report "$name" "$((total - bad)) passed, EXIT STATUS $status" "$start"
    else
        report "$name" "$((total - bad)) passed, $bad failed" "$start"
    fi
    if [[ $status -ne 0 || $bad -ne 0 ]]; then
        # The start and pass lines of the tests that passed are left out;
        # the failing tests' output, the list of failures and the summary stay.
        show_failure "ctest $*" "$log" \
            '^ *Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed +[0-9.]+ sec$'
    fi
}

# Runs COMMAND as one test: it passes when the command exits with 0.
run_check() {
    local name=$1 start log
    shift
    start=$(now)
    log=$(log_of "$name" check)
    if capture "$log" "$@"; then
        passed=$((passed + 1))
        report "$name" "passed" "$start"
    else
        failed=$((failed + 1))
        report "$name" "FAILED" "$start"
        show_failure "$*" "$log" '^$'
    fi
}

# The dispatch paths of the row codec that a build's test programs run on
# this processor, by running LISTER --codec-paths; a lister that fails
# counts as a failure, rather than as a machine with no paths to test.
codec_paths_of() {
    local preset=$1
    shift
    local paths
    if paths=$("$@" --codec-paths | tr -d '\r') && [[ -n $paths ]]; then
        printf '%s\n' "$paths"
        return 0
    fi
    echo "$preset: the test programs listed no codec path" >&2
    return 1
}

# The suites that run the codec in-process, once per dispatch path this
# processor runs (their main forces the path named by WPG_CODEC_PATH; the
# runs of the whole suite took the fastest).
codec_suites='loader_tests|saver_tests|reliability_tests|filter_tests|decoder_paths_tests|encoder_paths_tests|fuzz_replay'
run_codec_paths() {
    local preset=$1 path paths
    shift
    if ! paths=$(codec_paths_of "$preset" "$@"); then
        failed=$((failed + 1))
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

if build tsan concurrency_tests host_api_tests; then
    run_ctest tsan --test-dir build/tsan -L 'concurrency_tests|host_api_tests'
fi

run_check "fuzz (${fuzz_seconds} s per target)" scripts/fuzz.sh "$fuzz_seconds"

echo
echo "${passed} passed, ${failed} failed"
[[ $failed -eq 0 ]]
