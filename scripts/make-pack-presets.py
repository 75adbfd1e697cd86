#!/usr/bin/env python3
"""Writes the factory preset pack: 13 version-2 preset files below
resources/packs/VESK SPEED/. The files are committed; run this again only to change them.

Each preset holds every parameter (in host order) and a CURVE element with the Delay
lane and the lanes its covers name drawn as 128-point tables (brush mode, no nodes,
no storyboard).

When a file comes out different from what the current pack version shipped, the pack version
(presetPackVersion) is raised and the new version's name and hash lines are added to
src/model/ShippedPackFiles.cpp, after the older versions' lines: users of an older pack then get
the new files, and a file of theirs that still holds an older version's bytes is updated.

--root DIR works on another copy of the tree (the script's own tree by default)."""

import argparse
import hashlib
import math
import os
import re
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")


def read_parameter_table(path):
    """Every parameter in host order with its default plain value: the rows
    'VESK_PARAMETER (constant, "id", default, "Name", kind)' of the table the plug-in is
    built from (the name and the kind are the host's view; not read here)."""
    row = re.compile(r'^VESK_PARAMETER \((\w+), "([^"]+)", ([-+0-9.eE]+), "[^"]+", .+\)$')
    params = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("//"):
                continue
            m = row.match(line)
            assert m, "not a table row: " + line
            params.append((m.group(2), float(m.group(3))))
    return params


PARAMS = []

SPEED_IDS = "speedRange speedRangeSync speedRangeDiv speedMode speedGears speedPhysics"

# Lanes besides Delay, in the order the CURVE element stores them, with their flat values.
OTHER_LANES = [("fb", 1.0), ("lvl", 1.0), ("pan", 0.5), ("shim", 1.0), ("mod", 1.0),
               ("lr", 0.5), ("width", 0.5), ("speed", 0.75)]

N = 128


def xs():
    return [i / (N - 1) for i in range(N)]


def clamp01(v):
    return min(1.0, max(0.0, v))


def smoothstep(a, b, x):
    t = clamp01((x - a) / (b - a))
    return t * t * (3.0 - 2.0 * t)


def steps(values):
    """A staircase over the axis, one equal-width step per value."""
    return [values[min(int(x * len(values)), len(values) - 1)] for x in xs()]


def speed_value(rate):
    """Lane value for a playback rate (-2..2): 0.5 holds, 0.75 plays at its own pace."""
    return clamp01(rate / 4.0 + 0.5)


def lcg_values(seed, count, lo, hi):
    state = seed & 0xFFFFFFFF
    out = []
    for _ in range(count):
        state = (state * 1664525 + 1013904223) & 0xFFFFFFFF
        out.append(lo + (hi - lo) * (state / 4294967296.0))
    return out


def smooth(values, passes=2):
    v = list(values)
    for _ in range(passes):
        v = [(v[max(i - 1, 0)] + 2 * v[i] + v[min(i + 1, N - 1)]) / 4.0 for i in range(N)]
    return v


def preset(name, covers, speed, mix, time, feedback, delay, lanes, extra=None):
    """speed: (range, sync, division, mode, gears, physics)."""
    values = dict(PARAMS)
    for key, v in zip(("speedRange", "speedRangeSync", "speedRangeDiv", "speedMode",
                       "speedGears", "speedPhysics"), speed):
        values[key] = float(v)
    values["mix"] = mix
    values["time"] = float(time)
    values["feedback"] = feedback
    for key, v in (extra or {}).items():
        assert key in values, key
        values[key] = float(v)
    return dict(name=name, covers=covers, values=values, delay=delay, lanes=lanes)


