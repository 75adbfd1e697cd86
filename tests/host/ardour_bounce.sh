#!/usr/bin/env bash
# Bounces of an Ardour 7 session null: a take recorded through Vesk (a tweaked factory program) is
# exported twice, the session is saved, reopened and exported twice again, and the four exports are
# the same to the bit. Ardour runs headless (ardour7-lua, the dummy audio backend, whose input plays
# a sine sweep) with the built Vesk.vst3. Skips (exit code 77) where Ardour 7 is not installed.
#
#   ardour_bounce.sh <folder of the built Vesk.so>
set -euo pipefail

binary_dir="$1"
source "$(cd "$(dirname "$0")" && pwd)/ardour_common.sh"
mkdir -p "$HOME/.config/ardour7/export"

# The export: Ardour's own "BWAV 32float Export" format (32-bit float, no dither, no normalising, no
# analysis), of the session range.
format_id=20b4ab09-6452-4cb3-bd66-b921cdbd2942
format_file="${VESK_ARDOUR_DATA:-/usr/share/ardour7}/export/BWAV 32float Export.format"
if ! grep -q "id=\"$format_id\".*analyse=\"false\"" "$format_file"; then
    echo "Ardour's format '$format_file' is missing or changed"
    exit 1
fi

cat > "$HOME/.config/ardour7/export/VeskNull.preset" << EOF
<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="66666666-7777-8888-9999-000000000000" name="VeskNull">
  <ExportFormat id="$format_id"/>
  <ExportFilename>
    <Folder relative="1" path="export"/>
    <Field name="label" enabled="0"/>
    <Field name="session" enabled="0"/>
    <Field name="snapshot" enabled="0"/>
    <Field name="timespan" enabled="1"/>
    <Field name="revision" enabled="0"/>
    <Field name="time" enabled="0" value="T_None"/>
    <Field name="date" enabled="0" value="D_None"/>
  </ExportFilename>
</ExportPreset>
EOF

session_dir="$work/session"

# Ardour 7.3 itself corrupts its heap around exports now and then (as often without any plug-in in
# the session): a step whose Ardour dies by a signal is made again, up to five times.
prelude="$prelude"'
function export_as (name)
    local ex = Session:simple_export ()
    ex:set_name (name)
    assert (ex:set_preset ("66666666-7777-8888-9999-000000000000"), "no export preset")
    assert (ex:run_export (), "export " .. name .. " failed")
end
'

# 1. A new session: Vesk on a track ("Wide Wash", Mix and Feedback tweaked), 4 s of the sweep recorded
# through it, the input then disconnected, two exports, saved.
run_ardour create 5 'rm -rf "$session_dir"' << EOF
$prelude
backend ("Sine Sweep Swell")
assert (create_session ("$session_dir", "bounce", 48000), "no session")
local track, proc, plugin = track_with_vesk ("Wide Wash", 0.4)
assert (ARDOUR.LuaAPI.set_processor_param (proc, index_of (plugin, "Mix"), 0.7))
assert (ARDOUR.LuaAPI.set_processor_param (proc, index_of (plugin, "Feedback"), 0.6))
track:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
Session:maybe_enable_record (false)
Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep (4000000)
Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep (1000000)
Session:disable_record (false, false)
track:rec_enable_control ():set_value (0, PBD.GroupControlDisposition.NoGroup)
track:input ():disconnect_all (nil)
ARDOUR.LuaAPI.usleep (2000000)
assert (track:playlist ():region_list ():size () > 0, "nothing was recorded")
export_as ("made1")
export_as ("made2")
Session:save_state ("", false, false, false, false, false)
close_session ()
print ("done")
EOF

# 2. Reopened: two exports again.
run_ardour reopen 5 'rm -f "$session_dir"/export/reopened*' << EOF
$prelude
backend ("Silence")
assert (load_session ("$session_dir", "bounce"), "the session does not load")
ARDOUR.LuaAPI.usleep (2000000)
export_as ("reopened1")
export_as ("reopened2")
close_session ()
print ("done")
EOF

# The sample data of the four files, byte for byte, and not silent.
python3 - "$session_dir/export" << 'EOF'
import struct, sys

def samples(path):
    data = open(path, "rb").read()
    pos = 12
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        if tag == b"data":
            return data[pos + 8:pos + 8 + size]
        pos += 8 + size + (size & 1)
    sys.exit(f"{path}: no sample data")

folder = sys.argv[1]
names = ["made1", "made2", "reopened1", "reopened2"]
exports = {n: samples(f"{folder}/{n}.wav") for n in names}
first = exports["made1"]
values = struct.unpack(f"<{len(first) // 4}f", first)
peak = max(abs(v) for v in values)
print(f"{len(values)} interleaved values, peak {peak:.4f}")
if peak < 0.05:
    sys.exit("the export is (nearly) silent")
failed = False
for n in names[1:]:
    other = exports[n]
    if other != first:
        at = next((i for i in range(0, min(len(first), len(other)), 4) if first[i:i + 4] != other[i:i + 4]), min(len(first), len(other)))
        print(f"{n} differs from made1 from interleaved value {at // 4} on (of {len(first) // 4} and {len(other) // 4})")
        failed = True
if failed:
    sys.exit(1)
print("the four exports are the same to the bit")
EOF
