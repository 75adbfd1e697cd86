#!/usr/bin/env bash
# Drives the standalone application with real X input on a display of its own, as a user would:
#
#   a click on the preset name opens the preset browser, which is still open 2.5 s later;
#   typing in its search box narrows the list; a click on the entry loads it (the name shows it)
#   and the browser stays open; a second click on the name closes it; after SIGTERM the state
#   that the application stored in its settings file holds the loaded program.
#
# Usage: standalone_presets.sh <path to the standalone application>
# On failure the screen grabs are kept in ./standalone_presets_shots (the CTest folder).
set -u
app="${1:-}"
shots=standalone_presets_shots
source "$(dirname "$0")/standalone_common.sh"

# "Slap Double", the factory program the test loads, and the text typed to find it.
expected_program=2
search_text="slap dou"

# Places in the editor's design space.
name_x=540; name_y=28              # centre of the preset name
panel_x=260; panel_y=58            # browser panel (560 wide) in its call-out below the name
search_dx=349; search_dy=39        # search box centre, in the panel
row_dx=349; row_dy=66              # first result row centre, in the panel
browser_area="280 78 520 300"      # inside the panel: side rows, search box, results
later_rows_area="410 134 398 140"  # result rows 2 to 8
name_area="432 15 216 26"          # the preset name's text

start_application

# --- the scenario ---------------------------------------------------------------------------
settle_and_focus
shot closed "$browser_area"
wait_until_still closed "$browser_area"

note "opening the browser"
click "$name_x" "$name_y"
wait_until_changed open closed "$browser_area" 40 "a click on the preset name did not open the browser"

sleep 2.5
shot still_open "$browser_area"
expect_same still_open open "$browser_area" 2 "the browser did not stay open"

note "searching for '$search_text'"
shot rows_before "$later_rows_area"
click $((panel_x + search_dx)) $((panel_y + search_dy))
timeout 20 xdotool type --delay 40 "$search_text" || fail "xdotool cannot type"
wait_until_changed rows_found rows_before "$later_rows_area" 1 \
    "typing '$search_text' in the search box did not narrow the list"

note "loading the entry"
shot name_before "$name_area"
shot browser_before_load "$browser_area"
click $((panel_x + row_dx)) $((panel_y + row_dy))
wait_until_changed name_after name_before "$name_area" 1 "a click on the entry did not change the preset name"
shot browser_after_load "$browser_area"
expect_same browser_after_load browser_before_load "$browser_area" 10 "loading the entry closed the browser"

note "closing the browser"
click "$name_x" "$name_y"
wait_until_changed closed_again browser_after_load "$browser_area" 40 \
    "a second click on the preset name did not close the browser"
sleep 1
shot still_closed "$browser_area"
expect_same still_closed closed_again "$browser_area" 2 "the browser opened again by itself"

note "quitting"
quit_application
state=$(stored_state)
[ "$state" = "PARAMS|$expected_program|0|" ] ||
    fail "the stored state names '$state' (tag|program|preset kind|user preset), not 'PARAMS|$expected_program|0|'"

note "the browser opened, stayed open, found and loaded program $expected_program, closed; the state kept it"
exit 0
