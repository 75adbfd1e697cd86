#!/usr/bin/env bash
# The standalone application on a private JACK server (jackd's dummy backend at 48 kHz with
# periods of 1024), on a display of its own with a temporary HOME. A JACK client of the test's own
# (vesk_jack_probe) plays into the application's inputs and records its outputs.
#
#   start:  the application does not link libjack, yet carries the JACK device type; with libjack
#           out of reach it starts on ALSA and makes no JACK client; a first start (no settings
#           file) with a server running opens JACK and stores it as its device; the input unmuted
#           in its settings and a program chosen in the editor survive a kill -9, and the next
#           start has them; "Save current state..." without a Documents folder saves a named file
#           in the home folder; after a normal quit, a start while the server is away says the
#           stored device did not start and plays once the server is up.
#   audio:  with "Single Reflection" the echo of each click comes 130.0 +- 0.5 ms after its dry
#           copy, as the program's Time and the canvas say, and the dry copy comes exactly the
#           latency after the click; the application stays up when the server is killed, says so
#           above the editor, and plays the same again once the server is back; a start while the
#           server is away says its stored device did not start and plays once the server is up;
#           with Mix 0 the output is the dry signal delayed by the latency, with nothing after it.
#   latency: JACK is told the latency: each output port's capture latency is that of the ports
#           feeding the inputs plus the processor's latency (2052 samples at 2048 points), each
#           input port's playback latency that of the ports the outputs feed plus the same; and
#           both follow when the FFT size is changed in the editor's engine panel.
#   midi:   where the system has an ALSA sequencer (/dev/snd/seq): a freeze pad captured from the
#           editor sounds while its MIDI note (24) is held on the application's sequencer port,
#           and is silent before and after.
#
# A drop-out of the dummy server (a skipped cycle: whole periods the probe never recorded) repeats
# the measurement (up to five times, then the test skips); a wrong echo never does. Exits 77 (skipped) when jackd is missing or cannot start.
# Every call to the server has a time limit, and a watchdog reports what still hangs before CTest's.
#
# Usage: standalone_jack.sh <start|audio|latency|midi> <application> <vesk_jack_probe> <vesk_standalone_state> <vesk_no_libjack.so>
set -u
mode="${1:-}"
app="${2:-}"
probe="${3:-}"
state_tool="${4:-}"
no_libjack="${5:-}"
shots="standalone_jack_${mode}_shots"
source "$(dirname "$0")/standalone_common.sh"

skip()
{
    echo "SKIP: $*"
    exit 77
}

case "$mode" in start | audio | latency | midi) ;; *) fail "unknown mode '$mode'" ;; esac
for tool in "$probe" "$state_tool" "$no_libjack"; do
    [ -e "$tool" ] || fail "no helper at '$tool'"
done
command -v jackd > /dev/null || skip "jackd is not installed (scripts/install-deps.sh installs jackd2)"
command -v ldd > /dev/null || fail "ldd is missing"

if [ "$mode" = midi ] && [ ! -e /dev/snd/seq ]; then
    skip "the system has no ALSA sequencer (/dev/snd/seq), which MIDI reaches the application through"
fi

rate=48000
period=1024
notice_height=30 # the stopped-device notice above the editor
server="vesk-test-$$-${RANDOM}"
jackd_pid=""
export JACK_DEFAULT_SERVER="$server"
export JACK_NO_AUDIO_RESERVATION=1

stop_server()
{
    if [ -n "$jackd_pid" ] && kill -0 "$jackd_pid" 2> /dev/null; then
        kill -TERM "$jackd_pid" 2> /dev/null
        local deadline=$((SECONDS + 10))
        while kill -0 "$jackd_pid" 2> /dev/null && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.1; done
        kill -KILL "$jackd_pid" 2> /dev/null
        wait "$jackd_pid" 2> /dev/null
    fi
    jackd_pid=""
}

jack_cleanup()
{
    stop_watchdog
    # The application first: it is the server's client.
    if [ -n "$app_pid" ] && kill -0 "$app_pid" 2> /dev/null; then
        { kill -KILL "$app_pid" && wait "$app_pid"; } 2> /dev/null
    fi
    stop_server
    cleanup
}
trap jack_cleanup EXIT

