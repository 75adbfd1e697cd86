#!/usr/bin/env bash
# Each deliverable carries its own format's wrapper and not the other's: the VST3 module exports the
# plug-in factory and holds no application class or main; the standalone holds its application and
# no VST3 factory or wrapper.
# Usage: deliverable_symbols.sh <Vesk.so of the VST3 bundle> <standalone executable>
set -u
module="${1:-}"
app="${2:-}"
if [ ! -f "$module" ] || [ ! -f "$app" ]; then
    echo "usage: deliverable_symbols.sh <VST3 module .so> <standalone executable>"
    exit 2
fi

failed=0
expect() { # <what> <file> <nm options> <pattern> <present|absent>
    local count
    count=$(nm $3 "$2" 2>/dev/null | grep -cE "$4")
    if [ "$5" = present ] && [ "$count" -eq 0 ]; then
        echo "FAIL: $1: no symbol matching '$4' in $2"
        failed=1
    elif [ "$5" = absent ] && [ "$count" -ne 0 ]; then
        echo "FAIL: $1: $count symbols matching '$4' in $2, e.g.:"
        nm $3 "$2" | grep -E "$4" | head -3
        failed=1
    else
        echo "ok: $1"
    fi
}

expect "the module exports the VST3 factory" "$module" "-D --defined-only" " T GetPluginFactory$" present
expect "the module holds no application class" "$module" "-C" "juce_CreateApplication|StandaloneFilterApp|StandaloneFilterWindow" absent
expect "the module has no main" "$module" "" " [Tt] main$" absent
expect "the standalone has a main" "$app" "" " T main$" present
expect "the standalone holds its application class" "$app" "-C" "juce_CreateApplication" present
expect "the standalone holds no VST3 factory" "$app" "" "GetPluginFactory" absent
expect "the standalone holds no VST3 wrapper" "$app" "-C" "JuceVST3|Steinberg::Vst::|JucePluginFactory" absent

exit $failed
