# Shared by the tests that run Ardour 7 headless with the built Vesk.vst3 (sourced, not run).
#
# The caller sets binary_dir (the folder of the built Vesk.so). Skips (exit code 77) where Ardour 7
# is not installed. Sets work (a temporary folder, removed on exit), a HOME of its own below it in
# which Ardour has indexed the bundle, and prelude (Lua the scripts start with). run_ardour runs
# one Lua script.

lib="${VESK_ARDOUR_LIB:-/usr/lib/ardour7}"

if ! command -v ardour7-lua > /dev/null || [ ! -x "$lib/ardour-vst3-scanner" ]; then
    echo "Ardour 7 (ardour7-lua, $lib/ardour-vst3-scanner) is not installed: skipped"
    exit 77
fi

bundle="$(cd "$binary_dir/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Everything Ardour and Vesk write goes below a home of its own.
export HOME="$work/home"
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME
mkdir -p "$HOME/.vst3"
ln -s "$bundle" "$HOME/.vst3/Vesk.vst3"
LD_LIBRARY_PATH="$lib" timeout -k 5 60 "$lib/ardour-vst3-scanner" -q -f "$HOME/.vst3/Vesk.vst3"

prelude='
io.stdout:setvbuf ("no")

function backend (device)
    local be = AudioEngine:set_backend ("None (Dummy)", "", "")
    assert (be, "no dummy backend")
    if device then assert (be:set_device_name (device) == 0, "no device " .. device) end
end

function vesk_in (session)
    for r in session:get_routes ():iter () do
        local p = r:nth_plugin (0)
        if not p:isnil () then return p, p:to_insert ():plugin (0) end
    end
    error ("no plug-in in the session")
end

function index_of (plugin, label)
    for i = 0, plugin:parameter_count () - 1 do
        local _, t = plugin:get_parameter_descriptor (i, ARDOUR.ParameterDescriptor ())
        if t[2].label == label then return i end
    end
    error ("no parameter " .. label)
end

-- A stereo track with Vesk, the program chosen from Ardour'"'"'s preset list; the program lands once the
-- plug-in runs: waits (at most 20 s) for Mix to read the program'"'"'s value. Returns track, proc, plugin.
function track_with_vesk (program, mix_of_program)
    local track = Session:new_audio_track (2, 2, nil, 1, "Vesk", -1, ARDOUR.TrackMode.Normal, true):front ()
    local proc = ARDOUR.LuaAPI.new_plugin (Session, "Vesk", ARDOUR.PluginType.VST3, "")
    assert (not proc:isnil (), "Vesk was not found")
    track:add_processor_by_index (proc, 0, nil, true)
    local plugin = proc:to_insert ():plugin (0)
    ARDOUR.LuaAPI.usleep (300000)
    local preset = plugin:preset_by_label (program)
    assert (preset and plugin:load_preset (preset), "no preset " .. program)
    local mix = index_of (plugin, "Mix")
    for i = 1, 200 do
        if math.abs (ARDOUR.LuaAPI.get_processor_param (proc, mix) - mix_of_program) < 1e-6 then break end
        ARDOUR.LuaAPI.usleep (100000)
    end
    assert (math.abs (ARDOUR.LuaAPI.get_processor_param (proc, mix) - mix_of_program) < 1e-6, program .. " did not load")
    return track, proc, plugin
end
'

# run_ardour <name> [<attempts> [<shell command run before each attempt>]] < script
# Runs the Lua script read from stdin with a hard time limit; the script prints "done" at its end.
# With more than one attempt, a run in which Ardour dies by a signal is made again from its start;
# a failed check or a time-out never is.
run_ardour() {
    local name="$1" attempts="${2:-1}" before="${3:-}" script="$work/$1.lua" output="$work/$1.out"
    cat > "$script"

    for ((attempt = 1; attempt <= attempts; ++attempt)); do
        eval "$before"
        local status=0
        timeout -k 5 180 ardour7-lua "$script" > "$output" 2>&1 || status=$?

        if [ "$status" -eq 0 ] && grep -q '^done$' "$output"; then
            return 0
        fi

        if [ "$status" -le 128 ] || [ "$status" -eq 137 ]; then
            break
        fi

        echo "Ardour died by signal $((status - 128)) in step '$name' (attempt $attempt): $(grep -v 'Ignored format' "$output" | tail -1)"
    done

    echo "Ardour step '$name' failed or timed out:"
    grep -v "Ignored format" "$output" || true
    exit 1
}
