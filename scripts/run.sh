#!/usr/bin/env bash
# The main job: builds wpgtool with the filter and kernel libraries, describes
# the example WPG files and converts them to PNG in out/png.
#   scripts/run.sh              the examples
#   scripts/run.sh FILE.wpg...  your own files (paths as seen from where you
#                               are); a file that fails is reported and the
#                               others are still converted, with exit status 1
# WPG_RUN_OUT=DIR puts the PNG files there instead; WPG_RUN_TOOL=WPGTOOL uses
# a wpgtool already built instead of building one; CMAKE_BUILD_PARALLEL_LEVEL=N
# builds with N jobs instead of one per core.
set -euo pipefail
caller=$PWD
project=$(cd "$(dirname "$0")/.." && pwd)
source "$project/scripts/jobs.sh"

# The inputs and the output folder as absolute paths, before leaving the
# caller's directory.
absolute() { case $1 in /*) printf '%s\n' "$1" ;; *) printf '%s\n' "$caller/$1" ;; esac; }
inputs=()
for file in "$@"; do inputs+=("$(absolute "$file")"); done
[[ ${#inputs[@]} -gt 0 ]] || inputs=("$project"/examples/*.wpg)
out=$(absolute "${WPG_RUN_OUT:-$project/out/png}")

tool=${WPG_RUN_TOOL:-}
if [[ -z $tool ]]; then
    cd "$project"
    scripts/prereqs.sh run
    cmake -S . -B build/run -G Ninja -DCMAKE_BUILD_TYPE=Release -DWPG_BUILD_TESTS=OFF >/dev/null
    cmake --build build/run -j "$build_jobs"
    tool=$project/build/run/bin/wpgtool
fi

status=0
"$tool" info "${inputs[@]}" || status=1
"$tool" decode -f -d "$out" "${inputs[@]}" || status=1
echo "PNG files are in $out; $tool --help tells what else it does."
exit "$status"
