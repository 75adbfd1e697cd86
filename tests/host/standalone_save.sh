#!/usr/bin/env bash
# Drives the standalone application with real X input on a display of its own: saving a preset
# whose name another program takes meanwhile, and stepping to a preset added from outside.
#
#   the browser lists "User Presets" and opens the save dialog (its SAVE); a name is typed; another
#   program writes a preset of that name; the click on SAVE writes nothing and shows REPLACE; a
#   second click replaces the file and closes the dialog; another program adds a preset beside
#   it; the "›" arrow steps to that one; after SIGTERM the stored state names it.
#
# Usage: standalone_save.sh <path to the standalone application>
# On failure the screen grabs are kept in ./standalone_save_shots (the CTest folder).
set -u
app="${1:-}"
shots=standalone_save_shots
source "$(dirname "$0")/standalone_common.sh"

saved_name="Outside Take"
added_name="Outside Take 2"

# Places in the editor's design space.
name_x=540; name_y=28               # centre of the preset name
next_x=674; next_y=28               # the "›" arrow
panel_x=260; panel_y=58             # browser panel (560 wide) in its call-out below the name
user_row_dx=76; user_row_dy=380     # the side row "User Presets" (row 18 of 20), in the panel
browser_save_dx=178; browser_save_dy=425 # the browser's SAVE button (panel 446 high)
dialog_x=370; dialog_y=58           # save dialog (340 x 196) in its call-out below the name
dialog_save_dx=284; dialog_save_dy=173  # its SAVE / REPLACE button
browser_area="280 78 520 300"       # inside the browser
dialog_area="380 66 320 180"        # inside the save dialog
dialog_button_area="618 220 70 16"  # inside its SAVE / REPLACE button
name_area="432 15 216 26"           # the preset name's text

presets="$home/.config/Vesk/Presets"

start_application
settle_and_focus

note "opening the browser on User Presets"
shot closed "$browser_area"
click "$name_x" "$name_y"
wait_until_changed open closed "$browser_area" 40 "a click on the preset name did not open the browser"
shot rows_all "$browser_area"
click $((panel_x + user_row_dx)) $((panel_y + user_row_dy))
wait_until_changed rows_user rows_all "$browser_area" 1 "a click on User Presets did not change the list"

note "opening the save dialog"
shot dialog_before "$dialog_area"
click $((panel_x + browser_save_dx)) $((panel_y + browser_save_dy))
wait_until_changed dialog_open dialog_before "$dialog_area" 5 "the browser's SAVE did not open the save dialog"

note "typing '$saved_name'"
timeout 20 xdotool key ctrl+a || fail "xdotool cannot press keys"
timeout 20 xdotool type --delay 40 "$saved_name" || fail "xdotool cannot type"
wait_until_changed dialog_named dialog_open "$dialog_area" 1 "typing did not change the dialog"
park_pointer
shot button_save "$dialog_button_area"

note "another program writes '$saved_name' meanwhile"
[ -f "$presets/VESK SPEED/Tape Wow.xml" ] || fail "the factory pack is not installed in $presets"
{ cat "$presets/VESK SPEED/Tape Wow.xml"; echo "<!-- written by another program -->"; } > "$presets/$saved_name.xml"
outside_sum=$(md5sum < "$presets/$saved_name.xml")

click $((dialog_x + dialog_save_dx)) $((dialog_y + dialog_save_dy))
park_pointer
wait_until_changed button_replace button_save "$dialog_button_area" 20 "SAVE did not turn into REPLACE"
sleep 1
[ "$(md5sum < "$presets/$saved_name.xml")" = "$outside_sum" ] || fail "SAVE overwrote the file that appeared meanwhile"
shot dialog_replace "$dialog_area"
expect_same dialog_replace dialog_named "$dialog_area" 30 "the save dialog did not stay open"

note "REPLACE"
click $((dialog_x + dialog_save_dx)) $((dialog_y + dialog_save_dy))
wait_until_changed dialog_closed dialog_replace "$dialog_area" 20 "REPLACE did not close the dialog"
deadline=$((SECONDS + step_timeout))
while [ "$(md5sum < "$presets/$saved_name.xml")" = "$outside_sum" ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "REPLACE did not write the preset"
    sleep 0.2
done
grep -q "written by another program" "$presets/$saved_name.xml" && fail "REPLACE left the other program's file"

note "another program adds '$added_name'; stepping to it"
cp "$presets/$saved_name.xml" "$presets/$added_name.xml"
park_pointer
shot name_before "$name_area"
click "$next_x" "$next_y"
wait_until_changed name_after name_before "$name_area" 1 "the arrow did not load another preset"

note "quitting"
quit_application
state=$(stored_state)
[ "${state#PARAMS|*|1|}" = "$added_name" ] ||
    fail "the stored state names '$state' (tag|program|preset kind|user preset), not the user preset '$added_name'"
note "REPLACE was asked for, the file replaced, and the arrow stepped to '$added_name'"
exit 0
