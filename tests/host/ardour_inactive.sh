#!/usr/bin/env bash
# A program chosen from Ardour 7's preset list for a Vesk that is inactive, and tweaked: the session
# saves the program with the tweaks, exactly what a Vesk that runs saves for the same choices, and
# reopened it keeps them. Ardour runs headless (ardour7-lua, the dummy audio backend) with the built
# Vesk.vst3; one track's Vesk is kept inactive (the plug-in deactivated, or its track), the other runs
# and is the reference. Skips (exit code 77) where Ardour 7 is not installed.
#
#   ardour_inactive.sh <folder of the built Vesk.so> [plugin-off|track-off|activated]
#
# With a case name it runs that case only (CTest runs each as an entry of its own).
set -euo pipefail

binary_dir="$1"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/ardour_common.sh"

# choose_and_tweak <proc> <plugin>: "Dust Chamber" from the preset list, then Mix 0.9 and Feedback 0.1.
helpers='
function choose_and_tweak (proc, plugin)
    local preset = plugin:preset_by_label ("Dust Chamber")
    assert (preset and plugin:load_preset (preset), "no preset Dust Chamber")
    return function ()
        assert (ARDOUR.LuaAPI.set_processor_param (proc, index_of (plugin, "Mix"), 0.9))
        assert (ARDOUR.LuaAPI.set_processor_param (proc, index_of (plugin, "Feedback"), 0.1))
    end
end

function vesk_on (name)
    local route = Session:route_by_name (name)
    assert (not route:isnil (), "no track " .. name)
    local proc = route:nth_plugin (0)
    return route:to_track (), proc, proc:to_insert ():plugin (0)
end

-- The running Vesk lands its program at once and reports it with its next block: Mix reads 0.4.
function tweak_when_landed (proc, plugin, tweak)
    local mix = index_of (plugin, "Mix")
    for i = 1, 200 do
        if math.abs (ARDOUR.LuaAPI.get_processor_param (proc, mix) - 0.4) < 1e-6 then break end
        ARDOUR.LuaAPI.usleep (100000)
    end
    tweak ()
end
'

# run_case <name> <how it is made inactive: plugin|track> <activated before saving: yes|no>
run_case() {
    local name="$1" off="$2" activate="$3"
    local session_dir="$work/$name" session="$work/$name/inactive.ardour"
    local deactivate='proc:deactivate ()'
    [ "$off" = track ] && deactivate='track:set_active (false, nil)'
    local activation=''
    [ "$activate" = yes ] && activation='proc:activate (); ARDOUR.LuaAPI.usleep (1000000)'

    # 1. A new session: Vesk on two tracks, one of them made inactive; saved.
    run_ardour "$name-create" 5 "rm -rf '$session_dir'" << LUA
$prelude$helpers
backend ()
assert (create_session ("$session_dir", "inactive", 48000), "no session")
for _, name in ipairs ({ "Inactive", "Reference" }) do
    local track = Session:new_audio_track (2, 2, nil, 1, name, -1, ARDOUR.TrackMode.Normal, true):front ()
    local proc = ARDOUR.LuaAPI.new_plugin (Session, "Vesk", ARDOUR.PluginType.VST3, "")
    assert (not proc:isnil (), "Vesk was not found")
    track:add_processor_by_index (proc, 0, nil, true)
end
ARDOUR.LuaAPI.usleep (300000)
local track, proc = vesk_on ("Inactive")
$deactivate
ARDOUR.LuaAPI.usleep (300000)
Session:save_state ("", false, false, false, false, false)
close_session ()
print ("done")
LUA

    # 2. Reopened: the same choices on both, the inactive one tweaked at once; saved.
    cp "$session" "$work/$name-created.ardour"
    run_ardour "$name-choose" 5 "cp '$work/$name-created.ardour' '$session'" << LUA
$prelude$helpers
backend ()
assert (load_session ("$session_dir", "inactive"), "the session does not load")
ARDOUR.LuaAPI.usleep (1000000)
local _, off_proc, off_plugin = vesk_on ("Inactive")
assert (not off_proc:active () or "$off" == "track", "the plug-in came back active")
choose_and_tweak (off_proc, off_plugin) ()
local _, proc, plugin = vesk_on ("Reference")
tweak_when_landed (proc, plugin, choose_and_tweak (proc, plugin))
ARDOUR.LuaAPI.usleep (500000)
local proc = off_proc
$activation
Session:save_state ("", false, false, false, false, false)
close_session ()
print ("done")
LUA

    python3 "$here/ardour_state.py" check-track "$session" Inactive 74 mix=0.9 feedback=0.095 time=320
    if ! python3 "$here/ardour_state.py" same-as "$session" Inactive Reference; then
        echo "$name: the inactive Vesk saved other values than the running one"
        exit 1
    fi

    # 3. Reopened again: what was saved comes back.
    cp "$session" "$work/$name-saved.ardour"
    run_ardour "$name-reopen" 5 "cp '$work/$name-saved.ardour' '$session'" << LUA
$prelude$helpers
backend ()
assert (load_session ("$session_dir", "inactive"), "the session does not load")
ARDOUR.LuaAPI.usleep (1000000)
local _, proc, plugin = vesk_on ("Inactive")
for i = 0, plugin:parameter_count () - 1 do ARDOUR.LuaAPI.get_processor_param (proc, i) end
ARDOUR.LuaAPI.usleep (300000)
Session:save_state ("", false, false, false, false, false)
close_session ()
print ("done")
LUA

    if ! python3 "$here/ardour_state.py" same-as "$session" Inactive Reference; then
        echo "$name: reopening changed what the inactive Vesk saved"
        exit 1
    fi
}

only="${2:-}"
ran=no
for spec in "plugin-off plugin no" "track-off track no" "activated plugin yes"; do
    read -r name off activate <<< "$spec"
    if [ -z "$only" ] || [ "$only" = "$name" ]; then
        run_case "$name" "$off" "$activate"
        ran=yes
    fi
done
[ "$ran" = yes ] || { echo "unknown case: $only"; exit 2; }

echo "an inactive Vesk saves and keeps a program chosen and tweaked as a running one does"
