#!/usr/bin/env bash
# A program chosen from Ardour 7's preset list for a Vesk that is inactive, and tweaked: the session
# saves the program with the tweaks, exactly what a Vesk that runs saves for the same choices, and
# reopened it keeps them. Ardour runs headless (ardour7-lua, the dummy audio backend) with the built
# Vesk.vst3; one track's Vesk is kept inactive (the plug-in deactivated, or its track), the other runs
# and is the reference. Skips (exit code 77) where Ardour 7 is not installed.
#
#   ardour_inactive.sh <folder of the built Vesk.so> [<case>]
#
# Cases: plugin-off, track-off, activated (chosen, tweaked at once, saved, reopened);
# told-after-saving (chosen and saved, then Drive set to the value Ardour showed before the program,
# saved, activated and saved: Ardour shows and keeps what the running Vesk has); second-choice (one
# program chosen and tweaked, then another chosen and tweaked, saved). The first three reopen the
# session, which the last two leave to them. With a case name it runs that case only (CTest runs
# each as an entry of its own).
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

-- The running Vesk lands its program at once and reports it with its next block: waits (at most
-- 20 s) for Mix to read the program'"'"'s value.
function wait_for_mix (proc, plugin, value)
    local mix = index_of (plugin, "Mix")
    for i = 1, 200 do
        if math.abs (ARDOUR.LuaAPI.get_processor_param (proc, mix) - value) < 1e-6 then return end
        ARDOUR.LuaAPI.usleep (100000)
    end
    error ("Mix never read " .. value)
end

function tweak_when_landed (proc, plugin, tweak)
    wait_for_mix (proc, plugin, 0.4)
    tweak ()
end

function choose (plugin, program)
    local preset = plugin:preset_by_label (program)
    assert (preset and plugin:load_preset (preset), "no preset " .. program)
end

-- The same calls to the inactive Vesk and the running one, with the pause a user leaves.
function on_both (call)
    local _, off_proc, off_plugin = vesk_on ("Inactive")
    local _, proc, plugin = vesk_on ("Reference")
    call (off_proc, off_plugin)
    call (proc, plugin)
    ARDOUR.LuaAPI.usleep (500000)
end

function set_on_both (label, value)
    on_both (function (proc, plugin)
        assert (ARDOUR.LuaAPI.set_processor_param (proc, index_of (plugin, label), value))
    end)
end

function choose_on_both (program, mix)
    on_both (function (_, plugin) choose (plugin, program) end)
    local _, proc, plugin = vesk_on ("Reference")
    wait_for_mix (proc, plugin, mix)
end
'

# create_session <name> <how it is made inactive: plugin|track>
# A new session: Vesk on two tracks, one of them made inactive; saved.
create_session() {
    local name="$1" off="$2"
    local session_dir="$work/$name" session="$work/$name/inactive.ardour"
    local deactivate='proc:deactivate ()'
    [ "$off" = track ] && deactivate='track:set_active (false, nil)'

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

    cp "$session" "$work/$name-created.ardour"
}