def build_presets():
    x = xs()
    p = []

    p.append(preset(
        "Bass Anchor Scrub", "delay,delay,lr,speed", (250, 1, 2, 0, 0, 0.45), 0.4, 420, 0.45,
        delay=[0.06 + 0.8 * smoothstep(0.2, 0.95, t) for t in x],
        lanes={
            "lr": [0.5 + 0.3 * smoothstep(0.3, 0.6, t) * math.sin(2 * math.pi * 3 * t) for t in x],
            "speed": [0.75 + 0.2 * smoothstep(0.3, 0.55, t) * math.sin(2 * math.pi * 2.5 * t) for t in x],
        },
        extra={"monofreq": 2, "locut": 30}))

    p.append(preset(
        "Doppler Pass", "delay,delay,pan,speed", (1000, 1, 6, 0, 0, 1), 0.5, 700, 0.5,
        delay=[0.35 + 0.4 * t for t in x],
        lanes={
            "pan": [0.15 + 0.7 * t for t in x],
            "speed": [speed_value(0.5 + 1.0 * t) for t in x],
        },
        extra={"spread": 0.2}))

    p.append(preset(
        "Frozen Panorama", "delay,delay,pan,speed,width", (2000, 1, 8, 0, 0, 0.3), 0.6, 1500, 0.6,
        delay=[0.6 + 0.3 * math.sin(2 * math.pi * 1.5 * t) for t in x],
        lanes={
            "pan": [0.5 + 0.4 * math.sin(2 * math.pi * 4 * t) for t in x],
            "speed": [speed_value(0.2) for t in x],
            "width": [0.5 + 0.45 * smoothstep(0.15, 0.8, t) for t in x],
        },
        extra={"width": 2.0, "spread": 0.4, "diffuse": 0.25, "stereomode": 1}))

    p.append(preset(
        "Gear Ratchet", "delay,delay,mod,speed", (250, 1, 2, 0, 3, 0.35), 0.5, 350, 0.45,
        delay=steps([0.2, 0.34, 0.48, 0.62, 0.76, 0.9]),
        lanes={
            "mod": steps([1.0, 0.4, 0.9, 0.3, 1.0, 0.5]),
            "speed": steps([speed_value(r) for r in (-1.0, 0.5, 0.75, 1.5, 2.0, 0.5)]),
        },
        extra={"drive": 0.1}))

    dust_delay = smooth(steps(lcg_values(0x5EED01, 16, 0.1, 1.0)), 1)
    dust_speed = steps([speed_value(r) for r in (2.0, -1.0, 0.5, 1.5, -1.0, 0.75, 2.0, 0.5,
                                                 -1.0, 1.5, 0.75, 2.0, -1.0, 0.5, 1.5, 2.0)])
    p.append(preset(
        "Granular Dust", "delay,delay,fb,speed", (125, 1, 0, 0, 3, 0.8), 0.45, 120, 0.65,
        delay=dust_delay,
        lanes={
            "fb": [0.55 + 0.45 * t for t in x],
            "speed": dust_speed,
        },
        extra={"diffuse": 0.35, "drive": 0.08, "locut": 120}))

    p.append(preset(
        "Half Speed Bloom", "delay,delay,shim,speed", (1000, 1, 6, 0, 0, 1), 0.55, 900, 0.55,
        delay=[0.4 + 0.5 * t ** 0.7 for t in x],
        lanes={
            "shim": [0.15 + 0.85 * smoothstep(0.3, 0.9, t) for t in x],
            "speed": [speed_value(0.5) for t in x],
        },
        extra={"shimmer": 0.3, "shimSemis": 12, "diffuse": 0.2}))

    p.append(preset(
        "Octave Ladder", "delay,delay,lvl,speed", (500, 1, 4, 0, 1, 0.6), 0.5, 500, 0.5,
        delay=steps([0.2, 0.35, 0.5, 0.65, 0.8]),
        lanes={
            "lvl": steps([1.0, 0.7, 1.0, 0.7, 1.0]),
            "speed": steps([speed_value(r) for r in (0.5, 1.0, 2.0, 0.5, 2.0)]),
        }))

    p.append(preset(
        "Reverse Riser", "delay,delay,speed", (2000, 1, 8, 0, 0, 1), 0.7, 2000, 0.7,
        delay=[0.9 - 0.6 * t for t in x],
        lanes={"speed": [speed_value(-1.0 - 0.5 * t) for t in x]},
        extra={"diffuse": 0.15}))

    p.append(preset(
        "Reverse Sky", "delay,delay,fb,speed", (1000, 1, 6, 0, 0, 1), 0.45, 600, 0.35,
        delay=[0.3 + 0.6 * smoothstep(0.4, 1.0, t) for t in x],
        lanes={
            "fb": [0.6 + 0.4 * t for t in x],
            "speed": [speed_value(1.0 - 2.0 * smoothstep(0.4, 0.6, t)) for t in x],
        },
        extra={"locut": 200, "spread": 0.3}))

    p.append(preset(
        "Scrub Choir", "delay,delay,lr,speed", (2000, 0, 6, 0, 2, 0.2), 0.6, 1200, 0.6,
        delay=[0.5 + 0.25 * math.sin(2 * math.pi * 2 * t) for t in x],
        lanes={
            "lr": [0.5 + 0.25 * math.sin(2 * math.pi * 5 * t) for t in x],
            "speed": [0.75 + 0.12 * math.sin(2 * math.pi * 6 * t) for t in x],
        },
        extra={"spread": 0.35, "diffuse": 0.2}))

    p.append(preset(
        "Spectral Elastic", "delay,delay,speed", (1000, 1, 6, 0, 2, 0.7), 0.55, 800, 0.55,
        delay=[0.3 + 0.5 * t for t in x],
        lanes={"speed": [speed_value(0.4 + 1.4 * (0.5 + 0.5 * math.sin(2 * math.pi * 1.5 * t))) for t in x]}))

    p.append(preset(
        "Tape Halt", "delay,delay,speed", (4000, 0, 6, 1, 0, 1), 0.6, 900, 0.5,
        delay=[0.5 + 0.1 * t for t in x],
        lanes={"speed": [speed_value(0.2 + 0.6 * t) for t in x]},
        extra={"drive": 0.15, "hicut": 9000}))

    p.append(preset(
        "Tape Wow", "delay,delay,speed", (500, 1, 4, 0, 0, 1), 0.35, 380, 0.4,
        delay=[0.45 + 0.1 * t for t in x],
        lanes={"speed": [0.75 + 0.04 * math.sin(2 * math.pi * 1.2 * t) for t in x]},
        extra={"drive": 0.1, "hicut": 12000}))

    return p