# Whatever still hangs: before the test's own time limit, say what the processes wait on, then end
# the run as a failure.
watchdog_pid=""
descendants() { local child; for child in $(pgrep -P "$1"); do echo "$child"; descendants "$child"; done; }
start_watchdog() # seconds
{
    (
        local sleeper watchdog=$BASHPID
        sleep "$1" > /dev/null 2>&1 &
        sleeper=$!
        trap 'kill "$sleeper" 2> /dev/null; exit 0' TERM
        wait "$sleeper"
        echo "FAIL: still running after $1 s; the processes:"
        ps -o pid,ppid,stat,wchan:28,etime,args -p "$(descendants $$ | grep -vx "$watchdog" | paste -sd,)"
        echo "--- jackd (last lines)"
        tail -5 "$work/jackd.log" 2> /dev/null
        echo "--- application output (last lines)"
        tail -10 "$work/app.log" 2> /dev/null
        # The shell takes its TERM once the command it waits for has ended. The server is left to the
        # cleanup, which stops it with SIGTERM: one killed with -9 keeps its place in JACK's registry.
        kill -TERM $$
        local signal child
        for signal in TERM KILL; do
            for child in $(pgrep -P $$); do
                [ "$child" != "$watchdog" ] && [ "$(ps -o comm= -p "$child")" != jackd ] && kill -"$signal" "$child" 2> /dev/null
            done
            sleep 2
        done
    ) &
    watchdog_pid=$!
}

stop_watchdog()
{
    if [ -n "$watchdog_pid" ]; then
        kill "$watchdog_pid" 2> /dev/null
        wait "$watchdog_pid" 2> /dev/null
        watchdog_pid=""
    fi
}
start_watchdog 540

# Starts the private server and waits until clients can reach it. The first start of a run skips
# the test when the server cannot start here; a later one tries once more (a server that hangs in
# its own start says nothing of the application), then fails it.
start_server() # [skip]
{
    local attempt why=""
    for attempt in 1 2; do
        jackd -n "$server" -d dummy -r "$rate" -p "$period" > "$work/jackd.log" 2>&1 &
        jackd_pid=$!
        local deadline=$((SECONDS + 20))
        until jack_ports > /dev/null 2>&1; do
            if ! kill -0 "$jackd_pid" 2> /dev/null || [ "$SECONDS" -ge "$deadline" ]; then
                # Its messages without the banner ("Too many servers already active": JACK's registry
                # keeps 8 servers, and a server killed with -9 keeps its place there).
                local said
                said=$(grep -v -e '^jackdmp' -e '^Copyright' -e 'WARRANTY' -e 'free software' -e 'certain conditions' "$work/jackd.log" | tail -3 | tr '\n' ' ')
                if kill -0 "$jackd_pid" 2> /dev/null; then
                    why="jackd -d dummy gave clients no answer in 20 s${said:+: $said}"
                else
                    why="jackd -d dummy did not start: $said"
                fi
                stop_server
                [ "${1:-}" = skip ] && skip "$why"
                break
            fi
            sleep 0.2
        done
        if [ -n "$jackd_pid" ]; then
            note "JACK server '$server' running (pid $jackd_pid)"
            return
        fi
        [ "$attempt" = 1 ] && note "$why; starting it once more"
    done
    fail "$why"
}

# A JACK client blocks for as long as the server does not answer: every call is bounded, so that a
# server that hangs fails the step that met it (or repeats a measurement) instead of the whole run.
jack_call_timeout=10
jack_ports() { timeout -k 2 "$jack_call_timeout" jack_lsp "$@" 2> /dev/null; }

wait_for_app_ports() # timeout
{
    local deadline=$((SECONDS + $1))
    until jack_ports | grep -q '^Vesk:out_2$'; do
        kill -0 "$app_pid" 2> /dev/null || fail "the application exited"
        [ "$SECONDS" -lt "$deadline" ] || fail "the application made no JACK ports in $1 s (log: $(tail -5 "$work/app.log" | tr '\n' ' '))"
        sleep 0.2
    done
}

# The first seconds after the device starts, the engines fill their storage (and the window
# paints for the first time): the dummy server may drop periods then, so measurements wait.
let_audio_settle() { sleep 5; }

