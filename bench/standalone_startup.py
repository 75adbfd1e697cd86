#!/usr/bin/env python3
"""Time from launching the standalone application to its first painted editor.

Method: the script starts an X server of its own (Xvfb), reads the monotonic clock
(CLOCK_MONOTONIC) right before it starts the application (fork and exec), and runs the application
with VESK_STARTUP_TRACE=1, which makes it print "vesk-startup <step> <seconds> <thread CPU seconds>
<minor faults>" on the same clock at each step of its start-up: the first ("loaded") before the
program's own static set-up, the last ("painted") at the end of the first paint that drew the
whole editor; "pack-installed" marks the end of the factory pack's installation, on whatever
thread it ran (only a fresh HOME writes files). As a check from outside, a thread watches a patch
of the screen where the editor shows up (through Xlib) and notes when it first shows the editor's
texture. Each run ends with SIGTERM and waits for a clean exit.

Runs come in two kinds: a fresh HOME each run (the factory pack is installed, no settings file),
and one existing HOME (made by a first launch that is not counted). The figures are the medians of
the runs, with the message thread's CPU time and minor page faults up to each step; the load
average is printed with them, since other work on the machine slows start-up. Run it pinned
(taskset -c 0,1 bench/standalone_startup.py) so that the application, its X server and the watch
share the cores a timing run is given.

With --callgrind the script also runs one launch (fresh HOME) under valgrind's callgrind and
prints the instructions executed up to the first paint, in all of the application's threads and in
the message thread (independent of the load; the child processes the framework starts, such as
its desktop theme query, are not counted).

Usage: bench/standalone_startup.py [--app PATH] [--runs N] [--homes fresh,existing] [--callgrind]
"""

import argparse
import ctypes
import ctypes.util
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

TARGET_SECONDS = 0.5
SCREEN_WIDTH, SCREEN_HEIGHT = 1920, 1080

# The start-up steps the application prints, in order, and what lies between a step and the one
# before it.
STEPS = [
    ("loaded", "fork and exec, loading the program and its libraries"),
    ("application", "static set-up, the application object"),
    ("initialise", "the framework's start (message loop)"),
    ("artwork-started", "display set-up and the desktop's theme query (gsettings); JACK scan, typefaces and artwork run meanwhile"),
    ("settings", "settings file checked and opened"),
    ("jack-scanned", "waiting for the JACK scan and the typefaces"),
    ("processor-begin", "window frame"),
    ("processor", "processor construction"),
    ("editor-begin", "audio devices, stored state"),
    ("editor", "editor construction (and what it waits for)"),
    ("window", "window placement"),
    ("visible", "showing the window"),
    ("painted", "to the end of the first whole paint"),
]


class ScreenWatch:
    """Notes when a patch at the centre of the screen first holds many colours (the editor's
    grain), reading the screen through Xlib."""

    def __init__(self, display_name):
        self.seen_at = None
        self.failure = None
        self._stop = threading.Event()
        self._x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        self._x.XOpenDisplay.restype = ctypes.c_void_p
        self._x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self._x.XDefaultRootWindow.restype = ctypes.c_ulong
        self._x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self._x.XGetImage.restype = ctypes.c_void_p
        self._x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                      ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self._x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self._x.XDestroyImage.argtypes = [ctypes.c_void_p]
        self._display = self._x.XOpenDisplay(display_name.encode())
        if not self._display:
            raise RuntimeError("cannot open display " + display_name)
        self._root = self._x.XDefaultRootWindow(self._display)
        self._thread = threading.Thread(target=self._run, daemon=True)

    # The fields of XImage up to its data pointer and its line length.
    class _XImage(ctypes.Structure):
        _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                    ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_uint8)),
                    ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                    ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                    ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                    ("bits_per_pixel", ctypes.c_int)]

    def _colours(self, size=48):
        x = SCREEN_WIDTH // 2 - size // 2
        y = SCREEN_HEIGHT // 2 - size // 2
        image = self._x.XGetImage(self._display, self._root, x, y, size, size, 0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            return 0
        info = ctypes.cast(image, ctypes.POINTER(self._XImage)).contents
        data = ctypes.string_at(info.data, info.bytes_per_line * info.height)
        step = info.bits_per_pixel // 8
        if step == 4 and info.bytes_per_line == 4 * info.width:
            # Counted in C: a count per pixel in Python took about 1 ms a look, half a core at this
            # rate, taken from the two cores the application is timed on.
            colours = len(set(memoryview(data).cast("I")))
        else:
            colours = len({data[r * info.bytes_per_line + c * step:r * info.bytes_per_line + (c + 1) * step]
                           for r in range(info.height) for c in range(info.width)})
        self._x.XDestroyImage(ctypes.c_void_p(image))
        return colours

    def _run(self):
        try:
            while not self._stop.is_set():
                if self._colours() > 12:
                    self.seen_at = time.monotonic()
                    return
                time.sleep(0.001)
        except Exception as error:  # reported with the figures
            self.failure = str(error)

    def start(self):
        self._thread.start()

    def stop(self):
        self._stop.set()
        self._thread.join(5)
        self._x.XCloseDisplay(self._display)


def start_x_server():
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                               f"{SCREEN_WIDTH}x{SCREEN_HEIGHT}x24", "-nolisten", "tcp"],
                              pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as reader:
        number = reader.readline().strip()
    if not number.isdigit():
        server.kill()
        sys.exit("Xvfb reported no display number")
    return server, ":" + number


