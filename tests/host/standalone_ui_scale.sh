#!/usr/bin/env bash
# Drives the standalone application's UI SCALE row with real X input on a 1366 x 768 display of
# its own, a screen too small for 150 %:
#
#   a click on the engine icon opens the engine panel; a click at the right end of its UI SCALE
#   row (where 150 % sits on a screen large enough) leaves the editor at 100 %, and the window
#   stays on the screen whole.
#
# The application gets a temporary HOME. Usage: standalone_ui_scale.sh <path to the application>
# On failure the screen grabs are kept in ./standalone_ui_scale_shots (the CTest folder).
set -u
app="${1:-}"
if [ -z "$app" ] || [ ! -x "$app" ]; then
    echo "FAIL: no application at '$app'"
    exit 1
fi

for tool in Xvfb xdotool import compare; do
    command -v "$tool" > /dev/null || { echo "FAIL: $tool is missing (scripts/install-deps.sh installs it)"; exit 1; }
done

screen_width=1366
screen_height=768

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

Xvfb -displayfd 3 -screen 0 "${screen_width}x${screen_height}x24" -nolisten tcp 3> "$work/display" > "$work/xvfb.log" 2>&1 &
xvfb_pid=$!
deadline=$((SECONDS + 30))
until grep -q '^[0-9][0-9]*$' "$work/display" 2> /dev/null; do
    kill -0 "$xvfb_pid" 2> /dev/null || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    [ "$SECONDS" -lt "$deadline" ] || fail "Xvfb reported no display number"
    sleep 0.1
done
DISPLAY=":$(head -1 "$work/display")"
export DISPLAY

home="$work/home"
mkdir -p "$home"
env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    XDG_CACHE_HOME="$home/.cache" XDG_STATE_HOME="$home/.local/state" \
    "$app" > "$work/app.log" 2>&1 &
app_pid=$!

window=""
deadline=$((SECONDS + start_timeout))
while [ -z "$window" ]; do
    kill -0 "$app_pid" 2> /dev/null || fail "the application exited during start-up"
    [ "$SECONDS" -lt "$deadline" ] || fail "no window after $start_timeout s"
    window=$(timeout 20 xdotool search --pid "$app_pid" --onlyvisible 2> /dev/null | head -1)
    [ -n "$window" ] || sleep 0.25
done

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

settle
editor_geometry
note "window ${win_w}x${win_h}+${win_x}+${win_y} on a ${screen_width}x${screen_height} screen; editor ${editor_w}x${editor_h}"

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
[ "$win_x" -ge 0 ] && [ "$win_y" -ge 0 ] &&
    [ $((win_x + win_w)) -le "$screen_width" ] && [ $((win_y + win_h)) -le "$screen_height" ] ||
    fail "the window ${win_w}x${win_h}+${win_x}+${win_y} runs off the ${screen_width}x${screen_height} screen"

note "quitting"
kill -TERM "$app_pid"
deadline=$((SECONDS + quit_timeout))
while kill -0 "$app_pid" 2> /dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || fail "the application did not quit within $quit_timeout s of SIGTERM"
    sleep 0.2
done
wait "$app_pid"
status=$?
app_pid=""
[ "$status" -eq 0 ] || fail "the application quit with status $status"

note "the row offered no scale the screen cannot hold and the window stayed on the screen"
exit 0
