#!/usr/bin/env bash
# The main job: builds wpgtool with the filter and kernel libraries, describes
# the example WPG files and converts them to PNG in out/png.
#   scripts/run.sh              the examples
#   scripts/run.sh FILE.wpg...  your own files
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/prereqs.sh run

cmake -S . -B build/run -G Ninja -DCMAKE_BUILD_TYPE=Release -DWPG_BUILD_TESTS=OFF >/dev/null
cmake --build build/run -j "$(nproc)"

inputs=("$@")
[[ ${#inputs[@]} -gt 0 ]] || inputs=(examples/*.wpg)
build/run/bin/wpgtool info "${inputs[@]}"
build/run/bin/wpgtool decode -f -d out/png "${inputs[@]}"
echo "PNG files are in out/png; build/run/bin/wpgtool --help tells what else it does."
