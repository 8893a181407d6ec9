#!/usr/bin/env bash
# Reads the win32 DLLs' export and import tables with MinGW's objdump and
# fails unless they are what a 32-bit Windows host binds to:
#   check_dll_tables.sh OBJDUMP wpgfilter.dll wpgkernel.dll
# - the filter exports exactly DllMain, fltInfo, fltLoad and fltSave, at
#   ordinals 1, 100, 101 and 102, and nothing at any other ordinal;
# - it imports from wpgkernel.dll the nine kernel services by ordinal alone;
# - the kernel DLL exports the nine services at those ordinals;
# - neither imports anything but system DLLs (and the filter the kernel):
#   the compiler's runtime is linked in.
set -euo pipefail
objdump=$1
filter=$2
kernel=$3
failures=0

check() { # what, expected, actual
    if [[ "$2" == "$3" ]]; then
        echo "ok: $1"
    else
        echo "FAILED: $1" >&2
        echo "  expected: $2" >&2
        echo "  found:    $3" >&2
        failures=$((failures + 1))
    fi
}

# "name@ordinal" for every named export, and "@ordinal" for every entry of the
# export address table, sorted by ordinal.
named_exports() {
    "$objdump" -p "$1" | awk '
        /^Export Address Table -- Ordinal Base/ { base = $NF }
        /^\[Ordinal\/Name Pointer\] Table/ { names = 1; next }
        names && /^\t\[ *[0-9]+\] / { gsub(/[\[\]]/, " "); print $2 "@" $1 + base; next }
        names { names = 0 }' | sort -t@ -k2n | paste -sd' '
}
export_ordinals() {
    "$objdump" -p "$1" | awk '
        /^Export Address Table -- Ordinal Base/ { table = 1; next }
        table && /\+base\[/ { sub(/.*\+base\[ */, ""); sub(/\].*/, ""); print "@" $0; next }
        table && /^$/ { table = 0 }' | sort -t@ -k2n | paste -sd' '
}
# The DLLs a module imports from.
imported_dlls() {
    "$objdump" -p "$1" | awk '/DLL Name:/ { print $3 }' | sort -f | paste -sd' '
}
# The entries imported from one DLL: "#ordinal" for an import by ordinal
# (the high bit of the entry set), "name" for an import by name.
imports_from() {
    "$objdump" -p "$1" | awk -v dll="$2" '
        /DLL Name:/ { from = ($3 == dll); next }
        from && /^\t[0-9a-f]+\t/ {
            if (length($1) == 8 && substr($1, 1, 1) == "8") print "#" $2; else print $3
            next
        }
        /^$/ { from = 0 }' | sort -t'#' -k2n | paste -sd' '
}

services="#134 #163 #174 #179 #188 #189 #190 #191 #192"

check "the filter's named exports" \
    "DllMain@1 fltInfo@100 fltLoad@101 fltSave@102" "$(named_exports "$filter")"
check "the filter's export ordinals (nothing but the four)" \
    "@1 @100 @101 @102" "$(export_ordinals "$filter")"
check "the filter imports the kernel services by ordinal, without names" \
    "$services" "$(imports_from "$filter" wpgkernel.dll)"
check "the filter's imported DLLs" "KERNEL32.dll msvcrt.dll wpgkernel.dll" \
    "$(imported_dlls "$filter")"
check "the kernel DLL exports the services at their ordinals" \
    "krnInitBitmap@134 krnCreatePalette@163 krnAlloc@174 krnFree@179 krnClose@188 krnOpen@189 krnRead@190 krnSeek@191 krnWrite@192" \
    "$(named_exports "$kernel" | tr ' ' '\n' | grep -v '^krnPalette\|^krnRelease\|View@' | paste -sd' ')"
check "the kernel DLL's imported DLLs" "KERNEL32.dll msvcrt.dll" "$(imported_dlls "$kernel")"

[[ $failures -eq 0 ]]
