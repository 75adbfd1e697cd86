#!/usr/bin/env bash
# Prints the lines of src/model/ShippedPackFiles.cpp for the factory pack as it is in resources/packs:
# run it when the pack changes and add its lines to the list (keeping the older ones).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
version="$(sed -n 's/^constexpr int presetPackVersion = \([0-9]*\);/\1/p' "$root/src/model/PresetPackInstaller.h")"
cd "$root/resources/packs"
find . -type f -name '*.xml' | sed 's|^\./||' | LC_ALL=C sort | while IFS= read -r entry; do
    hash="$(sha256sum "$entry" | cut -d' ' -f1)"
    printf '        { %s, "%s", "%s" },\n' "$version" "$entry" "$hash"
done
