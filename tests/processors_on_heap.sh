#!/usr/bin/env bash
# The processor holds its engines, tables and curves by value (several megabytes): on the stack it
# overflows the default 8 MB stack under AddressSanitizer, or a thread's smaller one. Tests, benches
# and tools construct it with std::make_unique; this lists every declaration of one by value.
# Usage: processors_on_heap.sh <source folder>
set -u
root="${1:-}"
if [ -z "$root" ] || [ ! -d "$root/src" ]; then
    echo "usage: processors_on_heap.sh <source folder>"
    exit 2
fi

hits=$(grep -rnE --include='*.cpp' --include='*.h' \
    '^\s*((static|const|thread_local)\s+)*TavrinAudioProcessor\s+[A-Za-z_][A-Za-z0-9_]*\s*[;{(=[,]' \
    "$root/src" "$root/tests" "$root/bench")

if [ -n "$hits" ]; then
    echo "a TavrinAudioProcessor held by value (make it with std::make_unique):"
    echo "$hits"
    exit 1
fi

echo "no TavrinAudioProcessor held by value"
