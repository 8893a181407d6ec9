#!/bin/sh
# Makes the win32 build's Wine prefix and proves that Wine runs a 32-bit
# Windows program of the build:
#   wine-prefix.sh PREFIX PROBE.exe
# The first start is made deterministic: wineboot -i creates the prefix, and
# wineserver -w waits until the set-up has finished before anything runs in it.
set -eu
prefix=$1
probe=$2
here=$(dirname "$0")
fail() {
    echo "Wine cannot start: $1" >&2
    echo "The win32 suites need Debian's wine and wine32 (dpkg --add-architecture i386;" \
         "apt-get update; apt-get install wine wine32:i386): scripts/prereqs.sh test installs them." >&2
    exit 1
}
command -v wine >/dev/null 2>&1 || fail "no wine command"
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$prefix/system.reg" ]; then
    mkdir -p "$prefix"
    wineboot -i </dev/null >"$prefix.log" 2>&1 || fail "wineboot -i failed (see $prefix.log)"
    wineserver -w
fi
output=$("$here/wine-run.sh" "$prefix" "$probe" 2>&1) || fail "the probe program failed: $output"
[ "$output" = "wine runs 32-bit programs" ] || fail "the probe program said: $output"
echo "$output"
