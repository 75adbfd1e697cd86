#!/usr/bin/env bash
# A factory program tweaked in Ardour 7 comes back tweaked, with its drawn lane, after the session is
# saved, closed and reopened: Ardour runs headless (ardour7-lua, the dummy audio backend) with the
# built Vesk.vst3. Skips (exit code 77) where Ardour 7 is not installed.
#
#   ardour_session.sh <folder of the built Vesk.so>
set -euo pipefail

binary_dir="$1"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/ardour_common.sh"

session_dir="$work/session"
session="$session_dir/reopen.ardour"

# 1. A new session: Vesk on a track, "Wide Wash" from the preset list, then the user's tweaks.
run_ardour create << EOF
$prelude
backend ()
assert (create_session ("$session_dir", "reopen", 48000), "no session")
local track, proc, plugin = track_with_vesk ("Wide Wash", 0.4)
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
backend ()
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
