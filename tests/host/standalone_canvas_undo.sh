#!/usr/bin/env bash
# Drives the curve canvas of the standalone application with real X input on a display of its own:
#
#   the story strip: sixteen steps with "+ STEP", a double-click on the first tile (delete marks on),
#   then a double-click on the first tile's delete mark: exactly one step goes;
#   the output EQ: one drag of the middle band up and to the right moves it (the screen changes),
#   one Ctrl+Z puts it back whole (the screen is as before the drag);
#   after SIGTERM the state stored in the settings file holds 15 steps and the band at 1 kHz, 0 dB.
#
# The application gets a temporary HOME, so it starts in the simple view with the factory defaults.
#
# Usage: standalone_canvas_undo.sh <path to the standalone application>
# On failure the screen grabs are kept in ./standalone_canvas_undo_shots (the CTest folder).
set -u
app="${1:-}"
shots=standalone_canvas_undo_shots
source "$(dirname "$0")/standalone_common.sh"

# Places in the editor's design space.
view_x=969; view_y=28               # the SIMPLE / ADVANCED button
canvas_x=142; canvas_y=52           # the canvas in the advanced view (796 x 418)
add_step_x=$((canvas_x + 97)); add_step_y=$((canvas_y + 396))
tile0_x=$((canvas_x + 151)); tile0_y=$((canvas_y + 402))
mark0_x=$((canvas_x + 163)); mark0_y=$((canvas_y + 388))
eq_tab_x=$((canvas_x + 281)); eq_tab_y=$((canvas_y + 15))
band2_x=$((canvas_x + 458)); band2_y=$((canvas_y + 236)) # 1 kHz, 0 dB on the EQ plot
strip_area="$((canvas_x + 33)) $((canvas_y + 375)) 750 42"
eq_area="$((canvas_x + 40)) $((canvas_y + 60)) 736 350"

start_application

move_to() # design x, design y
{
    timeout 20 xdotool mousemove --sync "$(screen_x "$1")" "$(screen_y "$2")" || fail "xdotool cannot move"
}

double_click() # design x, design y
{
    move_to "$1" "$2"
    timeout 20 xdotool click --repeat 2 --delay 90 1 || fail "xdotool cannot double-click"
}

# --- the scenario ---------------------------------------------------------------------------
settle_and_focus

note "advanced view"
shot strip_simple "$strip_area"
click "$view_x" "$view_y"
wait_until_changed strip_empty strip_simple "$strip_area" 10 "the view button did not show the advanced view"

note "sixteen steps"
move_to "$add_step_x" "$add_step_y" # a move to where the pointer already is would wait in vain
for _ in $(seq 1 16); do
    timeout 20 xdotool click 1 || fail "xdotool cannot click"
    sleep 0.15
done
park_pointer
wait_until_changed strip_steps strip_empty "$strip_area" 5 "+ STEP added no steps"

note "delete marks on, then a double-click on the first mark"
double_click "$tile0_x" "$tile0_y"
sleep 0.6
park_pointer
shot strip_marks "$strip_area"
wait_until_still strip_marks "$strip_area"
double_click "$mark0_x" "$mark0_y"
sleep 0.6
park_pointer
wait_until_changed strip_deleted strip_marks "$strip_area" 0 "the delete mark deleted nothing"

note "EQ band drag and one undo"
click "$eq_tab_x" "$eq_tab_y"
park_pointer
sleep 0.5
shot eq_before "$eq_area"
wait_until_still eq_before "$eq_area"
move_to "$band2_x" "$band2_y"
timeout 20 xdotool mousedown 1 || fail "xdotool cannot press"
for step in 1 2 3 4 5 6; do
    move_to $((band2_x + 12 * step)) $((band2_y - 10 * step))
    sleep 0.05
done
timeout 20 xdotool mouseup 1 || fail "xdotool cannot release"
park_pointer
wait_until_changed eq_dragged eq_before "$eq_area" 1 "the band drag changed nothing on the screen"
timeout 20 xdotool key --clearmodifiers ctrl+z || fail "xdotool cannot type Ctrl+Z"
sleep 1
shot eq_undone "$eq_area"
wait_until_still eq_undone "$eq_area"
expect_same eq_undone eq_before "$eq_area" 1 "one Ctrl+Z did not put the band back where it was"

note "quitting"
quit_application
stored_state_xml
state=$(python3 - "$work/state.xml" << 'PYTHON'
import sys
import xml.etree.ElementTree as ET

root = ET.parse(sys.argv[1]).getroot()
params = {p.get("id"): float(p.get("value")) for p in root.iter("PARAM")}
curve = root.find("CURVE")
steps = curve.get("storycount", "0") if curve is not None else "none"
print(steps, round(params.get("eq2Freq", -1)), round(params.get("eq2Gain", -99), 2) + 0.0)
PYTHON
) || fail "cannot read the stored state"

[ "$state" = "15 1000 0.0" ] ||
    fail "the stored state holds '$state' (steps, eq2Freq, eq2Gain), not '15 1000 0.0'"

note "one double-click on a delete mark deleted one of sixteen steps; one undo took back a whole band drag"
exit 0