def environment(home, display):
    env = dict(os.environ, HOME=home, DISPLAY=display, VESK_STARTUP_TRACE="1",
               XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_DATA_HOME=os.path.join(home, ".local", "share"),
               XDG_CACHE_HOME=os.path.join(home, ".cache"),
               XDG_STATE_HOME=os.path.join(home, ".local", "state"))
    return env


def launch(app, home, display, timeout=60.0):
    """One launch: the steps in seconds after exec, the screen's first sight of the editor, and
    the exit status after SIGTERM."""
    os.makedirs(home, exist_ok=True)
    watch = ScreenWatch(display)
    watch.start()
    steps = {}
    painted = threading.Event()
    settled = threading.Event()  # painted, and the factory pack is in place

    def read(stream):
        for line in stream:
            fields = line.split()
            if len(fields) >= 3 and fields[0] == "vesk-startup" and fields[1] not in steps:
                # seconds after exec, and where the line has them the thread's CPU seconds and faults
                cpu = float(fields[3]) if len(fields) >= 5 else None
                faults = int(fields[4]) if len(fields) >= 5 else None
                steps[fields[1]] = (float(fields[2]) - started, cpu, faults)
                if "painted" in steps:
                    painted.set()
                    if "pack-installed" in steps:
                        settled.set()
        painted.set()
        settled.set()

    started = time.monotonic()
    process = subprocess.Popen([app], env=environment(home, display), stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, text=True)
    reader = threading.Thread(target=read, args=(process.stderr,), daemon=True)
    reader.start()
    try:
        painted.wait(timeout)
        settled.wait(10.0)
        # Let the screen catch up before the window goes.
        deadline = time.monotonic() + 2.0
        while watch.seen_at is None and time.monotonic() < deadline:
            time.sleep(0.005)
    finally:
        watch.stop()
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
        reader.join(5)
    seen = watch.seen_at - started if watch.seen_at is not None else None
    return dict(steps), seen, process.returncode, watch.failure


def load():
    return "%.1f %.1f %.1f" % os.getloadavg()


def report(kind, runs, target):
    print(f"\n{kind} HOME, {len(runs)} runs (load at the end {load()})")
    print(f"  {'step':16s} {'median ms':>10s} {'step ms':>9s} {'CPU ms':>7s} {'faults':>7s}  what lies before it"
          " (CPU and faults: the thread that wrote the step, so far)")
    previous = 0.0
    for step, what in STEPS:
        values = [r[0][step][0] * 1000 for r in runs if step in r[0]]
        if not values:
            continue
        median = statistics.median(values)
        cpus = [r[0][step][1] * 1000 for r in runs if step in r[0] and r[0][step][1] is not None]
        faults = [r[0][step][2] for r in runs if step in r[0] and r[0][step][2] is not None]
        cpu = f"{statistics.median(cpus):7.1f}" if cpus else f"{'':7s}"
        fault = f"{statistics.median(faults):7.0f}" if faults else f"{'':7s}"
        print(f"  {step:16s} {median:10.1f} {median - previous:9.1f} {cpu} {fault}  {what}")
        previous = median
    for r in runs:
        for step in list(r[0]):
            r[0][step] = r[0][step][0]
    packs = [r[0]["pack-installed"] for r in runs if "pack-installed" in r[0]]
    if packs:
        before = sum(1 for r in runs if r[0].get("pack-installed", 1e9) < r[0].get("painted", 0.0))
        print(f"  factory pack in place:        median {statistics.median(packs) * 1000:.1f} ms "
              f"(before the first paint in {before} of {len(runs)} runs)")
    painted = [r[0]["painted"] for r in runs if "painted" in r[0]]
    seen = [r[1] for r in runs if r[1] is not None]
    each = " ".join("%.3f" % p for p in painted)
    print(f"  first painted editor (trace): median {statistics.median(painted):.3f} s  [{each}]")
    if seen:
        print(f"  first seen on the screen (X): median {statistics.median(seen):.3f} s  "
              f"[{' '.join('%.3f' % s for s in seen)}]")
    median = statistics.median(painted)
    verdict = "met" if median <= target else "NOT met"
    print(f"  target: first painted editor <= {target:.2f} s on a quiet machine (load under 3): "
          f"{median:.3f} s, {verdict} at load {load()}")
    return median


