#!/usr/bin/env bash
# Writes cmake/code-order.txt: the input sections that hold the functions of our code and the
# framework's that run while a host scans and loads the built Vesk.vst3, makes an instance, prepares
# it and plays it (the bare VST3 host and the framework's hosting in vst3_instances_bench), and while
# speed_bench makes and prepares a processor and plays the start program at every FFT size, as callgrind
# sees them.
# The linker places these sections together (cmake/CodeLayout.cmake), so an instance maps the pages
# of the code it runs and not every 64 KB run of the library that one of them lies in.
# A function is found by its address in the link maps the build writes (build/link-maps), not by its
# name, since a name may be an alias of another function (identical code folded), a resolver of
# cloned code, or code built without a section per function.
# Run it on a Release build (./scripts/build.sh) after changes that rename or add much of that code;
# a stale list only places less of the code together. The sections already listed are kept (some
# functions run in one run and not in the next, as threads are timed); empty the list first to start
# afresh.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VESK_BUILD_DIR:-$root/build}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

command -v valgrind > /dev/null || { echo "valgrind is needed (scripts/install-deps.sh)"; exit 1; }
module="$(find "$build" -path '*/Vesk.vst3/Contents/*/Vesk.so' | head -n 1)"
for map in Vesk_VST3 speed_bench; do
    [ -f "$build/link-maps/$map.map" ] || { echo "no link map $build/link-maps/$map.map (build first)"; exit 1; }
done

export HOME="$work/home"
mkdir -p "$HOME"
unset XDG_CONFIG_HOME DISPLAY

valgrind --tool=callgrind --demangle=no --callgrind-out-file="$work/vst3.out" \
    "$build/bench/vst3_instances_bench" child bare "$work/none.xml" 1 1 > /dev/null 2>&1
valgrind --tool=callgrind --demangle=no --callgrind-out-file="$work/processor.out" \
    "$build/bench/speed_bench" memory-resident-child > /dev/null 2>&1
# The start program at the other sizes: 1024, 512 and Multi-Res (the placement groups the code of the
# 1024- and 512-point engines apart, cmake/CodeLayout.cmake).
for size in 1 2 3; do
    valgrind --tool=callgrind --demangle=no --callgrind-out-file="$work/size$size.out" \
        "$build/bench/speed_bench" profile-start 0.5 512 "$size" > /dev/null 2>&1
done
# The framework's host in processes of its own (the scan, the empty host, one instance).
valgrind --tool=callgrind --demangle=no --trace-children=yes --callgrind-out-file="$work/framework.%p.out" \
    "$build/bench/vst3_instances_bench" juce 1 > /dev/null 2>&1

# One line per function: "count  file:function [object]". Keep those of the module and the bench
# program (both hold our code and the framework's) and those of no known object (valgrind names the
# functions of an already placed section but gives them no object), without callgrind's recursion
# marks ('2): "function [object]". Code without a symbol is named by its address in the object (the C
# runtime's start-up stubs). The listed function names are looked up too (lists from before sections
# were listed).
for out in "$work"/*.out; do
    callgrind_annotate --threshold=100 --inclusive=no "$out"
done \
    | grep -E '(/Vesk\.so|/speed_bench|\?\?\?)\]$' \
    | sed -E 's/^ *[0-9,]+ \([^)]*\) +//; s/^[^: ]*://; s/'"'"'[0-9]+ \[/ [/' \
    > "$work/ran.txt"
sed -nE 's/^([A-Za-z_][A-Za-z0-9_.$]*) \[.*$/\1/p' "$work/ran.txt" > "$work/seen.txt"
grep -hE '^[A-Za-z_][A-Za-z0-9_.$]*$' "$root/cmake/code-order.txt" >> "$work/seen.txt" 2> /dev/null || true

# Each name's addresses in the module and in speed_bench (a name may stand for several local
# functions) and the addresses of its unnamed code, then the input section of the link map that holds
# each address: its name when it is a function's own, else "<archive>:<member>(<section>)" or
# "/<object>(<section>)".
find_sections() { # <binary> <link map>
    {
        nm --defined-only "$1" | awk 'NR == FNR { seen[$1] = 1; next }
            $2 ~ /^[TtWwi]$/ && ($3 in seen) { print "F", $1 }' "$work/seen.txt" -
        sed -nE 's/^(0x[0-9a-f]+) \[.*\/'"$(basename "$1")"'\]$/F \1/p' "$work/ran.txt"
    } > "$work/addresses.txt"
    awk -v addresses="$work/addresses.txt" '
        function number(hex,   i, n) {
            sub(/^0x/, "", hex)
            n = 0
            for (i = 1; i <= length(hex); i++)
                n = n * 16 + index("0123456789abcdef", substr(hex, i, 1)) - 1
            return n
        }
        function input_section(name, start, size, file) {
            if (size == 0) return
            if (name !~ /^\.text(\.(startup|unlikely|hot|exit))?$/) {
                label = name
            } else if (file ~ /\(.*\)$/) {
                member = file; sub(/^.*\(/, "", member); sub(/\)$/, "", member)
                archive = file; sub(/\(.*$/, "", archive); sub(/^.*\//, "", archive)
                label = archive ":" member "(" name ")"
            } else {
                object = file; sub(/^.*\//, "", object)
                label = "/" object "(" name ")"
            }
            printf "%.0f 0 %.0f %s\n", number(start), number(start) + number(size), label
        }
        /^Linker script and memory map/ { inside = 1; next }
        !inside { next }
        pending != "" && /^ +0x[0-9a-f]+ +0x[0-9a-f]+ +[^ ]/ { input_section(pending, $1, $2, $3); pending = ""; next }
        { pending = "" }
        /^ \.text[^ ]*$/ { pending = $1; next }
        /^ \.text[^ ]* +0x[0-9a-f]+ +0x[0-9a-f]+ +[^ ]/ { input_section($1, $2, $3, $4) }
        END {
            while ((getline line < addresses) > 0) {
                split(line, field, " ")
                printf "%.0f 1\n", number(field[2])
            }
        }' "$2" \
        | LC_ALL=C sort -n -k1,1 -k2,2 \
        | awk '$2 == 0 { end = $3; label = $4; next } $1 < end { print label }'
}
{
    find_sections "$module" "$build/link-maps/Vesk_VST3.map"
    find_sections "$build/bench/speed_bench" "$build/link-maps/speed_bench.map"
    grep -hE '^[.A-Za-z0-9_+/:*-]+\(|^\.text' "$root/cmake/code-order.txt" 2> /dev/null || true
} | LC_ALL=C sort -u > "$work/sections.txt"

{
    echo "# Input sections placed together by the linker (scripts/code-order.sh writes this file; one a line)."
    cat "$work/sections.txt"
} > "$root/cmake/code-order.txt"

echo "$(wc -l < "$work/sections.txt") sections in cmake/code-order.txt"
