#!/usr/bin/env bash
# Starts the standalone application, lets it run for a few seconds with its window up,
# then asks it to quit and checks that it went away cleanly.
set -u
app="$1"
[ -x "$app" ] || { echo "no application at $app"; exit 1; }

if [ -z "${DISPLAY:-}" ]; then
    echo "no DISPLAY: run under xvfb-run"; exit 1
fi

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
HOME="$home" "$app" > "$home/out.log" 2>&1 &
pid=$!

sleep 6
if ! kill -0 "$pid" 2>/dev/null; then
    echo "application exited early"; cat "$home/out.log"; exit 1
fi

if command -v xdotool > /dev/null && ! xdotool search --pid "$pid" --onlyvisible > /dev/null 2>&1; then
    echo "no visible window"; kill -9 "$pid"; exit 1
fi

kill -TERM "$pid"
for _ in $(seq 1 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
done

if kill -0 "$pid" 2>/dev/null; then
    echo "application did not quit"; kill -9 "$pid"; exit 1
fi

wait "$pid"
code=$?
echo "application quit with status $code"
[ "$code" -eq 0 ] || { cat "$home/out.log"; exit 1; }
exit 0