def callgrind_launch(app, home, display, timeout=600.0):
    """One launch under callgrind, its counts dumped at the first paint: the instructions of all
    threads and of the message thread (the first), or None when it could not be measured."""
    if shutil.which("valgrind") is None or shutil.which("callgrind_control") is None:
        return None
    os.makedirs(home, exist_ok=True)
    out = os.path.join(home, "callgrind.out")
    painted = threading.Event()

    def read(stream):
        for line in stream:
            if line.startswith("vesk-startup painted"):
                painted.set()
        painted.set()

    process = subprocess.Popen(["valgrind", "--tool=callgrind", "--separate-threads=yes", "--dump-instr=no",
                                f"--callgrind-out-file={out}", app],
                               env=environment(home, display), stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, text=True)
    reader = threading.Thread(target=read, args=(process.stderr,), daemon=True)
    reader.start()
    totals = None
    try:
        if painted.wait(timeout) and process.poll() is None:
            subprocess.run(["callgrind_control", "--dump=painted", str(process.pid)],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
            deadline = time.monotonic() + 60
            while time.monotonic() < deadline:
                dumps = sorted(f for f in os.listdir(home) if f.startswith("callgrind.out.1"))
                if dumps:
                    time.sleep(1.0)  # every thread's file written
                    break
                time.sleep(0.2)
            counts = []
            for name in sorted(f for f in os.listdir(home) if f.startswith("callgrind.out.1")):
                with open(os.path.join(home, name)) as dump:
                    for line in dump:
                        if line.startswith("totals:") or line.startswith("summary:"):
                            counts.append(int(line.split()[1]))
                            break
            if counts:
                totals = (sum(counts), counts[0])
    finally:
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=120)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
        reader.join(5)
    return totals


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--app", default=os.path.join(root, "build", "Vesk_artefacts", "Release", "Standalone", "Vesk"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--homes", default="fresh,existing")
    parser.add_argument("--target", type=float, default=TARGET_SECONDS)
    parser.add_argument("--callgrind", action="store_true",
                        help="also count the instructions to the first paint under callgrind (one launch)")
    args = parser.parse_args()

    if not os.access(args.app, os.X_OK):
        sys.exit("no application at " + args.app)
    if shutil.which("Xvfb") is None:
        sys.exit("Xvfb is missing (scripts/install-deps.sh installs it)")

    print(f"standalone start-up: {args.app}")
    print(f"load average at the start {load()} on {os.cpu_count()} cores; target <= {args.target:.2f} s "
          f"from exec to the first painted editor, median of {args.runs} runs, on a quiet machine")
    server, display = start_x_server()
    work = tempfile.mkdtemp(prefix="vesk-startup-")
    failed = False
    try:
        for kind in [k.strip() for k in args.homes.split(",") if k.strip()]:
            runs = []
            existing = os.path.join(work, "existing")
            if kind == "existing":
                steps, _, status, _ = launch(args.app, existing, display)
                if "painted" not in steps or status != 0:
                    sys.exit(f"the first launch (making the existing HOME) failed: status {status}")
            for i in range(args.runs):
                home = existing if kind == "existing" else os.path.join(work, f"fresh{i}")
                steps, seen, status, failure = launch(args.app, home, display)
                if "painted" not in steps:
                    sys.exit(f"run {i + 1} ({kind}): no first paint reported (status {status})")
                if status != 0:
                    print(f"run {i + 1} ({kind}): the application quit with status {status}")
                    failed = True
                if failure:
                    print(f"run {i + 1} ({kind}): screen watch failed: {failure}")
                runs.append((steps, seen))
            report(kind, runs, args.target)
        if args.callgrind:
            totals = callgrind_launch(args.app, os.path.join(work, "callgrind"), display)
            if totals is None:
                print("\ninstructions to the first paint: not measured (valgrind missing or no first paint)")
            else:
                print(f"\ninstructions to the first paint (callgrind, fresh HOME): {totals[0] / 1e6:.1f} M in all "
                      f"threads, {totals[1] / 1e6:.1f} M in the message thread")
    finally:
        server.terminate()
        server.wait()
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
