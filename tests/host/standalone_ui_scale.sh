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
if [ -z "$app" ] || [ ! -x "$app" ]; then
    echo "FAIL: no application at '$app'"
    exit 1
fi

for tool in Xvfb xdotool import compare python3; do
    command -v "$tool" > /dev/null || { echo "FAIL: $tool is missing (scripts/install-deps.sh installs it)"; exit 1; }
done

screen_width=0 # set by start_display
screen_height=0

# Design-space geometry of the editor (1080 x 700 units, scaled by the window width).
design_width=1080
design_height=700
frame_border=4                # the framework's resizable window frame, around the editor on three sides
engine_x=175; engine_y=28     # centre of the engine icon
panel_area="30 70 280 200"    # inside the engine panel, which opens below the icon
scale_x=300; scale_y=232      # the right end of the panel's UI SCALE row

step_timeout=30
start_timeout=120
quit_timeout=30

work=$(mktemp -d)
xvfb_pid=""
app_pid=""

cleanup()
{
    if [ -n "$app_pid" ] && kill -0 "$app_pid" 2> /dev/null; then
        { kill -KILL "$app_pid" && wait "$app_pid"; } 2> /dev/null
    fi
    if [ -n "$xvfb_pid" ] && kill -0 "$xvfb_pid" 2> /dev/null; then
        { kill -TERM "$xvfb_pid" && wait "$xvfb_pid"; } 2> /dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' TERM INT HUP

note() { echo "[${SECONDS} s] $*"; }

fail()
{
    echo "FAIL: $*"
    timeout 20 import -silent -window root "$work/screen.png" 2> /dev/null
    if ls "$work"/*.png > /dev/null 2>&1; then
        rm -rf standalone_ui_scale_shots
        mkdir -p standalone_ui_scale_shots && cp "$work"/*.png standalone_ui_scale_shots/
        echo "screen grabs: $PWD/standalone_ui_scale_shots"
    fi
    if [ -s "$work/app.log" ]; then
        echo "--- application output (last lines)"
        tail -20 "$work/app.log"
    fi
    exit 1
}

home="$work/home"
mkdir -p "$home"

# A display of its own (the server picks a free number itself and reports it).
start_display() # width height
{
    screen_width=$1
    screen_height=$2
    rm -f "$work/display"
    Xvfb -displayfd 3 -screen 0 "${screen_width}x${screen_height}x24" -nolisten tcp 3> "$work/display" > "$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    local deadline=$((SECONDS + 30))
    until grep -q '^[0-9][0-9]*$' "$work/display" 2> /dev/null; do
        kill -0 "$xvfb_pid" 2> /dev/null || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
        [ "$SECONDS" -lt "$deadline" ] || fail "Xvfb reported no display number"
        sleep 0.1
    done
    DISPLAY=":$(head -1 "$work/display")"
    export DISPLAY
}

stop_display()
{
    { kill -TERM "$xvfb_pid" && wait "$xvfb_pid"; } 2> /dev/null
    xvfb_pid=""
}

start_application()
{
    env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
        XDG_CACHE_HOME="$home/.cache" XDG_STATE_HOME="$home/.local/state" \
        "$app" > "$work/app.log" 2>&1 &
    app_pid=$!

    window=""
    local deadline=$((SECONDS + start_timeout))
    while [ -z "$window" ]; do
        kill -0 "$app_pid" 2> /dev/null || fail "the application exited during start-up"
        [ "$SECONDS" -lt "$deadline" ] || fail "no window after $start_timeout s"
        window=$(timeout 20 xdotool search --pid "$app_pid" --onlyvisible 2> /dev/null | head -1)
        [ -n "$window" ] || sleep 0.25
    done
}

quit_application()
{
    kill -TERM "$app_pid"
    local deadline=$((SECONDS + quit_timeout))
    while kill -0 "$app_pid" 2> /dev/null; do
        [ "$SECONDS" -lt "$deadline" ] || fail "the application did not quit within $quit_timeout s of SIGTERM"
        sleep 0.2
    done
    wait "$app_pid"
    local status=$?
    app_pid=""
    [ "$status" -eq 0 ] || fail "the application quit with status $status"
}

read_geometry()
{
    # shellcheck disable=SC2034 # WINDOW and SCREEN are set by the eval and not used
    local X Y WIDTH HEIGHT WINDOW SCREEN
    eval "$(timeout 20 xdotool getwindowgeometry --shell "$window")"
    win_x=$X; win_y=$Y; win_w=$WIDTH; win_h=$HEIGHT
}

# Waits until the window's position and size hold for half a second.
settle()
{
    local previous deadline=$((SECONDS + step_timeout))
    read_geometry
    previous="$win_x $win_y $win_w $win_h"
    while :; do
        sleep 0.5
        read_geometry
        [ "$previous" = "$win_x $win_y $win_w $win_h" ] && break
        previous="$win_x $win_y $win_w $win_h"
        [ "$SECONDS" -lt "$deadline" ] || fail "the window kept moving or resizing"
    done
}

# The editor fills the window's width inside the frame and sits on its bottom edge.
editor_geometry()
{
    read_geometry
    editor_w=$((win_w - 2 * frame_border))
    [ "$editor_w" -gt 0 ] || fail "window too small: ${win_w}x${win_h}"
    editor_h=$((editor_w * design_height / design_width))
    editor_x=$((win_x + frame_border))
    editor_y=$((win_y + win_h - frame_border - editor_h))
}

screen_x() { echo $((editor_x + $1 * editor_w / design_width)); }
screen_y() { echo $((editor_y + $1 * editor_w / design_width)); }
screen_area()
{
    local x y w h
    read -r x y w h <<< "$1"
    echo "$((w * editor_w / design_width))x$((h * editor_w / design_width))+$(screen_x "$x")+$(screen_y "$y")"
}

shot() # name area
{
    timeout 20 import -silent -window root -crop "$(screen_area "$2")" +repage "$work/$1.png" 2> /dev/null ||
        fail "cannot grab the screen"
}

changed()
{
    local out
    out=$(timeout 20 compare -fuzz 10% -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1)
    case "$out" in
        [0-9]*) diff=$(echo "$out" | awk '{ printf "%d", $1 }') ;;
        *) fail "cannot compare $1 with $2: $out" ;;
    esac
}

click() # design x, design y
{
    timeout 20 xdotool mousemove --sync "$(screen_x "$1")" "$(screen_y "$2")" click 1 || fail "xdotool cannot click"
}

expect_on_screen() # what
{
    [ "$win_x" -ge 0 ] && [ "$win_y" -ge 0 ] &&
        [ $((win_x + win_w)) -le "$screen_width" ] && [ $((win_y + win_h)) -le "$screen_height" ] ||
        fail "$1: the window ${win_w}x${win_h}+${win_x}+${win_y} runs off the ${screen_width}x${screen_height} screen"
}

# --- 1366 x 768: the start and the UI SCALE row --------------------------------------------------
start_display 1366 768
start_application
settle
editor_geometry
note "window ${win_w}x${win_h}+${win_x}+${win_y} on a ${screen_width}x${screen_height} screen; editor ${editor_w}x${editor_h}"
expect_on_screen "at the start"
[ "$editor_w" -eq "$design_width" ] || fail "the editor starts ${editor_w} wide, not at 100 %, on a screen that holds 100 %"

timeout 20 xdotool windowraise "$window"
timeout 20 xdotool windowfocus --sync "$window" || fail "cannot give the window input focus"

note "opening the engine panel"
timeout 20 xdotool mousemove --sync $((win_x + win_w / 2)) $((win_y + 2))
sleep 0.5
shot closed "$panel_area"
click "$engine_x" "$engine_y"
deadline=$((SECONDS + step_timeout))
while :; do
    sleep 0.3
    shot open "$panel_area"
    changed closed open
    [ "$diff" -gt 2000 ] && break
    [ "$SECONDS" -lt "$deadline" ] || fail "a click on the engine icon did not open the engine panel"
done
sleep 0.5

note "clicking the right end of the UI SCALE row"
click "$scale_x" "$scale_y"
sleep 1
settle
editor_geometry
note "window ${win_w}x${win_h}+${win_x}+${win_y}; editor ${editor_w}x${editor_h}"
timeout 20 import -silent -window root "$work/after.png" 2> /dev/null

[ "$editor_w" -eq "$design_width" ] ||
    fail "the editor is ${editor_w} wide, not at 100 %: a scale the screen cannot hold was offered"
expect_on_screen "after the UI SCALE click"

note "quitting"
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
start_application
settle
editor_geometry
note "window ${win_w}x${win_h}+${win_x}+${win_y}; editor ${editor_w}x${editor_h}"
expect_on_screen "started from a place near the bottom"
quit_application
stop_display

# --- 1280 x 720: 100 % does not fit -------------------------------------------------------------
start_display 1280 720
note "starting on a ${screen_width}x${screen_height} screen"
start_application
settle
editor_geometry
note "window ${win_w}x${win_h}+${win_x}+${win_y}; editor ${editor_w}x${editor_h}"
expect_on_screen "on a screen too small for 100 %"
[ "$editor_w" -lt "$design_width" ] && [ "$editor_w" -ge $((design_width * 85 / 100)) ] ||
    fail "the editor is ${editor_w} wide: not made smaller (down to 85 %) to fit the screen"
quit_application

note "the window stayed on each screen whole and the row offered no scale the screen cannot hold"
exit 0
