#!/usr/bin/env python3
"""Vesk's state inside an Ardour 7 session file (one Vesk instance).

  check <session> <program> <id>=<plain value> ...   the state holds that program and those values
  draw-lane <session>                                draws the Feedback lane into the saved state
  compare <saved> <reopened>                         every parameter and every lane is as saved
  same-as <session> <track> <reference track>        the Vesk on one track holds what the other holds
  check-track <session> <track> <program> <id>=<plain value> ...   as check, for the Vesk on a track
  same-ports-as <session> <track> <reference track>  Ardour holds the same value of each parameter
                                                     of the Vesk on one track as of the other
"""

import base64
import re
import struct
import sys
import xml.etree.ElementTree as ET

CHUNK = re.compile(r"(<chunk>)([^<]*)(</chunk>)")


def processor_section(text, track=None):
    """The first VST3 processor of the session, or of the route with that name."""
    origin = 0
    if track is not None:
        origin = text.find('<Route ')
        while origin >= 0 and re.match(r'<Route [^>]*name="%s"' % re.escape(track), text[origin:]) is None:
            origin = text.find('<Route ', origin + 1)
        if origin < 0:
            sys.exit("no track %s in the session" % track)
    start = text.find('type="vst3"', origin)
    end = text.find("</Processor>", start)
    if start < 0 or end < 0:
        sys.exit("no VST3 processor in the session")
    return start, end


def session_chunk(text, track=None):
    start, end = processor_section(text, track)
    match = CHUNK.search(text, start, end)
    if match is None:
        sys.exit("no chunk in the session")
    return match, base64.b64decode(match.group(2))


def split_container(data):
    """The VST3 preset container Ardour writes: header, chunks, then the chunk list."""
    if data[:4] != b"VST3":
        sys.exit("not a VST3 state container")
    list_offset = struct.unpack_from("<q", data, 40)[0]
    if data[list_offset:list_offset + 4] != b"List":
        sys.exit("no chunk list")
    count = struct.unpack_from("<i", data, list_offset + 4)[0]
    chunks = []
    for k in range(count):
        entry = list_offset + 8 + 20 * k
        offset, size = struct.unpack_from("<qq", data, entry + 4)
        chunks.append((data[entry:entry + 4], data[offset:offset + size]))
    return data[:40], chunks


def join_container(header, chunks):
    body = bytearray(header + b"\0" * 8)
    entries = []
    for chunk_id, content in chunks:
        entries.append((chunk_id, len(body), len(content)))
        body += content
    list_offset = len(body)
    body[40:48] = struct.pack("<q", list_offset)
    body += b"List" + struct.pack("<i", len(entries))
    for chunk_id, offset, size in entries:
        body += chunk_id + struct.pack("<qq", offset, size)
    return bytes(body)


def split_component(content):
    """The plug-in's block (magic, text length, XML text, zero byte) and what the framework appends."""
    if content[:4] != b"VC2!":
        sys.exit("not a Vesk state")
    length = struct.unpack_from("<I", content, 4)[0]
    return content[8:8 + length].decode("utf-8"), content[8 + length + 1:]


def plugin_state(path, track=None):
    text = open(path, encoding="utf-8").read()
    _, data = session_chunk(text, track)
    _, chunks = split_container(data)
    component = dict(chunks)[b"Comp"]
    xml, _ = split_component(component)
    start, end = processor_section(text, track)
    ports = dict(re.findall(r'<Port id="(\d+)" value="([^"]*)"', text[start:end]))
    return ET.fromstring(xml), ports


def as_float32(text):
    return struct.unpack("<f", struct.pack("<f", float(text)))[0]


def numbers(text):
    """The values of a comma-separated number list (lane tables), or None for other text."""
    parts = [p for p in text.split(",") if p.strip()]
    try:
        return [as_float32(p) for p in parts] if parts else None
    except ValueError:
        return None


def params_of(root):
    return {p.get("id"): p.get("value") for p in root.findall("PARAM")}


def check(path, program, expectations, track=None):
    root, _ = plugin_state(path, track)
    failures = []
    if root.get("program") != program:
        failures.append("program %s, not %s" % (root.get("program"), program))
    params = params_of(root)
    for item in expectations:
        key, value = item.split("=")
        if abs(float(params.get(key, "nan")) - float(value)) > 1e-3 * max(1.0, abs(float(value))):
            failures.append("%s = %s, not %s" % (key, params.get(key), value))
    return failures


