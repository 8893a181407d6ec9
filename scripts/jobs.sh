# Sourced by the scripts in this folder: how many jobs the builds and the test
# runs take. A machine may have few cores or other work on it, so both follow
# the variables that cmake and ctest read themselves:
#   CMAKE_BUILD_PARALLEL_LEVEL=N   build jobs (default: every core)
#   CTEST_PARALLEL_LEVEL=N         test jobs (default: the build's jobs)
# Sets build_jobs and test_jobs, or stops with status 2 on a value that is
# not a positive number.

check_jobs() {
    if ! [[ $2 =~ ^[1-9][0-9]*$ ]]; then
        echo "$0: $1 must be a positive number of jobs, not '$2'" >&2
        exit 2
    fi
}

build_jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
check_jobs CMAKE_BUILD_PARALLEL_LEVEL "$build_jobs"
test_jobs=${CTEST_PARALLEL_LEVEL:-$build_jobs}
check_jobs CTEST_PARALLEL_LEVEL "$test_jobs"
