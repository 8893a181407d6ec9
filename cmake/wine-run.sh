#!/bin/sh
# Runs a program of the win32 build under Wine:
#   wine-run.sh PREFIX PROGRAM.exe [ARGUMENTS...]
# in the build's own Wine prefix (made by wine-prefix.sh), without a display,
# without Wine's messages, and without the Mono and Gecko installers. CTest
# runs every test program of the build through it.
set -eu
prefix=$1
shift
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
# Wine's server and system processes, when this program starts them, outlive
# it by a few seconds with its output files open: the program writes into a
# file of its own, shown when it ends, so that no one waits for them.
output=$(mktemp)
trap 'rm -f "$output"' EXIT
status=0
wine "$@" </dev/null >"$output" 2>&1 || status=$?
cat "$output"
exit "$status"
