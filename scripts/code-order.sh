#!/usr/bin/env bash
# Writes cmake/code-order.txt: the functions of our code and the framework's that run while a host
# scans and loads the built Vesk.vst3, makes an instance, prepares it and plays it (the bare VST3 host
# and the framework's hosting in vst3_instances_bench), and while speed_bench makes and prepares a
# processor, as callgrind sees them.
# The linker places these functions together (cmake/CodeLayout.cmake), so an instance maps the pages
# of the code it runs and not every 64 KB run of the library that one of them lies in.
# Run it on a Release build (./scripts/build.sh) after changes that rename or add much of that code;
# a stale list only places less of the code together. The names already listed are kept (some
# functions run in one run and not in the next, as threads are timed); empty the list first to start
# afresh.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VESK_BUILD_DIR:-$root/build}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

command -v valgrind > /dev/null || { echo "valgrind is needed (scripts/install-deps.sh)"; exit 1; }

export HOME="$work/home"
mkdir -p "$HOME"
unset XDG_CONFIG_HOME DISPLAY

valgrind --tool=callgrind --demangle=no --callgrind-out-file="$work/vst3.out" \
    "$build/bench/vst3_instances_bench" child bare "$work/none.xml" 1 1 > /dev/null 2>&1
valgrind --tool=callgrind --demangle=no --callgrind-out-file="$work/processor.out" \
    "$build/bench/speed_bench" memory-resident-child > /dev/null 2>&1
# The framework's host in processes of its own (the scan, the empty host, one instance).
valgrind --tool=callgrind --demangle=no --trace-children=yes --callgrind-out-file="$work/framework.%p.out" \
    "$build/bench/vst3_instances_bench" juce 1 > /dev/null 2>&1

# One line per function: "count  file:function [object]". Keep those of the module and the bench
# program (both hold our code and the framework's) and those of no known object (valgrind names the
# functions of an already placed section but gives them no object), without callgrind's recursion
# marks ('2) and the unnamed stubs. A name that is not ours matches nothing at link time.
for out in "$work"/*.out; do
    callgrind_annotate --threshold=100 --inclusive=no "$out"
done \
    | grep -E '(/Vesk\.so|/speed_bench|\?\?\?)\]$' \
    | sed -E 's/^ *[0-9,]+ \([^)]*\) +//; s/ \[[^]]*\]$//; s/^[^:]*://; s/'"'"'[0-9]+$//' \
    | grep -E '^[A-Za-z_][A-Za-z0-9_.$]*$' \
    > "$work/seen.txt"
grep -hE '^[A-Za-z_]' "$work/seen.txt" "$root/cmake/code-order.txt" 2> /dev/null | LC_ALL=C sort -u > "$work/functions.txt"

{
    echo "# Functions placed together by the linker (scripts/code-order.sh writes this file; one a line)."
    cat "$work/functions.txt"
} > "$root/cmake/code-order.txt"

echo "$(wc -l < "$work/functions.txt") functions in cmake/code-order.txt"