def draw_lane(path):
    text = open(path, encoding="utf-8").read()
    match, data = session_chunk(text)
    header, chunks = split_container(data)
    new_chunks = []
    for chunk_id, content in chunks:
        if chunk_id == b"Comp":
            xml, suffix = split_component(content)
            root = ET.fromstring(xml)
            curve = root.find("CURVE")
            curve.set("fb", "".join("%.4f," % (0.2 + 0.6 * abs(((i * 37) % 128) / 127.0 - 0.5)) for i in range(128)))
            curve.set("fbcustom", "1")
            text_bytes = ('<?xml version="1.0" encoding="UTF-8"?>' + ET.tostring(root, encoding="unicode")).encode("utf-8")
            content = b"VC2!" + struct.pack("<I", len(text_bytes)) + text_bytes + b"\0" + suffix
        new_chunks.append((chunk_id, content))
    encoded = base64.b64encode(join_container(header, new_chunks)).decode("ascii")
    text = text[:match.start(2)] + encoded + text[match.end(2):]
    open(path, "w", encoding="utf-8").write(text)
    return []


def compare_states(saved, reopened):
    """Program, every parameter and every lane of two states."""
    failures = []

    for key in ("program", "presetKind", "presetUser"):
        if saved.get(key) != reopened.get(key):
            failures.append("%s: saved %s, reopened %s" % (key, saved.get(key), reopened.get(key)))

    saved_params, reopened_params = params_of(saved), params_of(reopened)
    for key, value in saved_params.items():
        if key not in reopened_params or as_float32(value) != as_float32(reopened_params[key]):
            failures.append("parameter %s: saved %s, reopened %s" % (key, value, reopened_params.get(key)))

    saved_curve, reopened_curve = saved.find("CURVE"), reopened.find("CURVE")
    if saved_curve is None or reopened_curve is None:
        failures.append("no CURVE child")
    else:
        for key in sorted(set(saved_curve.attrib) | set(reopened_curve.attrib)):
            a, b = saved_curve.get(key), reopened_curve.get(key)
            if a == b:
                continue
            if a is None or b is None or numbers(a) is None or numbers(a) != numbers(b):
                failures.append("lane field %s differs" % key)

    return failures


def compare(saved_path, reopened_path):
    saved, saved_ports = plugin_state(saved_path)
    reopened, reopened_ports = plugin_state(reopened_path)
    failures = compare_states(saved, reopened)

    # What Ardour shows: its copy of every parameter. Ardour saves the value it sent, the plug-in
    # keeps it on the parameter's step (Feedback 0.25 is held as 0.24947) and reports that after a load.
    for key, value in saved_ports.items():
        if key not in reopened_ports or abs(float(value) - float(reopened_ports[key])) > 1e-3:
            failures.append("Ardour's value of %s: saved %s, reopened %s" % (key, value, reopened_ports.get(key)))

    return failures


def same_ports(path, track, reference):
    """Ardour's own copy of every parameter (what its controls and lanes show) on two tracks."""
    _, ports = plugin_state(path, track)
    _, reference_ports = plugin_state(path, reference)
    failures = []
    for key, value in sorted(reference_ports.items(), key=lambda item: int(item[0])):
        other = ports.get(key)
        if other is None or abs(float(other) - float(value)) > 1e-3 * max(1.0, abs(float(value))):
            failures.append("Ardour's value of parameter %s: %s on %s, %s on %s" % (key, other, track, value, reference))
    return failures


def main(argv):
    if len(argv) < 3:
        sys.exit(__doc__)
    command = argv[1]
    if command == "check" and len(argv) >= 4:
        failures = check(argv[2], argv[3], argv[4:])
    elif command == "draw-lane":
        failures = draw_lane(argv[2])
    elif command == "compare" and len(argv) == 4:
        failures = compare(argv[2], argv[3])
    elif command == "same-as" and len(argv) == 5:
        failures = compare_states(plugin_state(argv[2], argv[4])[0], plugin_state(argv[2], argv[3])[0])
    elif command == "same-ports-as" and len(argv) == 5:
        failures = same_ports(argv[2], argv[3], argv[4])
    elif command == "check-track" and len(argv) >= 5:
        failures = check(argv[2], argv[4], argv[5:], argv[3])
    else:
        sys.exit(__doc__)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
