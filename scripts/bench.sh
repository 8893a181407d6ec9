#!/usr/bin/env bash
# Builds the release benchmarks and runs them: every case at 4000 x 3000, the
# memcpy and memset baselines in the same run, then a table of each case's
# ratio to its baseline and the memory report.
# Each case runs three times and the table takes the median, which steadies
# the figures on a busy machine.
#   scripts/bench.sh                         every case
#   scripts/bench.sh --benchmark_filter=d8   Google Benchmark flags pass through
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/prereqs.sh test
cmake --preset bench >/dev/null
cmake --build build/bench -j "$(nproc)"
exec build/bench/bench/wpg_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true "$@"
