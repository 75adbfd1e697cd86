#!/usr/bin/env bash
# What N instances of the built Vesk.vst3 cost in a real DAW: Ardour 7 runs headless (ardour7-lua, the
# dummy audio backend, 48 kHz) a new session of N stereo tracks, each with Vesk, and the same session
# without it; after 8 s of running, the process's resident memory is printed with the difference, in
# all and per instance. Ardour keeps its own entry for every host parameter a plug-in lists, so this
# counts what the module lists as well as what it holds.
#
#   bench/host/ardour_instances.sh <folder of the built Vesk.so> [count ...]   (1 and 16 by default)
set -euo pipefail

binary_dir="$(cd "$1" && pwd)"
shift
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(1 16)

source "$(cd "$(dirname "$0")/../../tests/host" && pwd)/ardour_common.sh"

# resident <tracks> <1 with Vesk, 0 without>: the session's resident memory in KiB.
resident() {
    rm -rf "$work/session"
    run_ardour "instances-$1-$2" << EOF
$prelude
backend ()
assert (create_session ("$work/session", "instances", 48000), "no session")
for i = 1, $1 do
    local track = Session:new_audio_track (2, 2, nil, 1, "T" .. i, -1, ARDOUR.TrackMode.Normal, true):front ()
    if $2 == 1 then
        local proc = ARDOUR.LuaAPI.new_plugin (Session, "Vesk", ARDOUR.PluginType.VST3, "")
        assert (not proc:isnil (), "Vesk was not found")
        track:add_processor_by_index (proc, 0, nil, true)
    end
end
ARDOUR.LuaAPI.usleep (8000000)
for line in io.lines ("/proc/self/status") do
    local kib = line:match ("^VmRSS:%s*(%d+)")
    if kib then print ("resident " .. kib) end
end
close_session ()
print ("done")
EOF
    sed -n 's/^resident //p' "$work/instances-$1-$2.out"
}

echo "Vesk.vst3 in Ardour 7 (headless, dummy backend, 48 kHz), resident memory after 8 s (load average $(cut -d' ' -f1 /proc/loadavg))"

for n in "${counts[@]}"; do
    without=$(resident "$n" 0)
    with=$(resident "$n" 1)
    awk -v n="$n" -v a="$without" -v b="$with" 'BEGIN {
        d = (b - a) / 1024
        printf "  %2d tracks: %.1f MiB without Vesk, %.1f MiB with it: +%.1f MiB (%.2f per instance)%s\n",
               n, a / 1024, b / 1024, d, d / n, n == 16 ? sprintf (" (target <= 256 MiB: %s)", d <= 256 ? "met" : "NOT met") : ""
    }'
done