# The settings file of a start with a chosen device: JACK's "system" ports, the input unmuted and
# the plug-in state given (the framework's base-64 form).
write_settings() # filterState
{
    mkdir -p "$home/.config"
    cat > "$home/.config/Vesk.settings" << EOF
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup" val="&lt;DEVICESETUP deviceType=&quot;JACK&quot; audioOutputDeviceName=&quot;system&quot; audioInputDeviceName=&quot;system&quot; audioDeviceRate=&quot;$rate&quot; audioDeviceBufferSize=&quot;$period&quot;/&gt;"/>
  <VALUE name="shouldMuteInput" val="0"/>
  <VALUE name="filterState" val="$1"/>
</PROPERTIES>
EOF
}

# Reads the helper's "key=value" lines for a program into state_<key> variables.
describe_program() # program name, options...
{
    local out
    out=$(HOME="$work/tool-home" XDG_CONFIG_HOME="$work/tool-home/.config" "$state_tool" "$@" 2> "$work/tool.err") ||
        fail "vesk_standalone_state failed: $(tail -3 "$work/tool.err")"
    state_program=$(echo "$out" | sed -n 's/^program=//p')
    state_latency=$(echo "$out" | sed -n 's/^latency=//p')
    state_time=$(echo "$out" | sed -n 's/^time_ms=//p')
    state_echo_low=$(echo "$out" | sed -n 's/^canvas_echo_ms_low=//p')
    state_echo_high=$(echo "$out" | sed -n 's/^canvas_echo_ms_high=//p')
    state_blob=$(echo "$out" | sed -n 's/^filterState=//p')
    if [ -z "$state_blob" ] || [ -z "$state_latency" ]; then
        fail "vesk_standalone_state printed no state: $out"
    fi
}

# Runs the probe with clicks; writes $work/<name>.txt. Returns 1 when the server skipped cycles
# in so many click periods that fewer than four clicks can be judged.
measure() # name, probe options...
{
    local name="$1"
    shift
    local status=0
    # The probe gives up by itself 20 s into the recording; its calls to the server are bounded here.
    timeout -k 5 60 "$probe" --seconds 3.2 --clicks 500 "$@" > "$work/$name.txt" 2> "$work/$name.err" || status=$?
    if [ "$status" = 124 ] || [ "$status" = 137 ]; then
        note "$name: the probe got no answer from the server in 60 s ($(tail -2 "$work/jackd.log" | tr '\n' ' ')); measuring once more"
        return 1
    fi
    if [ "$status" != 0 ]; then
        # The server did not run the probe's cycles in time: a drop-out as well.
        if grep -q '^error=recorded .* frames in time' "$work/$name.txt"; then
            note "$name: $(sed -n 's/^error=//p' "$work/$name.txt"); measuring once more"
            return 1
        fi
        fail "the probe failed: $(cat "$work/$name.txt" "$work/$name.err" | tail -5 | tr '\n' ' ')"
    fi
    [ "$(sed -n 's/^rate=//p' "$work/$name.txt")" = "$rate" ] || fail "the server runs at another rate: $(head -3 "$work/$name.txt")"
    local judged
    judged=$(grep -c '^click=[1-9][0-9]* gap=0 ' "$work/$name.txt")
    if [ "$judged" -lt 4 ]; then
        note "$name: drop-outs of the server ($(sed -n 's/^missed_frames=//p' "$work/$name.txt") frames never recorded) left $judged clicks to judge; measuring once more"
        return 1
    fi
    return 0
}

# Up to five measurements; when the server dropped out in every one, the machine cannot run it in
# real time (a busy machine), which says nothing of the application: skipped, not failed.
measure_or_retry() # name, probe options...
{
    local attempt
    for attempt in 1 2 3 4 5; do
        measure "$@" && return
    done
    skip "$1: the server dropped out in five measurements; the machine is too busy to run it in real time"
}

