#!/usr/bin/env bash
# The standalone application with a hostile settings file (~/.config/Vesk.settings): 200,000
# nested elements, a recursive entity, a device setup ("audioSetup") holding elements nested
# 30,000 and 200,000 deep in its value, a plug-in state ("filterState") of a negative size; and
# with a named pipe in place of the user's folder list (~/.config/user-dirs.dirs), which the
# framework's folder lookup would wait on for ever. Each time it must start and show its window,
# rename a hostile settings file aside unchanged ("Vesk.settings.refused"), tell the window manager
# a minimum size that keeps the whole editor (918 x 595) and a maximum, and on SIGTERM quit cleanly
# and write a fresh settings file of its own. Runs on a display of its own with a temporary HOME
# for each case.
#
# Usage: standalone_settings.sh <path to the standalone application>
set -u
app="${1:-}"
shots=standalone_settings_shots
source "$(dirname "$0")/standalone_common.sh"

for tool in xprop cmp; do
    command -v "$tool" > /dev/null || { echo "FAIL: $tool is missing (scripts/install-deps.sh installs it)"; exit 1; }
done

editor_min_width=918
editor_min_height=595
editor_max_width=2160
editor_max_height=1400

# run_case <name>: with $work/<name>.settings as the settings file, or, for a name starting with
# "pipe", no settings file and a named pipe as the user's folder list.
run_case()
{
    case_name="$1"
    home="$work/home-$case_name"
    mkdir -p "$home/.config"
    local settings="$home/.config/Vesk.settings"
    local refused=1
    if [ "${case_name#pipe}" != "$case_name" ]; then
        refused=0
        mkfifo "$home/.config/user-dirs.dirs" || fail "$case_name: could not make the pipe"
    else
        cp "$work/$case_name.settings" "$settings"
    fi

    launch_application

    if [ "$refused" = 1 ]; then
        [ -e "$settings.refused" ] || fail "$case_name: the settings file was not moved aside"
        cmp -s "$work/$case_name.settings" "$settings.refused" || fail "$case_name: the file moved aside differs from the user's"
    fi

    # The window manager's size limits: the editor's, plus the window's own title bar and frame.
    local hints min_w min_h max_w max_h
    for _ in $(seq 1 20); do
        hints=$(xprop -id "$window" WM_NORMAL_HINTS 2> /dev/null)
        echo "$hints" | grep -q "program specified minimum size" && break
        sleep 0.25
    done
    read -r min_w min_h < <(echo "$hints" | sed -n 's/.*program specified minimum size: \([0-9]*\) by \([0-9]*\).*/\1 \2/p')
    read -r max_w max_h < <(echo "$hints" | sed -n 's/.*program specified maximum size: \([0-9]*\) by \([0-9]*\).*/\1 \2/p')
    [ -n "${min_w:-}" ] && [ -n "${max_w:-}" ] || fail "$case_name: the window gives the window manager no minimum or maximum size: $hints"
    [ "$min_w" -ge "$editor_min_width" ] && [ "$min_h" -ge "$editor_min_height" ] \
        || fail "$case_name: minimum size $min_w x $min_h is below the editor's $editor_min_width x $editor_min_height"
    [ "$max_w" -ge "$editor_max_width" ] && [ "$max_h" -ge "$editor_max_height" ] && [ "$min_w" -lt "$max_w" ] \
        || fail "$case_name: maximum size $max_w x $max_h does not fit the editor's $editor_max_width x $editor_max_height"

    sleep 2
    kill -0 "$app_pid" 2> /dev/null || fail "$case_name: the application exited after its window showed"
    quit_application

    grep -q "<PROPERTIES>" "$settings" || fail "$case_name: no fresh settings file was written"
    if [ "$refused" = 1 ]; then
        cmp -s "$work/$case_name.settings" "$settings.refused" || fail "$case_name: the file moved aside was changed"
        note "$case_name: started, moved the file aside, window limits $min_w x $min_h .. $max_w x $max_h, quit cleanly"
    else
        [ -p "$home/.config/user-dirs.dirs" ] || fail "$case_name: the pipe was touched"
        note "$case_name: started, window limits $min_w x $min_h .. $max_w x $max_h, quit cleanly"
    fi
}

python3 - "$work" << 'EOF'
import sys
work = sys.argv[1]
depth = 200000
with open(work + "/nested.settings", "w") as f:
    f.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>" + "<a>" * depth + "</a>" * depth + "</PROPERTIES>\n")
with open(work + "/entity.settings", "w") as f:
    f.write("<?xml version=\"1.0\"?>\n<!DOCTYPE PROPERTIES [<!ENTITY a \"&a;&a;\">]>\n"
            "<PROPERTIES><VALUE name=\"windowX\" val=\"&a;\"/></PROPERTIES>\n")
for name, depth in (("audiosetup", 30000), ("audiosetup-deep", 200000)):
    with open(work + "/" + name + ".settings", "w") as f:
        f.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"audioSetup\" val=\""
                + "&lt;a>" * depth + "\"/>\n</PROPERTIES>\n")
with open(work + "/filterstate.settings", "w") as f:
    f.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"filterState\" val=\"-1.AAAA\"/>\n</PROPERTIES>\n")
EOF

start_display
run_case nested
run_case entity
run_case audiosetup
run_case audiosetup-deep
run_case filterstate
run_case pipe-user-dirs
echo "PASS"
