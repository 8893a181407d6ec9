#!/usr/bin/env bash
# The main job: builds wpgtool with the filter and kernel libraries, describes
# the example WPG files and converts every picture of them to PNG, in out/png
# under the folder you run it from.
#   scripts/run.sh              the examples
#   scripts/run.sh FILE...      your own WPG files and WordPerfect documents
#                               (paths as seen from where you are); a file
#                               that fails is reported and the others are
#                               still converted, with exit status 1
#   scripts/run.sh --help       this text
# Every picture is written as NAME-N.png (N from 1), so that files of several
# pictures and documents lose none.
# WPG_RUN_OUT=DIR puts the PNG files there instead; WPG_RUN_TOOL=WPGTOOL uses
# a wpgtool already built instead of building one; CMAKE_BUILD_PARALLEL_LEVEL=N
# builds with N jobs instead of one per core.
set -euo pipefail
case ${1:-} in
-h | --help)
    sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'
    exit 0
    ;;
esac
caller=$PWD
project=$(cd "$(dirname "$0")/.." && pwd)
source "$project/scripts/jobs.sh"

# The tool runs where the caller is, so that its messages name the files as
# the caller named them; the project's own paths are shown relative to it
# when the caller is in the project's folder.
here=$project/
[[ $caller == "$project" ]] && here=
inputs=("$@")
[[ ${#inputs[@]} -gt 0 ]] || inputs=("$here"examples/*.wpg)
# A file named "-" is that file here, not standard input.
for i in "${!inputs[@]}"; do
    [[ ${inputs[$i]} != - ]] || inputs[$i]=./-
done
# Outputs go where the caller is, never into the project's folder unasked.
out=${WPG_RUN_OUT:-out/png}

tool=${WPG_RUN_TOOL:-}
if [[ -z $tool ]]; then
    "$project/scripts/prereqs.sh" run
    echo "Building wpgtool in ${here}build/run ($build_jobs jobs)"
    log=$project/build/run/build.log
    mkdir -p "$project/build/run"
    (
        cd "$project"
        cmake -S . -B build/run -G Ninja -DCMAKE_BUILD_TYPE=Release -DWPG_BUILD_TESTS=OFF >/dev/null
        # On a terminal Ninja keeps its progress to one line; elsewhere its
        # line for every step goes to the log, shown if the build fails.
        if [[ -t 1 ]]; then
            cmake --build build/run -j "$build_jobs"
        elif ! cmake --build build/run -j "$build_jobs" >"$log" 2>&1; then
            cat "$log" >&2
            exit 1
        fi
    )
    tool=${here}build/run/bin/wpgtool
fi

status=0
"$tool" info -- "${inputs[@]}" || status=1
"$tool" decode --all -f -d "$out" -- "${inputs[@]}" || status=1
echo "PNG files are in $out; $tool --help tells what else it does."
exit "$status"