# Checks every click after the first of $work/<name>.txt whose period the server did not cut
# (gap=0): the dry copy's loudest sample comes the
# latency after the click (the output stage's half-band filter centres a click up to a sample
# later: latency or latency + 1; a JACK path that buffered would add whole periods); with an
# echo expected, the echo <ms> +- 0.5 ms after the dry copy (and then little); without, nothing
# from 20 ms after the dry copy on. Fails with what was wrong; the summary says what was measured.
check_clicks() # name, latency, echo ms or "none"
{
    python3 - "$work/$1.txt" "$2" "$3" "$rate" > "$work/$1.summary" << 'PYTHON' || fail "$1: $(cat "$work/$1.verdict")"
import sys

path, latency, echo, rate = sys.argv[1], int(sys.argv[2]), sys.argv[3], float(sys.argv[4])
clicks = []
for line in open(path):
    if line.startswith("click="):
        c = {k: float(v) for k, v in (f.split("=") for f in line.split())}
        # The first click meets engines that just started; a cut period is the server's.
        if c["click"] > 0 and c["gap"] == 0:
            clicks.append(c)

problems = []
if len(clicks) < 4:
    problems.append("only %d clicks could be judged" % len(clicks))

for c in clicks:
    n = int(c["click"])
    if not latency <= c["dry"] <= latency + 1:
        problems.append("click %d: the dry copy came %d samples after the click, the latency is %d" % (n, c["dry"], latency))
    if c["dry_level"] < 0.05:
        problems.append("click %d: no dry copy (level %.4f)" % (n, c["dry_level"]))
    if echo == "none":
        if c["echo_level"] > 1e-4 * c["dry_level"]:
            problems.append("click %d: %.6f (%.1f dB below the dry copy) %.1f ms after the dry copy, where nothing should be"
                            % (n, c["echo_level"], 20 * __import__("math").log10(c["dry_level"] / max(c["echo_level"], 1e-12)), c["echo"] * 1000 / rate))
    else:
        ms = c["echo"] * 1000 / rate
        if abs(ms - float(echo)) > 0.5:
            problems.append("click %d: the echo came %.2f ms after the dry copy, not %s ms" % (n, ms, echo))
        if c["echo_level"] < 0.02:
            problems.append("click %d: the echo is too faint (%.4f)" % (n, c["echo_level"]))
        if c["rest_level"] > 0.25 * c["echo_level"]:
            problems.append("click %d: %.4f left 50 ms after the echo (echo %.4f)" % (n, c["rest_level"], c["echo_level"]))

summary = "; ".join(problems[:4])
open(path.replace(".txt", ".verdict"), "w").write(summary)
if problems:
    sys.exit(1)
print("%d clicks: dry %d samples after each (latency %d), %s" % (len(clicks), clicks[-1]["dry"], latency,
      "echo %.2f..%.2f ms after it" % (min(c["echo"] for c in clicks) * 1000 / rate, max(c["echo"] for c in clicks) * 1000 / rate)
      if echo != "none" else "nothing after it (below %.1e of the dry level)" % max(c["echo_level"] / c["dry_level"] for c in clicks)))
PYTHON
}

window_height() { read_geometry && echo "$win_h"; }

wait_for_height() # expected, message
{
    local deadline=$((SECONDS + step_timeout))
    while [ "$(window_height)" != "$1" ]; do
        [ "$SECONDS" -lt "$deadline" ] || fail "$2 (window height $(window_height), expected $1)"
        sleep 0.2
    done
}

