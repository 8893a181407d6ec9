#!/usr/bin/env bash
# The accounting of scripts/test.sh's steps, on stand-ins for cmake and ctest
# that print what the real ones print: CI reads the totals, so a failure that
# a step lets through would pass a broken build.
#   test_steps_test.sh SOURCE_DIR SCRATCH_DIR
set -uo pipefail
source_dir=$1
scratch=$2
rm -rf "$scratch"
mkdir -p "$scratch/logs"
cd "$scratch"

logs=$scratch/logs
verbose=0
build_jobs=1
test_jobs=1
source "$source_dir/scripts/test_steps.sh"

problems=0
fail() {
    echo "FAIL: $*" >&2
    problems=$((problems + 1))
}
expect_totals() { # CASE PASSED FAILED
    [[ $passed == "$2" && $failed == "$3" ]] ||
        fail "$1: totals $passed passed, $failed failed; expected $2 passed, $3 failed"
}
expect_in() { # CASE FILE TEXT
    grep -qF -- "$3" "$2" || fail "$1: no '$3' in its output:"$'\n'"$(cat "$2")"
}
expect_not_in() { # CASE FILE TEXT
    ! grep -qF -- "$3" "$2" || fail "$1: '$3' in its output:"$'\n'"$(cat "$2")"
}
reset() { passed=0 failed=0; }

# What ctest prints, and the status it exits with, for each case.
ctest_output=
ctest_status=0
ctest() {
    printf '%s' "$ctest_output"
    return "$ctest_status"
}
passed_line='  1/3 Test  #1: Suite.Passes ..............   Passed    0.01 sec'
start_line='      Start  2: Suite.Fails'
failed_block='  2/3 Test  #2: Suite.Fails ...............***Failed    0.02 sec
expected 4, got 5 in the failing test
'

# A clean run: every test counts as passed.
reset
ctest_output="$passed_line
100% tests passed, 0 tests failed out of 3
"
ctest_status=0
run_ctest clean >out
expect_totals "a clean run" 3 0
expect_in "a clean run" out "3 passed, 0 failed"

# Skipped tests count as passed, as ctest counts them, and the line says so.
reset
ctest_output="$passed_line
100% tests passed, 0 tests failed out of 3

The following tests did not run:
	  2 - Samples.Load (Skipped)
	  3 - Samples.Refuse (Skipped)
"
ctest_status=0
run_ctest skipping >out
expect_totals "skipped tests" 3 0
expect_in "skipped tests" out "3 passed (2 skipped), 0 failed"

# Failing tests: each counts, and its output is shown, but not what passed.
reset
ctest_output="$start_line
$passed_line
$failed_block
67% tests passed, 1 tests failed out of 3

The following tests FAILED:
	  2 - Suite.Fails (Failed)
"
ctest_status=8
run_ctest failing >out
expect_totals "a failing test" 2 1
expect_in "a failing test" out "expected 4, got 5 in the failing test"
expect_in "a failing test" out "2 - Suite.Fails (Failed)"
expect_not_in "a failing test" out "Suite.Passes"
expect_not_in "a failing test" out "Start  2"

# A clean summary from a ctest that then exited with an error (a crash, a
# fixture that failed) is a failure.
reset
ctest_output="100% tests passed, 0 tests failed out of 3
"
ctest_status=8
run_ctest crashed >out
expect_totals "a clean summary with exit status 8" 3 1
expect_in "a clean summary with exit status 8" out "EXIT STATUS 8"

# A run of no test at all is a failure, even with exit status 0.
for output in "No tests were found!!!
" ""; do
    reset
    ctest_output=$output
    ctest_status=0
    run_ctest nothing >out
    expect_totals "a run of no test ('${output%$'\n'}')" 0 1
    expect_in "a run of no test" out "RAN NO TEST"
done

# One test out of one: the summary's singular form.
reset
ctest_output="0% tests passed, 1 test failed out of 1
"
ctest_status=8
run_ctest single >out
expect_totals "one failing test of one" 0 1

# A failed build counts once, shows the compiler's errors without Ninja's
# lines for the steps that worked, and tells the caller to skip its runs.
cmake_status=1
cmake() {
    [[ $1 == --preset ]] && { echo "-- Configuring done"; return 0; }
    printf '%s\n' "[1/3] Building CXX object a.o" "FAILED: b.o" "b.cpp:1:1: error: boom" \
        "ninja: build stopped: subcommand failed."
    return "$cmake_status"
}
reset
if build broken >out; then fail "a failed build: build returned success"; fi
expect_totals "a failed build" 0 1
expect_in "a failed build" out "b.cpp:1:1: error: boom"
expect_in "a failed build" out "BUILD FAILED"
expect_not_in "a failed build" out "[1/3]"
expect_not_in "a failed build" out "Configuring done"
[[ -s $logs/broken.build.log ]] || fail "a failed build: no log of it"

reset
cmake_status=0
build fine >out || fail "a build that worked: build returned failure"
expect_totals "a build that worked" 0 0
expect_not_in "a build that worked" out "boom"

# A command as one test.
reset
run_check "works" true >out
run_check "does not" sh -c 'echo the reason it gave; exit 3' >out
expect_totals "two checks" 1 1
expect_in "a failing check" out "the reason it gave"

# The job counts: every core unless told, the tests' following the build's,
# and a value that is not a positive number refused with status 2.
jobs_of() {
    env -u CMAKE_BUILD_PARALLEL_LEVEL -u CTEST_PARALLEL_LEVEL "$@" \
        bash -c 'set -eu; source "$0/scripts/jobs.sh"; echo "$build_jobs $test_jobs"' "$source_dir"
}
[[ $(jobs_of) == "$(nproc) $(nproc)" ]] || fail "default jobs: $(jobs_of)"
[[ $(jobs_of CMAKE_BUILD_PARALLEL_LEVEL=2) == "2 2" ]] ||
    fail "CMAKE_BUILD_PARALLEL_LEVEL=2: $(jobs_of CMAKE_BUILD_PARALLEL_LEVEL=2)"
[[ $(jobs_of CMAKE_BUILD_PARALLEL_LEVEL=2 CTEST_PARALLEL_LEVEL=5) == "2 5" ]] ||
    fail "CTEST_PARALLEL_LEVEL=5: $(jobs_of CMAKE_BUILD_PARALLEL_LEVEL=2 CTEST_PARALLEL_LEVEL=5)"
for bad in "CMAKE_BUILD_PARALLEL_LEVEL=0" "CMAKE_BUILD_PARALLEL_LEVEL=two" \
    "CTEST_PARALLEL_LEVEL=-1" "CTEST_PARALLEL_LEVEL=08"; do
    jobs_of "$bad" >out 2>&1
    status=$?
    [[ $status == 2 ]] || fail "$bad: exit status $status, expected 2"
    expect_in "$bad" out "must be a positive number of jobs"
done

[[ $problems -eq 0 ]] && echo "all cases passed"
exit $((problems > 0))