def number(v):
    v = float(v)
    if v == int(v):
        return "%d.0" % int(v)
    return repr(round(v, 6))


def table_text(values):
    assert len(values) == N
    return "".join("%.4f," % clamp01(v) for v in values)


def element(indent, tag, attributes, wrap=60):
    """One empty element, attributes wrapped the way the framework's XML writer does."""
    line = " " * indent + "<" + tag
    out = ""
    pad = " " * (indent + len(tag) + 2)
    first = True
    for key, value in attributes:
        text = '%s="%s"' % (key, value)
        if not first and len(line) > wrap:
            out += line + "\r\n"
            line = pad + text
        else:
            line += " " + text
        first = False
    return out + line + "/>\r\n"


def curve_attributes(p):
    delay = p["delay"]
    attrs = [("custom", "1"), ("a", table_text(delay)), ("b", table_text(delay)),
             ("ar", table_text(delay)), ("delaysplit", "0"), ("morpharmed", "0")]
    for lane, flat in OTHER_LANES:
        table = p["lanes"].get(lane)
        values = table if table is not None else [flat] * N
        attrs += [(lane, table_text(values)), (lane + "b", table_text(values)),
                  (lane + "morpharmed", "0"), (lane + "custom", "1" if table is not None else "0")]
    attrs.append(("speedloop", "1"))
    for lane in range(9):
        attrs += [("nq%d" % lane, ""), ("nodemode%d" % lane, "0")]
    return attrs


