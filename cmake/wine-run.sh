#!/bin/sh
# Runs a program of the win32 build under Wine:
#   wine-run.sh PREFIX PROGRAM.exe [ARGUMENTS...]
# in the build's own Wine prefix (made by wine-prefix.sh), without a display,
# without Wine's messages, and without the Mono and Gecko installers.
set -eu
prefix=$1
shift
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
exec wine "$@"
