# Shared by the tests that drive the standalone application with real X input (sourced, not run).
#
# The caller sets app (the application) and shots (the folder name for screen grabs kept on
# failure), then calls start_application (or start_display with a screen size, then
# launch_application). Call-out boxes close when the framework thinks the application is not in
# front, so the tests run with real input focus on the window rather than with synthetic events.
# The application gets a temporary HOME: the factory pack installs fresh and none of the user's
# files are touched.

if [ -z "${app:-}" ] || [ ! -x "$app" ]; then
    echo "FAIL: no application at '${app:-}'"
    exit 1
fi

for tool in Xvfb xdotool import compare python3; do
    command -v "$tool" > /dev/null || { echo "FAIL: $tool is missing (scripts/install-deps.sh installs it)"; exit 1; }
done

# Design-space geometry of the editor (1080 x 700 units, scaled by the window width).
design_width=1080
design_height=700
frame_border=4 # the framework's resizable window frame, around the editor on three sides

step_timeout=30    # seconds for one step of the interface to show on the screen
start_timeout=120  # seconds for the application's window to appear
quit_timeout=30    # seconds for the application to quit after SIGTERM

work=$(mktemp -d)
home="$work/home"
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
    [ -n "${DISPLAY:-}" ] && timeout 20 import -silent -window root "$work/screen.png" 2> /dev/null
    if ls "$work"/*.png > /dev/null 2>&1; then
        rm -rf "$shots"
        mkdir -p "$shots" && cp "$work"/*.png "$shots"/
        echo "screen grabs: $PWD/$shots"
    fi
    if [ -s "$work/app.log" ]; then
        echo "--- application output (last lines)"
        tail -20 "$work/app.log"
    fi
    exit 1
}

# A display of our own (the server picks a free number itself and reports it), 1400 x 900 unless
# a size is given.
start_display() # [width height]
{
    screen_width=${1:-1400}
    screen_height=${2:-900}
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

# The application on the display with the temporary HOME, and its window.
launch_application()
{
    mkdir -p "$home"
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

start_application()
{
    start_display
    launch_application
}

# --- geometry: window position and size -> screen points and areas --------------------------
read_geometry()
{
    # shellcheck disable=SC2034 # WINDOW and SCREEN are set by the eval and not used
    local X Y WIDTH HEIGHT WINDOW SCREEN
    eval "$(timeout 20 xdotool getwindowgeometry --shell "$window")"
    win_x=$X; win_y=$Y; win_w=$WIDTH; win_h=$HEIGHT
}

# The editor fills the window's width inside the frame and sits on its bottom edge; the title
# bar and any notice bar are above it.
editor_geometry()
{
    read_geometry
    editor_w=$((win_w - 2 * frame_border))
    [ "$editor_w" -gt 0 ] || fail "window too small: ${win_w}x${win_h}"
    editor_h=$((editor_w * design_height / design_width))
    editor_x=$((win_x + frame_border))
    editor_y=$((win_y + win_h - frame_border - editor_h))
    [ "$editor_y" -ge "$win_y" ] || fail "the window (${win_w}x${win_h}) is lower than the editor"
}

screen_x() { echo $((editor_x + $1 * editor_w / design_width)); }
screen_y() { echo $((editor_y + $1 * editor_w / design_width)); }
# "x y w h" in design units -> ImageMagick geometry on the screen
screen_area()
{
    local x y w h
    read -r x y w h <<< "$1"
    echo "$((w * editor_w / design_width))x$((h * editor_w / design_width))+$(screen_x "$x")+$(screen_y "$y")"
}

# --- screen grabs ---------------------------------------------------------------------------
shot() # name area
{
    timeout 20 import -silent -window root -crop "$(screen_area "$2")" +repage "$work/$1.png" 2> /dev/null ||
        fail "cannot grab the screen"
}

# Sets diff to the number of pixels that differ between two grabs of one area (10 % colour
# tolerance).
changed()
{
    local out
    out=$(timeout 20 compare -fuzz 10% -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1)
    case "$out" in
        [0-9]*) diff=$(echo "$out" | awk '{ printf "%d", $1 }') ;;
        *) fail "cannot compare $1 with $2: $out" ;;
    esac
}

pixels()
{
    local x y w h
    read -r x y w h <<< "$1"
    echo $((w * h * editor_w * editor_w / design_width / design_width))
}

# Grabs the area into <name> until it differs from <reference> in more than <percent> of its
# pixels, then until it stops changing; fails with <message> after the step timeout.
wait_until_changed() # name reference area percent message
{
    local limit=$(($(pixels "$3") * $4 / 100)) deadline=$((SECONDS + step_timeout))
    while :; do
        shot "$1" "$3"
        changed "$2" "$1"
        [ "$diff" -gt "$limit" ] && break
        [ "$SECONDS" -lt "$deadline" ] || fail "$5 ($diff of $(pixels "$3") pixels changed in $step_timeout s)"
        sleep 0.2
    done
    wait_until_still "$1" "$3"
}

# Grabs the area into <name> until two grabs 0.3 s apart agree (a caret may blink).
wait_until_still() # name area
{
    local limit=$(($(pixels "$2") / 200)) deadline=$((SECONDS + step_timeout))
    while :; do
        sleep 0.3
        shot "$1.next" "$2"
        changed "$1" "$1.next"
        if [ "$diff" -le "$limit" ]; then
            mv "$work/$1.next.png" "$work/$1.png"
            return
        fi
        mv "$work/$1.next.png" "$work/$1.png"
        [ "$SECONDS" -lt "$deadline" ] || fail "the screen kept changing for $step_timeout s"
    done
}

# Fails with <message> when the area changed in more than <percent> of its pixels.
expect_same() # name reference area percent message
{
    changed "$2" "$1"
    [ "$diff" -le $(($(pixels "$3") * $4 / 100)) ] || fail "$5 ($diff of $(pixels "$3") pixels changed)"
}

click() # design x, design y
{
    timeout 20 xdotool mousemove --sync "$(screen_x "$1")" "$(screen_y "$2")" click 1 || fail "xdotool cannot click"
}

# Waits until the window's position and size hold for half a second.
settle_window()
{
    local deadline=$((SECONDS + step_timeout)) previous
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

# The window may still be settling (size, notice bar): waits until its geometry holds, then gives
# it input focus and parks the pointer on the title bar so no hover state shows in the grabs.
settle_and_focus()
{
    settle_window
    editor_geometry
    note "window ${win_w}x${win_h}+${win_x}+${win_y} on $DISPLAY; editor ${editor_w}x${editor_h}+${editor_x}+${editor_y}"

    timeout 20 xdotool windowraise "$window"
    timeout 20 xdotool windowfocus --sync "$window" || fail "cannot give the window input focus"
    [ "$(timeout 20 xdotool getwindowfocus)" = "$window" ] || fail "the window does not have input focus"
    park_pointer
}

park_pointer()
{
    timeout 20 xdotool mousemove --sync $((win_x + win_w / 2)) $((win_y + 2))
}

# Sends SIGTERM and waits for a clean exit.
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

# Writes the state the application stored in its settings file to $work/state.xml. The standalone
# keeps the plug-in state there as "filterState": the framework's base-64 form
# ("<size>.<characters>") of a binary XML block ("VC2!", 4-byte length, UTF-8 XML).
stored_state_xml()
{
    local settings="$home/.config/Vesk.settings"
    [ -f "$settings" ] || fail "no settings file at $settings: $(cd "$home" && find . -type f | head -20)"
    python3 - "$settings" "$work/state.xml" 2> "$work/state.err" << 'PYTHON' || fail "cannot read the stored state: $(cat "$work/state.err")"
import sys
import xml.etree.ElementTree as ET

ALPHABET = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"

def decode(text):
    size_text, _, chars = text.partition(".")
    data = bytearray(int(size_text))
    bit = 0
    for c in chars:
        value = ALPHABET.find(c)
        if value < 0:
            continue
        for i in range(6):
            byte, offset = divmod(bit + i, 8)
            if value & (1 << i) and byte < len(data):
                data[byte] |= 1 << offset
        bit += 6
    return bytes(data)

for value in ET.parse(sys.argv[1]).getroot().iter("VALUE"):
    if value.get("name") == "filterState":
        block = decode(value.get("val", ""))
        if block[:4] != b"VC2!":
            sys.exit("the stored state is not a binary XML block")
        length = int.from_bytes(block[4:8], "little")
        xml = block[8:8 + length].decode("utf-8").rstrip("\0")
        ET.fromstring(xml)
        with open(sys.argv[2], "w", encoding="utf-8") as out:
            out.write(xml)
        sys.exit(0)
sys.exit("no filterState in the settings file")
PYTHON
}

# Prints "tag|program|presetKind|presetUser" of the state the application stored.
stored_state()
{
    stored_state_xml
    python3 - "$work/state.xml" << 'PYTHON'
import sys
import xml.etree.ElementTree as ET

root = ET.parse(sys.argv[1]).getroot()
print("|".join([root.tag, root.get("program", ""), root.get("presetKind", ""), root.get("presetUser", "")]))
PYTHON
}