def document(p):
    out = '<?xml version="1.0" encoding="UTF-8"?>\r\n\r\n<VESKPRESET version="2">\r\n'
    out += element(2, "META", [("author", "Vesk"), ("covers", p["covers"]), ("authored", SPEED_IDS)])
    out += "  <PARAMS>\r\n"
    for key, _ in PARAMS:
        out += element(4, "PARAM", [("id", key), ("value", number(p["values"][key]))])
    out += element(4, "CURVE", curve_attributes(p))
    out += "  </PARAMS>\r\n</VESKPRESET>\r\n"
    return out


VERSION_LINE = re.compile(r"^constexpr int presetPackVersion = (\d+);$", re.M)
SHIPPED_LINE = re.compile(r'^\s*\{ (\d+), "([^"]+)", "([0-9a-f]{64})" \},$', re.M)


def pack_files(packs):
    """Every .xml below packs, by its name in the archive, with the SHA-256 of its bytes."""
    files = {}
    for folder, _, names in os.walk(packs):
        for name in names:
            if name.endswith(".xml"):
                path = os.path.join(folder, name)
                with open(path, "rb") as f:
                    files[os.path.relpath(path, packs).replace(os.sep, "/")] = hashlib.sha256(f.read()).hexdigest()
    return files


def record_pack_version(root):
    """Raises the pack version and lists the new version's files when the pack is not the one the
    current version shipped; returns the version now current."""
    header = os.path.join(root, "src", "model", "PresetPackInstaller.h")
    listing = os.path.join(root, "src", "model", "ShippedPackFiles.cpp")
    with open(header, encoding="utf-8") as f:
        header_text = f.read()
    with open(listing, encoding="utf-8") as f:
        listing_text = f.read()

    version_match = VERSION_LINE.search(header_text)
    assert version_match, "no presetPackVersion in " + header
    version = int(version_match.group(1))
    shipped = {(name, digest) for v, name, digest in SHIPPED_LINE.findall(listing_text) if int(v) == version}
    files = pack_files(os.path.join(root, "resources", "packs"))

    if shipped == set(files.items()):
        return version

    version += 1
    lines = "".join('        { %d, "%s", "%s" },\n' % (version, name, files[name]) for name in sorted(files))
    last = list(SHIPPED_LINE.finditer(listing_text))
    assert last, "no shipped lines in " + listing
    end = last[-1].end() + 1
    listing_text = listing_text[:end] + lines + listing_text[end:]
    header_text = VERSION_LINE.sub("constexpr int presetPackVersion = %d;" % version, header_text, count=1)

    with open(listing, "w", encoding="utf-8", newline="") as f:
        f.write(listing_text)
    with open(header, "w", encoding="utf-8", newline="") as f:
        f.write(header_text)
    return version


def main():
    parser = argparse.ArgumentParser(description="Writes the factory preset pack and records its version.")
    parser.add_argument("--root", default=ROOT, help="the tree to work on")
    root = parser.parse_args().root

    PARAMS.extend(read_parameter_table(os.path.join(root, "src", "model", "ParameterIds.def")))
    assert len({pid for pid, _ in PARAMS}) == len(PARAMS), "an ID is in the table twice"

    folder = os.path.join(root, "resources", "packs", "VESK SPEED")
    os.makedirs(folder, exist_ok=True)
    presets = build_presets()
    assert len(presets) == 13
    for p in presets:
        for lane in p["lanes"]:
            assert lane in dict(OTHER_LANES), lane
        with open(os.path.join(folder, p["name"] + ".xml"), "w", encoding="utf-8", newline="") as f:
            f.write(document(p))

    print("factory pack version %d" % record_pack_version(root))
    return 0


if __name__ == "__main__":
    sys.exit(main())