# reopen_and_compare <name>: reopened again, the session keeps what the inactive Vesk saved.
reopen_and_compare() {
    local name="$1"
    local session_dir="$work/$name" session="$work/$name/inactive.ardour"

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

# run_case <name> <how it is made inactive: plugin|track> <activated before saving: yes|no>
run_case() {
    local name="$1" off="$2" activate="$3"
    local session_dir="$work/$name" session="$work/$name/inactive.ardour"
    local activation=''
    [ "$activate" = yes ] && activation='proc:activate (); ARDOUR.LuaAPI.usleep (1000000)'

    create_session "$name" "$off"

    # Reopened: the same choices on both, the inactive one tweaked at once; saved.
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

    reopen_and_compare "$name"
}

# same_as_reference <name> <session file> <what was done>: the inactive Vesk saved what the running
# one did, and Ardour holds the same values of both.
same_as_reference() {
    local name="$1" session="$2" what="$3"
    if ! python3 "$here/ardour_state.py" same-as "$session" Inactive Reference; then
        echo "$name: $what, the inactive Vesk saved other values than the running one"
        exit 1
    fi
    if ! python3 "$here/ardour_state.py" same-ports-as "$session" Inactive Reference; then
        echo "$name: $what, Ardour shows other values for the inactive Vesk than for the running one"
        exit 1
    fi
}

# A program chosen and saved: it lands as the inactive Vesk is saved, and Ardour is told its values.
# Then Drive set to 0, the value Ardour showed before the program (0.2 in it): a change Ardour sends.
run_told_after_saving() {
    local name=told-after-saving
    local session_dir="$work/$name" session="$work/$name/inactive.ardour"
    create_session "$name" plugin

    run_ardour "$name-choose" 5 "cp '$work/$name-created.ardour' '$session'" << LUA
$prelude$helpers
backend ()
assert (load_session ("$session_dir", "inactive"), "the session does not load")
ARDOUR.LuaAPI.usleep (1000000)
local _, off_proc, off_plugin = vesk_on ("Inactive")
local _, proc, plugin = vesk_on ("Reference")
assert (not off_proc:active (), "the plug-in came back active")
choose_on_both ("Dust Chamber", 0.4)
Session:save_state ("", false, false, false, false, false)
ARDOUR.LuaAPI.usleep (500000)
for _, label in ipairs ({ "Drive", "Width", "Time" }) do
    local shown, running = ARDOUR.LuaAPI.get_processor_param (off_proc, index_of (off_plugin, label)),
                           ARDOUR.LuaAPI.get_processor_param (proc, index_of (plugin, label))
    assert (math.abs (shown - running) < 1e-4 * math.max (1, math.abs (running)),
            string.format ("Ardour shows %s %g for the inactive Vesk, %g for the running one", label, shown, running))
end
set_on_both ("Drive", 0)
Session:save_state ("", false, false, false, false, false)
off_proc:activate ()
ARDOUR.LuaAPI.usleep (1000000)
Session:save_state ("activated", false, false, false, false, false)
close_session ()
print ("done")
LUA

    python3 "$here/ardour_state.py" check-track "$session" Inactive 74 drive=0 time=320
    same_as_reference "$name" "$session" "Drive set after saving"
    same_as_reference "$name" "$session_dir/activated.ardour" "activated after that"
}

# One program chosen and tweaked, then another chosen and tweaked: the second keeps none of the first
# one's tweaks.
run_second_choice() {
    local name=second-choice
    local session_dir="$work/$name" session="$work/$name/inactive.ardour"
    create_session "$name" plugin

    run_ardour "$name-choose" 5 "cp '$work/$name-created.ardour' '$session'" << LUA
$prelude$helpers
backend ()
assert (load_session ("$session_dir", "inactive"), "the session does not load")
ARDOUR.LuaAPI.usleep (1000000)
local _, off_proc = vesk_on ("Inactive")
assert (not off_proc:active (), "the plug-in came back active")
choose_on_both ("Dust Chamber", 0.4)
set_on_both ("Mix", 0.9)
choose_on_both ("Tape Echo", 0.35)
set_on_both ("Feedback", 0.1)
Session:save_state ("", false, false, false, false, false)
close_session ()
print ("done")
LUA

    python3 "$here/ardour_state.py" check-track "$session" Inactive 99 mix=0.35 feedback=0.095 time=375
    if ! python3 "$here/ardour_state.py" same-as "$session" Inactive Reference; then
        echo "$name: the inactive Vesk saved other values than the running one"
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
if [ -z "$only" ] || [ "$only" = told-after-saving ]; then
    run_told_after_saving
    ran=yes
fi
if [ -z "$only" ] || [ "$only" = second-choice ]; then
    run_second_choice
    ran=yes
fi
[ "$ran" = yes ] || { echo "unknown case: $only"; exit 2; }

echo "an inactive Vesk saves and keeps a program chosen and tweaked as a running one does"
