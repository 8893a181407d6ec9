# Sourced by scripts/test.sh: the steps of a test run and their accounting.
# Each step prints one line with its counts and time, and a failing one its
# output in full (less what passed); passed and failed hold the totals.
# The caller sets logs (a folder for each step's whole output), verbose (1:
# every step's output as it runs), build_jobs and test_jobs (scripts/jobs.sh).
#   build PRESET [TARGET...]         configure and build a preset
#   run_ctest NAME CTEST-ARGUMENTS   a ctest run, its counts added
#   run_check NAME COMMAND...        a command that counts as one test

passed=0
failed=0

now() { date +%s.%N; }

# One progress line: NAME, what happened, and the seconds since START.
report() {
    local name=$1 outcome=$2 start=$3
    awk -v name="$name" -v outcome="$outcome" -v from="$start" -v to="$(now)" \
        'BEGIN { printf "%-30s %-36s %7.1f s\n", name, outcome, to - from }'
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
    # ctest counts a skipped test as passed; the line says how many were,
    # since a suite skips what this machine lacks (the sample files, a
    # second user).
    local skipped good
    skipped=$(grep -cE '^[[:space:]]*[0-9]+ - .* \(Skipped\)$' "$log" || true)
    good="$((total - bad)) passed"
    [[ $skipped -eq 0 ]] || good="$good ($skipped skipped)"
    if [[ $status -ne 0 && $bad -eq 0 ]]; then
        failed=$((failed + 1))
        report "$name" "$good, EXIT STATUS $status" "$start"
    else
        report "$name" "$good, $bad failed" "$start"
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
        show_failure "$*" "$log" '^\[[0-9]+/[0-9]+\] |^$'
    fi
}
