#!/usr/bin/env bash
# Makes sure the Debian packages a job needs are installed: installs them with
# apt-get when run as root, otherwise names them and stops.
#   scripts/prereqs.sh run    what building and running wpgtool needs
#   scripts/prereqs.sh test   what every test suite of every target needs
set -euo pipefail

# The Python package pillow_wpg builds in the native build for Debian's
# interpreter and its Pillow (python3-pil); its suite runs under pytest. The
# README installs it with pip into a venv, offline: venv, pip, setuptools and
# wheel come from Debian too. wpgtool renders drawings with cairo, in a font
# of DejaVu's, and links zlib for its PNG writer.
run_packages=(g++ cmake ninja-build pkg-config libpng-dev zlib1g-dev python3-dev python3-pil
              python3-venv python3-pip python3-setuptools python3-wheel libcairo2-dev
              fonts-dejavu-core)
# The archive recipe (examples/archive) runs on Dask; its test starts a local
# cluster of two workers.
# The 32-bit benchmarks link Debian's i386 build of Google Benchmark, which
# needs the i386 architecture enabled in dpkg (done below when installing).
test_packages=("${run_packages[@]}" g++-multilib googletest clang libclang-rt-14-dev
               libbenchmark-dev libbenchmark-dev:i386 binutils python3-pytest
               python3-dask python3-distributed)
# The win32 target: MinGW-w64 for 32-bit Windows (compilers, dlltool, objdump)
# and Wine with its 32-bit half, which needs the i386 architecture.
win32_packages=(g++-mingw-w64-i686 binutils-mingw-w64-i686 wine wine32:i386)
test_packages+=("${win32_packages[@]}")

case "${1:-run}" in
run) wanted=("${run_packages[@]}") ;;
test) wanted=("${test_packages[@]}") ;;
*) echo "usage: $0 run|test" >&2; exit 2 ;;
esac

missing=()
native_arch=$(dpkg --print-architecture)
for package in "${wanted[@]}"; do
    # A name without an architecture means the machine's own (or "all"): with
    # a second architecture enabled, the bare name would match both builds.
    query=$package
    [[ "$package" == *:* ]] || query="$package:$native_arch"
    status=$(dpkg-query -W -f='${Status}' "$query" 2>/dev/null ||
             dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

needs_i386=false
if [[ " ${missing[*]} " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    needs_i386=true
fi

if [[ $(id -u) -eq 0 ]]; then
    echo "Installing: ${missing[*]}" >&2
    export DEBIAN_FRONTEND=noninteractive
    if $needs_i386; then dpkg --add-architecture i386; fi
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
else
    echo "Missing Debian packages: ${missing[*]}" >&2
    if $needs_i386; then
        echo "Install them with: sudo dpkg --add-architecture i386 && sudo apt-get update &&" \
             "sudo apt-get install ${missing[*]}" >&2
    else
        echo "Install them with: sudo apt-get install ${missing[*]}" >&2
    fi
    exit 1
fi