# === start ====================================================================================
run_start()
{
    if ldd "$app" | grep -qi 'libjack'; then
        fail "the application links libjack: $(ldd "$app" | grep -i libjack)"
    fi
    grep -q 'libjack.so.0' "$app" || fail "the application carries no JACK device type (it names no libjack.so.0 to open)"
    note "the application does not link libjack and opens it at run time"

    start_server skip
    start_display

    note "a start with libjack out of reach"
    home="$work/home-no-libjack"
    export LD_PRELOAD="$no_libjack"
    launch_application
    unset LD_PRELOAD
    sleep 3
    kill -0 "$app_pid" 2> /dev/null || fail "without libjack the application exited"
    jack_ports | grep -q '^Vesk:' && fail "without libjack the application still made JACK ports"
    grep -q '^Audio: .*(ALSA)' "$work/app.log" || fail "without libjack the application does not run on ALSA: $(grep '^Audio:' "$work/app.log")"
    note "$(grep '^Audio:' "$work/app.log")"
    quit_application

    note "a first start with a JACK server running"
    home="$work/home-first"
    launch_application
    wait_for_app_ports 20
    grep -q '^Audio: "system" (JACK), 48000 Hz, 1024 samples' "$work/app.log" || fail "the first start did not open JACK's system ports: $(grep '^Audio:' "$work/app.log")"
    note "$(grep '^Audio:' "$work/app.log")"

    # The framework mutes the input on a first start and says so in a bar above the editor, with
    # a button that opens the audio settings. There the input is unmuted; the bar goes.
    settle_and_focus
    local muted_height=$win_h
    click_settings_button() { timeout 20 xdotool mousemove --sync $((win_x + win_w - 4 - 5 - 35)) $((win_y + win_h - 4 - editor_h - 15)) click 1 || fail "xdotool cannot click"; }
    click_settings_button
    # A click the window was not ready for is lost (seen once in a full run on a busy machine): after
    # 5 s without the settings window, the window gets the focus and the button one more click.
    local dialog="" deadline=$((SECONDS + step_timeout)) clicked_again=""
    while [ -z "$dialog" ]; do
        [ "$SECONDS" -lt "$deadline" ] || fail "the notice's Settings button opened no settings window"
        if [ -z "$clicked_again" ] && [ "$SECONDS" -ge $((deadline - step_timeout + 5)) ]; then
            note "no settings window yet; the Settings button once more"
            settle_and_focus
            click_settings_button
            clicked_again=1
        fi
        dialog=$(timeout 20 xdotool search --onlyvisible --name "Audio/MIDI Settings" 2> /dev/null | head -1)
        sleep 0.2
    done
    sleep 0.5
    # shellcheck disable=SC2034 # WINDOW and SCREEN are set by the eval and not used
    local X Y WIDTH HEIGHT WINDOW SCREEN
    eval "$(timeout 20 xdotool getwindowgeometry --shell "$dialog")"
    timeout 20 import -silent -window root "$work/settings.png" 2> /dev/null
    # The "Mute audio input" toggle: its box sits at 35 % of the width, half an item down.
    timeout 20 xdotool mousemove --sync $((X + WIDTH * 35 / 100 + 12)) $((Y + 24)) click 1 || fail "xdotool cannot click"
    wait_for_height $((muted_height - 30)) "unmuting the input in the settings did not take the muted notice away"
    timeout 20 xdotool key --window "$dialog" Escape 2> /dev/null

    # Another program from the editor's arrow.
    settle_and_focus
    local before
    before=$(stored_state_program)
    click 674 28
    note "input unmuted, the next program chosen; waiting for the settings to keep them"
    local deadline2=$((SECONDS + 15)) after=""
    while :; do
        after=$(stored_state_program)
        [ -n "$after" ] && [ "$after" != "$before" ] && grep -q '"shouldMuteInput" val="0"' "$home/.config/Vesk.settings" && break
        [ "$SECONDS" -lt "$deadline2" ] || fail "the settings file did not get the unmuted input and the program within 15 s (program '$before' -> '$after'; $(grep -o 'shouldMuteInput[^/]*' "$home/.config/Vesk.settings"))"
        sleep 0.5
    done
    kill -KILL "$app_pid"
    wait "$app_pid" 2> /dev/null
    app_pid=""
    note "killed (-9) with program $after kept and the input unmuted"
    expect_stored_jack_device "the first start"

    # The server drops the killed client by itself; the next one gets its name only then.
    local deadline5=$((SECONDS + 20))
    while jack_ports | grep -q '^Vesk:'; do
        [ "$SECONDS" -lt "$deadline5" ] || fail "the server kept the killed application's ports"
        sleep 0.2
    done

    launch_application
    wait_for_app_ports 20
    settle_window
    [ "$win_h" = $((muted_height - 30)) ] || fail "after the kill the input is muted again (window height $win_h)"
    grep -q '^Audio: "system" (JACK)' "$work/app.log" || fail "after the kill the application did not open JACK: $(grep '^Audio:' "$work/app.log")"

    # "Save current state..." from the window's menu, with no Documents folder in the home folder:
    # the chooser offers a named file in the home folder, and Return saves it there.
    [ -e "$home/Documents" ] && fail "the temporary home has a Documents folder"
    # A click on the item before the menu takes clicks is lost (seen once in 60 runs on a busy machine,
    # the menu left open on it): after 6 s without a chooser, Escape and the menu once more.
    local chooser="" deadline3=$((SECONDS + step_timeout)) next_try=$SECONDS tries=0
    while [ -z "$chooser" ]; do
        [ "$SECONDS" -lt "$deadline3" ] || fail "the menu's \"Save current state...\" opened no chooser"
        if [ "$SECONDS" -ge "$next_try" ]; then
            if [ "$tries" -gt 0 ]; then
                note "no chooser yet; the menu once more"
                timeout 20 xdotool key Escape
                sleep 0.5
            fi
            timeout 20 xdotool mousemove --sync $((win_x + 34)) $((win_y + 13)) click 1 || fail "xdotool cannot click"
            sleep 1
            timeout 20 xdotool mousemove --sync $((win_x + 116)) $((win_y + 51)) click 1 || fail "xdotool cannot click"
            next_try=$((SECONDS + 6)) tries=$((tries + 1))
        fi
        chooser=$(timeout 20 xdotool search --onlyvisible --name "Save current state" 2> /dev/null | head -1)
        sleep 0.2
    done
    sleep 0.5
    timeout 20 xdotool key Return
    # A Return that comes before the chooser has the keyboard focus is lost (seen once in 25 runs on a
    # busy machine): while the chooser stays open without a file, it gets the focus and Return again.
    local saved="$home/Vesk state.vstate" deadline4=$((SECONDS + step_timeout)) pressed=$SECONDS
    until [ -s "$saved" ]; do
        [ "$SECONDS" -lt "$deadline4" ] || fail "Return in the chooser saved no \"Vesk state.vstate\" in the home folder: $(cd "$home" && ls -A)"
        if [ $((SECONDS - pressed)) -ge 3 ] && [ ! -e "$saved" ] &&
            timeout 20 xdotool search --onlyvisible --name "Save current state" > /dev/null 2>&1; then
            note "the chooser is still open; Return once more"
            timeout 20 xdotool windowfocus --sync "$chooser" 2> /dev/null
            timeout 20 xdotool key Return
            pressed=$SECONDS
        fi
        sleep 0.2
    done
    [ "$(head -c 4 "$saved")" = "VC2!" ] || fail "the saved state is not the plug-in's state"
    [ -e "$home/Documents" ] && fail "saving the state made $home/Documents"
    note "the state was saved as \"Vesk state.vstate\" in the home folder"
    quit_application
    [ "$(stored_state_program)" = "$after" ] || fail "after the kill the program is $(stored_state_program), not $after"
    note "the next start had the program and the unmuted input"
    expect_stored_jack_device "a normal quit"

    # The device those starts opened by themselves is the stored one: a start while the server is
    # away says it did not start, and plays once the server is up.
    stop_server
    launch_application
    wait_for_height $((muted_height - 30 + notice_height)) "no notice above the editor at a start without the server"
    grep -q 'The audio device "system" (JACK) did not start' "$work/app.log" || fail "the application did not report the device of its first start as not started: $(grep '^Audio:' "$work/app.log")"
    start_server
    wait_for_app_ports 20
    wait_for_height $((muted_height - 30)) "the notice stayed after the server came up"
    note "a start without the server: $(grep 'plays again' "$work/app.log" | tail -1)"
    quit_application
}

