#!/usr/bin/env bash
# Drives the standalone application on small screens of its own, with real X input:
#
#   on a 1366 x 768 display the window starts inside the screen; a click on the engine icon opens
#   the engine panel; a click at the right end of its UI SCALE row (where 150 % sits on a screen
#   large enough) leaves the editor at 100 %, and the window stays on the screen whole;
#   started again from a place near the bottom of the screen (as the settings file remembers it),
#   the window is still inside the screen once it has its full size;
#   on a 1280 x 720 display, where 100 % does not fit, it starts with a smaller editor, inside the
#   screen.
#
# The application gets a temporary HOME. Usage: standalone_ui_scale.sh <path to the application>
# On failure the screen grabs are kept in ./standalone_ui_scale_shots (the CTest folder).
set -u
app="${1:-}"
shots=standalone_ui_scale_shots
source "$(dirname "$0")/standalone_common.sh"

# Places in the editor's design space.
engine_x=175; engine_y=28     # centre of the engine icon
panel_area="30 70 280 200"    # inside the engine panel, which opens below the icon
scale_x=300; scale_y=232      # the right end of the panel's UI SCALE row

expect_on_screen() # what
{
    [ "$win_x" -ge 0 ] && [ "$win_y" -ge 0 ] &&
        [ $((win_x + win_w)) -le "$screen_width" ] && [ $((win_y + win_h)) -le "$screen_height" ] ||
        fail "$1: the window ${win_w}x${win_h}+${win_x}+${win_y} runs off the ${screen_width}x${screen_height} screen"
}

# --- 1366 x 768: the start and the UI SCALE row --------------------------------------------------
start_display 1366 768
launch_application
settle_and_focus
expect_on_screen "at the start"
[ "$editor_w" -eq "$design_width" ] || fail "the editor starts ${editor_w} wide, not at 100 %, on a screen that holds 100 %"

note "opening the engine panel"
shot closed "$panel_area"
click "$engine_x" "$engine_y"
park_pointer
wait_until_changed open closed "$panel_area" 5 "a click on the engine icon did not open the engine panel"

note "clicking the right end of the UI SCALE row"
click "$scale_x" "$scale_y"
sleep 1
settle_window
editor_geometry
note "window ${win_w}x${win_h}+${win_x}+${win_y}; editor ${editor_w}x${editor_h}"
[ "$editor_w" -eq "$design_width" ] ||
    fail "the editor is ${editor_w} wide, not at 100 %: a scale the screen cannot hold was offered"
expect_on_screen "after the UI SCALE click"
quit_application

# --- 1366 x 768 again, from a place near the bottom ---------------------------------------------
settings="$home/.config/Vesk.settings"
[ -f "$settings" ] || fail "no settings file at $settings"
python3 - "$settings" << 'PYTHON' || fail "cannot move the remembered window place"
import sys
import xml.etree.ElementTree as ET

tree = ET.parse(sys.argv[1])
values = {v.get("name"): v for v in tree.getroot().iter("VALUE")}
for name, value in (("windowX", "200"), ("windowY", "600")):
    if name not in values:
        sys.exit("no " + name + " in the settings file")
    values[name].set("val", value)
tree.write(sys.argv[1], encoding="utf-8", xml_declaration=True)
PYTHON

note "starting again from 200, 600"
launch_application
settle_and_focus
expect_on_screen "started from a place near the bottom"
quit_application
stop_display

# --- 1280 x 720: 100 % does not fit -------------------------------------------------------------
start_display 1280 720
note "starting on a ${screen_width}x${screen_height} screen"
launch_application
settle_and_focus
expect_on_screen "on a screen too small for 100 %"
[ "$editor_w" -lt "$design_width" ] && [ "$editor_w" -ge $((design_width * 85 / 100)) ] ||
    fail "the editor is ${editor_w} wide: not made smaller (down to 85 %) to fit the screen"
quit_application

note "the window stayed on each screen whole and the row offered no scale the screen cannot hold"
exit 0
