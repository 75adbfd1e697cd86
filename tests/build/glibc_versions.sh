#!/usr/bin/env bash
# The deliverables load with glibc 2.35: each needs no GLIBC_* version above 2.35 and no
# GLIBC_ABI_DT_RELR (the marker packed relative relocations bring, which only glibc 2.36 and later
# provide), neither through a symbol (objdump -T) nor among the versions it references (objdump -p).
# Usage: glibc_versions.sh <binary>...
set -u
if [ $# -eq 0 ]; then
    echo "usage: glibc_versions.sh <binary>..."
    exit 2
fi

highest_allowed=2.35
failed=0

for binary in "$@"; do
    if [ ! -f "$binary" ]; then
        echo "FAIL: no file $binary"
        failed=1
        continue
    fi

    versions=$( { objdump -T "$binary"; objdump -p "$binary"; } | grep -oE '\bGLIBC_[A-Z0-9_.]+' | sort -u)

    if [ -z "$versions" ]; then
        echo "FAIL: $binary references no GLIBC_* version (objdump could not read it?)"
        failed=1
        continue
    fi

    for version in $versions; do
        number="${version#GLIBC_}"

        if [ "$version" = GLIBC_ABI_DT_RELR ]; then
            echo "FAIL: $binary needs GLIBC_ABI_DT_RELR (packed relative relocations, glibc 2.36)"
            failed=1
        elif [[ "$number" =~ ^[0-9]+(\.[0-9]+)*$ ]]; then
            if [ "$(printf '%s\n%s\n' "$number" "$highest_allowed" | sort -V | tail -n 1)" != "$highest_allowed" ]; then
                echo "FAIL: $binary needs $version (above glibc $highest_allowed)"
                failed=1
            fi
        elif [ "$version" != GLIBC_PRIVATE ]; then
            echo "FAIL: $binary needs $version, which is no glibc release"
            failed=1
        fi
    done

    echo "$(basename "$binary"): $(echo $versions | tr ' ' '\n' | grep -E '^GLIBC_[0-9.]+$' | sort -V | tail -n 1) at most"
done

exit $failed