# Fails unless the settings file stores JACK's "system" ports as the audio device.
expect_stored_jack_device() # after what
{
    local setup
    setup=$(python3 - "$home/.config/Vesk.settings" << 'PYTHON'
import sys
import xml.etree.ElementTree as ET

for value in ET.parse(sys.argv[1]).getroot().iter("VALUE"):
    if value.get("name") == "audioSetup":
        print(value.get("val", ""))
PYTHON
    )
    case "$setup" in
        *'deviceType="JACK"'*'audioOutputDeviceName="system"'*'audioInputDeviceName="system"'*) ;;
        *) fail "after $1 the settings store no JACK device: audioSetup is '$setup'" ;;
    esac
    note "after $1 the settings store: $setup"
}

stored_state_program() { [ -s "$home/.config/Vesk.settings" ] && grep -q filterState "$home/.config/Vesk.settings" && stored_state | cut -d'|' -f2; }

# === audio ====================================================================================
run_audio()
{
    describe_program "Single Reflection"
    local reflection="$state_blob" latency="$state_latency"
    [ "$state_program" = 79 ] || fail "\"Single Reflection\" is program $state_program, not 79"
    python3 -c "import sys; sys.exit(0 if abs($state_echo_low - 130) < 0.05 and abs($state_echo_high - 130) < 0.05 else 1)" ||
        fail "the test's premise changed: the canvas shows $state_echo_low..$state_echo_high ms for \"Single Reflection\" (Time $state_time ms), not 130 ms"
    note "\"Single Reflection\": Time $state_time ms, the canvas shows $state_echo_low ms, latency $latency samples"

    start_server skip
    start_display
    home="$work/home"
    write_settings "$reflection"
    launch_application
    wait_for_app_ports 20
    settle_window
    local height=$win_h
    let_audio_settle

    measure_or_retry reflection
    check_clicks reflection "$latency" 130.0
    note "reflection: $(cat "$work/reflection.summary")"

    note "killing the server"
    stop_server
    wait_for_height $((height + notice_height)) "no notice above the editor after the server stopped"
    sleep 3
    kill -0 "$app_pid" 2> /dev/null || fail "the application exited after the server stopped"
    grep -q 'The audio device "system" (JACK) stopped' "$work/app.log" || fail "the application did not report the stop"
    timeout 20 import -silent -window root "$work/stopped.png" 2> /dev/null

    start_server
    wait_for_app_ports 20
    wait_for_height "$height" "the notice stayed after the server came back"
    note "$(grep 'plays again' "$work/app.log" | tail -1)"
    let_audio_settle
    measure_or_retry again
    check_clicks again "$latency" 130.0
    note "after the server came back: $(cat "$work/again.summary")"
    quit_application

    # The next start meets no server: its stored device is reported as not started and opened
    # once the server is there.
    describe_program "Single Reflection" --mix 0
    [ "$state_latency" = "$latency" ] || fail "Mix 0 changed the latency to $state_latency"
    write_settings "$state_blob"
    stop_server
    launch_application
    wait_for_height $((height + notice_height)) "no notice above the editor at a start without the server"
    grep -q 'The audio device "system" (JACK) did not start' "$work/app.log" || fail "the application did not report its stored device as not started: $(grep '^Audio:' "$work/app.log")"
    start_server
    wait_for_app_ports 20
    wait_for_height "$height" "the notice stayed after the server came up"
    note "a start without the server: $(grep 'plays again' "$work/app.log" | tail -1)"
    let_audio_settle
    measure_or_retry dry
    check_clicks dry "$latency" none
    note "Mix 0: $(cat "$work/dry.summary")"
    quit_application
}

