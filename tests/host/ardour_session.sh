#!/usr/bin/env bash
# A factory program tweaked in Ardour 7 comes back tweaked, with its drawn lane, after the session is
# saved, closed and reopened: Ardour runs headless (ardour7-lua, the dummy audio backend) with the
# built Vesk.vst3. Skips (exit code 77) where Ardour 7 is not installed.
#
#   ardour_session.sh <folder of the built Vesk.so>
set -euo pipefail

binary_dir="$1"
here="$(cd "$(dirname "$0")" && pwd)"
lib="${VESK_ARDOUR_LIB:-/usr/lib/ardour7}"

if ! command -v ardour7-lua > /dev/null || [ ! -x "$lib/ardour-vst3-scanner" ]; then
    echo "Ardour 7 (ardour7-lua, $lib/ardour-vst3-scanner) is not installed: skipped"
    exit 77
fi

bundle="$(cd "$binary_dir/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Everything Ardour and Vesk write goes below a home of its own.
export HOME="$work/home"
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME
mkdir -p "$HOME/.vst3"
ln -s "$bundle" "$HOME/.vst3/Vesk.vst3"
LD_LIBRARY_PATH="$lib" timeout -k 5 60 "$lib/ardour-vst3-scanner" -q -f "$HOME/.vst3/Vesk.vst3"

session_dir="$work/session"
session="$session_dir/reopen.ardour"

# Runs one Lua script in Ardour with a hard time limit; the script prints "done" at its end.
run_ardour() {
    local name="$1" script="$work/$1.lua" output="$work/$1.out"
    cat > "$script"
    if ! timeout -k 5 120 ardour7-lua "$script" > "$output" 2>&1 || ! grep -q '^done$' "$output"; then
        echo "Ardour step '$name' failed or timed out:"
        cat "$output"
        exit 1
    fi
}

prelude='
io.stdout:setvbuf ("no")
assert (AudioEngine:set_backend ("None (Dummy)", "", ""), "no dummy backend")

function vesk_in (session)
    for r in session:get_routes ():iter () do
        local p = r:nth_plugin (0)
        if not p:isnil () then return p, p:to_insert ():plugin (0) end
    end
    error ("no plug-in in the session")
end

function index_of (plugin, label)
    for i = 0, plugin:parameter_count () - 1 do
        local _, t = plugin:get_parameter_descriptor (i, ARDOUR.ParameterDescriptor ())
        if t[2].label == label then return i end
    end
    error ("no parameter " .. label)
end
'

# 1. A new session: Vesk on a track, "Wide Wash" from the preset list, then the user's tweaks.
run_ardour create << EOF
$prelude
assert (create_session ("$session_dir", "reopen", 48000), "no session")
local track = Session:new_audio_track (2, 2, nil, 1, "Vesk", -1, ARDOUR.TrackMode.Normal, true):front ()
local proc = ARDOUR.LuaAPI.new_plugin (Session, "Vesk", ARDOUR.PluginType.VST3, "")
assert (not proc:isnil (), "Vesk was not found")
track:add_processor_by_index (proc, 0, nil, true)
local plugin = proc:to_insert ():plugin (0)
ARDOUR.LuaAPI.usleep (300000)
local preset = plugin:preset_by_label ("Wide Wash")
assert (preset and plugin:load_preset (preset), "no preset Wide Wash")
-- The program lands once the plug-in runs; wait for its Mix of 40 % (at most 20 s).
local mix = index_of (plugin, "Mix")
for i = 1, 200 do
    if math.abs (ARDOUR.LuaAPI.get_processor_param (proc, mix) - 0.4) < 1e-6 then break end
    ARDOUR.LuaAPI.usleep (100000)
end
assert (math.abs (ARDOUR.LuaAPI.get_processor_param (proc, mix) - 0.4) < 1e-6, "Wide Wash did not load")
local tweaks = { ["Mix"] = 0.7, ["Time"] = 0.3, ["Feedback"] = 0.25, ["Shimmer"] = 0.6,
                 ["EQ Low Gain"] = 0.8, ["EQ Mid Gain"] = 0.2, ["EQ High Gain"] = 0.65 }
for label, value in pairs (tweaks) do
    assert (ARDOUR.LuaAPI.set_processor_param (proc, index_of (plugin, label), value))
end
ARDOUR.LuaAPI.usleep (500000)
Session:save_state ("", false, false, false, false, false)
close_session ()
print ("done")
EOF

# The state holds the program and the tweaks (plain values), and gets a drawn Feedback lane.
python3 "$here/ardour_state.py" check "$session" 3 mix=0.7 shimmer=0.6 eq1Gain=10.8 eq2Gain=-10.8 eq3Gain=5.4
python3 "$here/ardour_state.py" draw-lane "$session"

# 2. Reopened twice: each time every parameter and every lane is what the session saved.
reopen='
assert (load_session ("'"$session_dir"'", "reopen"), "the session does not load")
ARDOUR.LuaAPI.usleep (1000000)
local proc, plugin = vesk_in (Session)
-- Reading every value, as the mixer strip does, hands the values Ardour holds back to the plug-in.
for i = 0, plugin:parameter_count () - 1 do ARDOUR.LuaAPI.get_processor_param (proc, i) end
ARDOUR.LuaAPI.usleep (300000)
Session:save_state ("", false, false, false, false, false)
close_session ()
print ("done")
'

for pass in 1 2; do
    cp "$session" "$work/saved.ardour"
    run_ardour "reopen$pass" <<< "$prelude$reopen"

    if ! python3 "$here/ardour_state.py" compare "$work/saved.ardour" "$session"; then
        echo "reopening the session ($pass) changed what it saved"
        exit 1
    fi
done

echo "every parameter and lane came back as saved"
