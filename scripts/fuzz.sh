#!/usr/bin/env bash
# Builds the fuzz targets (x86-64 and the 32-bit ABI) and runs each for a
# bounded time, all at once, from the committed seed corpus and regression
# inputs. Fails when any target finds a crash, a leak, a hang (an input that
# runs longer than the timeout), runs out of memory, or fails a check.
#   scripts/fuzz.sh [SECONDS]     SECONDS per target, 60 by default
# CMAKE_BUILD_PARALLEL_LEVEL=N builds with N jobs instead of one per core; the
# targets then run all at once, each for SECONDS.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh

seconds=${1:-60}
timeout_seconds=10
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [[ "$seconds" -lt 1 ]]; then
    echo "usage: $0 [SECONDS]" >&2
    exit 2
fi

# preset:target pairs; the 32-bit build runs the targets that read files and
# the round trips, whose sizes and offsets are 32-bit words there.
runs=(fuzz:info fuzz:load fuzz:roundtrip fuzz:roundtrip_stretches fuzz:encoder
    fuzz32:info fuzz32:load fuzz32:roundtrip fuzz32:roundtrip_stretches)
# The encoder's word-sized paths, the loader under failing services and the
# kernel's read-ahead, whose positions cross 2^31 - 1, in both ABIs.
runs+=(fuzz32:encoder fuzz:load_faults fuzz32:load_faults fuzz:read_ahead fuzz32:read_ahead)
# The host side's walk of a file's pictures over views, on the real kernel layer.
runs+=(fuzz:picture_list fuzz32:picture_list)
# The index of WordPerfect documents, on bytes in memory.
runs+=(fuzz:document_index fuzz32:document_index)
# The drawing reader in both ABIs; reading and rendering (cairo) in the native one.
runs+=(fuzz:drawing fuzz32:drawing fuzz:drawing_render)
# The WPG2 reader, on bytes in memory.
runs+=(fuzz:wpg2 fuzz32:wpg2)

for preset in fuzz fuzz32; do
    echo "--- building $preset"
    cmake --preset "$preset" >/dev/null
    cmake --build "build/$preset" -j "$build_jobs" --target wpg_fuzzers
done

work=build/fuzz-runs
rm -rf "$work"
mkdir -p "$work"

pids=()
for run in "${runs[@]}"; do
    preset=${run%%:*}
    target=${run#*:}
    name="$preset-$target"
    mkdir -p "$work/$name/corpus" "$work/$name/artifacts"
    seeds=(fuzz/corpus/"$target")
    [[ -d fuzz/regressions/$target ]] && seeds+=(fuzz/regressions/"$target")
    # New inputs go into the first folder, a scratch one: the committed
    # corpus is only read.
    "build/$preset/fuzz/${target}_fuzzer" \
        -max_total_time="$seconds" -timeout="$timeout_seconds" -rss_limit_mb=2048 \
        -max_len=8192 -print_final_stats=1 \
        -artifact_prefix="$work/$name/artifacts/" \
        "$work/$name/corpus" "${seeds[@]}" >"$work/$name/log" 2>&1 &
    pids+=($!)
done

failed=0
printf '%-28s %8s %12s %10s  %s\n' target result execs execs/s artifacts
for i in "${!runs[@]}"; do
    run=${runs[$i]}
    name="${run%%:*}-${run#*:}"
    if wait "${pids[$i]}"; then result=ok; else result=FAILED; failed=1; fi
    log="$work/$name/log"
    execs=$(sed -nE 's/^stat::number_of_executed_units: *([0-9]+).*/\1/p' "$log" | tail -n 1)
    rate=$(sed -nE 's/^stat::average_exec_per_sec: *([0-9]+).*/\1/p' "$log" | tail -n 1)
    artifacts=$(find "$work/$name/artifacts" -type f | tr '\n' ' ')
    printf '%-28s %8s %12s %10s  %s\n' "$name" "$result" "${execs:-?}" "${rate:-?}" "$artifacts"
done

if [[ $failed -ne 0 ]]; then
    for run in "${runs[@]}"; do
        name="${run%%:*}-${run#*:}"
        if grep -qE 'ERROR: libFuzzer|ERROR: AddressSanitizer|runtime error|check failed|ERROR: LeakSanitizer|left resources behind' "$work/$name/log"; then
            echo "=== $name: last lines of $work/$name/log"
            tail -n 40 "$work/$name/log"
        fi
    done
    echo "A fuzz target failed. Add each input under $work/*/artifacts/ to" >&2
    echo "fuzz/regressions/<target>/ so that the ordinary suite replays it." >&2
    exit 1
fi