# === latency ==================================================================================
# Fails with <message> unless, within 15 s, every output port of the application reports the
# capture latency of the ports feeding its inputs plus <latency>, and every input port the playback
# latency of the ports its outputs feed plus <latency> (ranges combined over the connected ports).
expect_jack_latency() # latency, message
{
    local deadline=$((SECONDS + 15))
    while :; do
        jack_ports -c -l > "$work/ports.txt"
        python3 - "$1" "$work/ports.txt" > "$work/latency.summary" 2>&1 << 'PYTHON' && break
import re
import sys

latency, path = int(sys.argv[1]), sys.argv[2]
ports, current = {}, None
for line in open(path):
    line = line.rstrip("\n")
    if not line[:1].isspace():
        current = line.strip()
        ports[current] = {"connections": [], "capture": None, "playback": None}
        continue
    m = re.match(r"\s*port (capture|playback) latency = \[ (\d+) (\d+) \]", line)
    if m:
        ports[current][m.group(1)] = (int(m.group(2)), int(m.group(3)))
    elif line.strip() and "=" not in line and ":" in line and current is not None:
        ports[current]["connections"].append(line.strip())

ins = sorted(p for p in ports if p.startswith("Vesk:in_"))
outs = sorted(p for p in ports if p.startswith("Vesk:out_"))

def combined(names, kind):
    ranges = [ports[n][kind] for n in names if n in ports and ports[n][kind] is not None]
    return (min(r[0] for r in ranges), max(r[1] for r in ranges)) if ranges else None

feeding = combined([c for p in ins for c in ports[p]["connections"]], "capture")
fed = combined([c for p in outs for c in ports[p]["connections"]], "playback")
problems = []
if not ins or not outs:
    problems.append("the application has no ports")
if feeding is None or fed is None:
    problems.append("the application's ports are not connected")
else:
    for p in outs:
        want = (feeding[0] + latency, feeding[1] + latency)
        if ports[p]["capture"] != want:
            problems.append("%s: capture latency %s, not %s (the ports feeding the inputs %s + %d)" % (p, ports[p]["capture"], want, feeding, latency))
    for p in ins:
        want = (fed[0] + latency, fed[1] + latency)
        if ports[p]["playback"] != want:
            problems.append("%s: playback latency %s, not %s (the ports the outputs feed %s + %d)" % (p, ports[p]["playback"], want, fed, latency))
if problems:
    print("; ".join(problems))
    sys.exit(1)
print("outputs' capture latency %s (sources %s + %d), inputs' playback latency %s (destinations %s + %d)"
      % (ports[outs[0]]["capture"], feeding, latency, ports[ins[0]]["playback"], fed, latency))
PYTHON
        [ "$SECONDS" -lt "$deadline" ] || fail "$2: $(cat "$work/latency.summary")"
        sleep 0.5
    done
    note "$2: $(cat "$work/latency.summary")"
}

