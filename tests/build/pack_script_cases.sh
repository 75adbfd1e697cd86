#!/usr/bin/env bash
# The pack script on a copy of the tree: the committed pack is what it writes, and a change to the
# pack (a new parameter) raises the pack version once and lists the new files after the old lines.
set -euo pipefail
root="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0

fail() {
    echo "FAIL: $*"
    failed=1
}

mkdir -p "$work/scripts" "$work/src/model" "$work/resources"
cp "$root/scripts/make-pack-presets.py" "$work/scripts/"
cp "$root/src/model/ParameterIds.def" "$root/src/model/PresetPackInstaller.h" "$root/src/model/ShippedPackFiles.cpp" "$work/src/model/"
cp -r "$root/resources/packs" "$work/resources/"

run() { python3 "$work/scripts/make-pack-presets.py" --root "$work" > /dev/null; }
version() { sed -n 's/^constexpr int presetPackVersion = \([0-9]*\);$/\1/p' "$work/src/model/PresetPackInstaller.h"; }
shipped() { grep -c '^        { [0-9]*, "' "$work/src/model/ShippedPackFiles.cpp"; }

before_version="$(version)"
before_lines="$(shipped)"

# Unchanged: the files come out as committed and nothing else moves.
run
diff -r "$root/resources/packs" "$work/resources/packs" > /dev/null || fail "the committed pack is not what the script writes: run scripts/make-pack-presets.py"
cmp -s "$root/src/model/ShippedPackFiles.cpp" "$work/src/model/ShippedPackFiles.cpp" || fail "an unchanged pack changed the shipped list"
[ "$(version)" = "$before_version" ] || fail "an unchanged pack raised the version"

# A new parameter at the end: every preset holds it, so all 13 files change.
echo 'VESK_PARAMETER (grit, "grit", 0.25, "Grit", percent())' >> "$work/src/model/ParameterIds.def"
run
grep -q 'id="grit" value="0.25"' "$work/resources/packs/VESK SPEED/Tape Wow.xml" || fail "the new parameter is not in the presets"
expected=$((before_version + 1))
[ "$(version)" = "$expected" ] || fail "the version is $(version), expected $expected"
[ "$(shipped)" = $((before_lines + 13)) ] || fail "$(shipped) shipped lines, expected $((before_lines + 13))"
head -n "$(grep -n '^        { ' "$root/src/model/ShippedPackFiles.cpp" | tail -1 | cut -d: -f1)" "$root/src/model/ShippedPackFiles.cpp" \
    | cmp -s - <(head -n "$(grep -n '^        { ' "$root/src/model/ShippedPackFiles.cpp" | tail -1 | cut -d: -f1)" "$work/src/model/ShippedPackFiles.cpp") \
    || fail "the older versions' lines did not stay as they were"

(cd "$work/resources/packs" && find . -name '*.xml' | sed 's|^\./||' | LC_ALL=C sort) | while IFS= read -r entry; do
    hash="$(sha256sum "$work/resources/packs/$entry" | cut -d' ' -f1)"
    grep -qF "{ $expected, \"$entry\", \"$hash\" }," "$work/src/model/ShippedPackFiles.cpp" || { echo "FAIL: $entry is not listed for version $expected"; exit 1; }
done || failed=1

# Run again without a change: the version stays.
run
[ "$(version)" = "$expected" ] || fail "a second run raised the version again"
[ "$(shipped)" = $((before_lines + 13)) ] || fail "a second run added lines"

[ "$failed" = 0 ] && echo "ok: the pack script records the pack version"
exit "$failed"
