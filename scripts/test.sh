#!/usr/bin/env bash
# Builds and runs every test suite: the native and 32-bit ABI targets, the
# AddressSanitizer + UndefinedBehaviorSanitizer build, the Win32 DLLs under
# Wine, the threaded test under ThreadSanitizer, and every fuzz target for a
# bounded time.
#   scripts/test.sh            everything, fuzzing 60 s per target
#   WPG_FUZZ_SECONDS=10 scripts/test.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/prereqs.sh test

jobs=$(nproc)
fuzz_seconds=${WPG_FUZZ_SECONDS:-60}
passed=0
failed=0

# Runs one ctest invocation and adds its counts to the totals. Its exit
# status counts as well as its summary: a ctest that crashed or stopped after
# printing a clean summary must not pass.
run_ctest() {
    local log status
    log=$(mktemp)
    set +e
    ctest "$@" --output-on-failure -j "$jobs" 2>&1 | tee "$log"
    status=${PIPESTATUS[0]}
    set -e
    local line total bad
    line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1 || true)
    rm -f "$log"
    if [[ -z "$line" ]]; then
        echo "ctest $* ran no test" >&2
        failed=$((failed + 1))
        return
    fi
    bad=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
    total=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$line")
    passed=$((passed + total - bad))
    failed=$((failed + bad))
    if [[ $status -ne 0 && $bad -eq 0 ]]; then
        echo "ctest $* exited with status $status" >&2
        failed=$((failed + 1))
    fi
}

for preset in native abi32 sanitize; do
    echo "=== $preset ==="
    cmake --preset "$preset" >/dev/null
    cmake --build "build/$preset" -j "$jobs"
    run_ctest --test-dir "build/$preset"
done

# The suites that run the codec in-process, once per dispatch path this
# processor runs (their main forces the path named by WPG_CODEC_PATH; the
# runs above took the fastest).
codec_suites='loader_tests|saver_tests|reliability_tests|filter_tests|decoder_paths_tests|encoder_paths_tests|fuzz_replay'
for preset in native abi32; do
    for path in $("build/$preset/tests/decoder_paths_tests" --codec-paths); do
        echo "=== $preset, codec path $path ==="
        WPG_CODEC_PATH=$path run_ctest --test-dir "build/$preset" -L "$codec_suites"
    done
done

# The Win32 DLLs, built with MinGW-w64: their export and import tables read
# with objdump, and every suite run under Wine, one CTest test per suite (a
# Wine start costs far more than a test case). The first run makes the
# build's Wine prefix; a Wine that cannot start fails the run.
run_win32() {
    echo "=== win32 (Wine) ==="
    cmake --preset win32 >/dev/null
    cmake --build build/win32 -j "$jobs"
    local started finished
    started=$(date +%s.%N)
    run_ctest --test-dir build/win32
    finished=$(date +%s.%N)
    awk -v from="$started" -v to="$finished" \
        'BEGIN { printf "win32 suites under Wine: %.1f s\n", to - from }'
    # The codec suites once per dispatch path, as above: Wine hands
    # WPG_CODEC_PATH to the program, whose main forces the path.
    local path paths
    started=$(date +%s.%N)
    paths=$(cmake/wine-run.sh "$PWD/build/win32/wineprefix" build/win32/bin/decoder_paths_tests.exe \
        --codec-paths | tr -d '\r')
    for path in $paths; do
        echo "=== win32, codec path $path ==="
        WPG_CODEC_PATH=$path run_ctest --test-dir build/win32 -L "$codec_suites"
    done
    finished=$(date +%s.%N)
    awk -v from="$started" -v to="$finished" \
        'BEGIN { printf "win32 codec suites once per path: %.1f s\n", to - from }'
}
run_win32

echo "=== tsan ==="
cmake --preset tsan >/dev/null
cmake --build build/tsan -j "$jobs" --target concurrency_tests host_api_tests memory_api_tests
run_ctest --test-dir build/tsan -L 'concurrency_tests|host_api_tests|memory_api_tests'

if [[ -x scripts/fuzz.sh ]]; then
    echo "=== fuzz (${fuzz_seconds} s per target) ==="
    if scripts/fuzz.sh "$fuzz_seconds"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
    fi
fi

echo
echo "${passed} passed, ${failed} failed"
[[ $failed -eq 0 ]]