run_latency()
{
    describe_program "Single Reflection" --fft 0
    local blob="$state_blob" latency="$state_latency"
    [ "$latency" = 2052 ] || fail "the test's premise changed: the latency at 2048 points is $latency samples, not 2052"
    describe_program "Single Reflection" --fft 1
    local latency_1024="$state_latency"
    [ "$latency_1024" != "$latency" ] || fail "the test's premise changed: 1024 points have the latency of 2048 ($latency)"

    start_server skip
    start_display
    home="$work/home"
    write_settings "$blob"
    launch_application
    wait_for_app_ports 20
    expect_jack_latency "$latency" "at 2048 points"

    # FFT SIZE 1024 in the engine panel, which opens below the engine icon (places in the editor's
    # design space).
    settle_and_focus
    local panel_area="30 70 280 200" fft_1024_x=195 fft_row_y=76
    shot closed "$panel_area"
    click 175 28
    park_pointer
    wait_until_changed open closed "$panel_area" 5 "a click on the engine icon did not open the engine panel"
    click "$fft_1024_x" "$fft_row_y"
    park_pointer
    note "FFT SIZE 1024 clicked"
    expect_jack_latency "$latency_1024" "at 1024 points"
    quit_application
}

# === midi =====================================================================================
run_midi()
{
    describe_program "Single Reflection" --advanced
    start_server skip
    start_display
    home="$work/home"
    write_settings "$state_blob"
    launch_application
    wait_for_app_ports 20
    settle_and_focus

    # A tone for 2 s, captured into pad C0 from the editor (the first pad of the advanced view's
    # strip) at about 1 s; note 24 held from 3.5 s to 4.5 s. A pad fades out over seconds after
    # its release (and its sound runs through the delay): the level 5 s later is compared.
    timeout -k 5 90 "$probe" --seconds 10.5 --tone 440 0 2000 --note 24 3500 4500 --windows 3000 3500 3700 4500 9500 10500 > "$work/midi.txt" 2> "$work/midi.err" &
    local probe_pid=$!
    local deadline=$((SECONDS + 20))
    until [ -n "$(jack_ports -c vesk_probe_play:out_1 | sed -n 2p)" ]; do
        kill -0 "$probe_pid" 2> /dev/null || break
        [ "$SECONDS" -lt "$deadline" ] || fail "the probe did not connect"
        sleep 0.05
    done
    sleep 1
    click 891 488
    local status=0
    wait "$probe_pid" || status=$?
    [ "$status" = 77 ] && skip "$(sed -n 's/^error=//p' "$work/midi.txt")"
    [ "$status" = 0 ] || fail "the probe failed: $(tail -3 "$work/midi.txt" "$work/midi.err" | tr '\n' ' ')"
    [ "$(sed -n 's/^missed_frames=//p' "$work/midi.txt")" = 0 ] || note "the server dropped out during the measurement (levels only are compared)"

    python3 - "$work/midi.txt" > "$work/midi.summary" << 'PYTHON' || fail "the pad and its note: $(cat "$work/midi.summary")"
import sys
levels = [float(l.split("level=")[1]) for l in open(sys.argv[1]) if l.startswith("window=")]
before, held, after = levels
print("before the note %.5f, while it is held %.4f, 5 s after its release %.5f" % (before, held, after))
sys.exit(0 if before < 1e-3 and held > 0.01 and after < 0.02 * held else 1)
PYTHON
    note "pad C0 from MIDI note 24: $(cat "$work/midi.summary")"
    quit_application
}

"run_$mode"
echo "PASS"
