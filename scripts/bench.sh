#!/usr/bin/env bash
# Builds the release benchmarks of both bitnesses and runs them one after the
# other: every case at 4000 x 3000 with the memcpy and memset baselines in
# the same run of the same build, first the 32-bit build (bench32), then the
# native one (bench), which prints the table of both side by side, each case
# set against its own build's baseline, then the memory report.
# Each case runs three times and the table takes the median, which steadies
# the figures on a busy machine.
#   scripts/bench.sh                              every case, both builds
#   scripts/bench.sh --benchmark_filter=d8        Google Benchmark flags pass through
#   scripts/bench.sh --codec-path=portable        a dispatch path other than the fastest
#   WPG_BENCH_BUILDS=native scripts/bench.sh      one build only (native or 32)
#   CMAKE_BUILD_PARALLEL_LEVEL=2 scripts/bench.sh two build jobs instead of one per core
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh
scripts/prereqs.sh test
builds=${WPG_BENCH_BUILDS:-"32 native"}
flags=(--benchmark_repetitions=3 --benchmark_report_aggregates_only=true "$@")
rates32=build/bench32/rates.tsv
side=()
if [[ " $builds " == *" 32 "* ]]; then
    cmake --preset bench32 >/dev/null
    cmake --build build/bench32 -j "$build_jobs"
    rm -f "$rates32"
    build/bench32/bench/wpg_bench --rates-out="$rates32" "${flags[@]}"
    side=(--side-by-side="$rates32")
fi
if [[ " $builds " == *" native "* ]]; then
    cmake --preset bench >/dev/null
    cmake --build build/bench -j "$build_jobs"
    exec build/bench/bench/wpg_bench "${side[@]}" "${flags[@]}"
fi
