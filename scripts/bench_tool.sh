#!/usr/bin/env bash
# The end-to-end benchmark of wpgtool decode (bench/tool_bench.py): builds
# the release tool of this tree and, for a baseline, the tool of a git
# revision (main by default) in a scratch folder of its own, generates the
# inputs (never kept in the tree: build/bench-tool/), and runs both
# alternately, pinned with taskset, medians over the rounds.
#   scripts/bench_tool.sh                         against main, 5 rounds
#   scripts/bench_tool.sh --baseline REV          against another revision
#   scripts/bench_tool.sh --rounds 9 --cases photo-d8
#   (other options pass to bench/tool_bench.py: --one-core, --cores, --threads)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh
scripts/prereqs.sh test
baseline=main
args=()
while (($#)); do
    case $1 in
    --baseline) baseline=$2; shift 2 ;;
    *) args+=("$1"); shift ;;
    esac
done
work=build/bench-tool
revision=$(git rev-parse --verify "$baseline^{commit}")
base=$work/baseline-$revision
if [[ ! -x $base/build/bin/wpgtool ]]; then
    rm -rf "$base" && mkdir -p "$base/src"
    git archive "$revision" | tar -x -C "$base/src"
    cmake -S "$base/src" -B "$base/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DWPG_BUILD_TESTS=OFF -DWPG_BUILD_BENCH=OFF >/dev/null
    cmake --build "$base/build" -j "$build_jobs" --target wpgtool >&2
fi
cmake --preset bench >/dev/null
cmake --build build/bench -j "$build_jobs" --target wpgtool wpg_tool_inputs >&2
inputs=$work/inputs
mkdir -p "$inputs/large"
build/bench/bench/wpg_tool_inputs large "$inputs/large" # the same bytes each time
if [[ ! -d $inputs/small ]]; then
    rm -rf "$inputs/small.partial" && mkdir -p "$inputs/small.partial"
    build/bench/bench/wpg_tool_inputs small "$inputs/small.partial" 1000
    mv "$inputs/small.partial" "$inputs/small"
fi
exec python3 bench/tool_bench.py --inputs "$inputs" --scratch "$work/outputs" \
    --tool "baseline=$base/build/bin/wpgtool" --tool "this=build/bench/bin/wpgtool" "${args[@]}"
