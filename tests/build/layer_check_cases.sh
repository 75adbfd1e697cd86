#!/usr/bin/env bash
# The layer check (cmake/CheckLayers.cmake) on a small tree of its own: every way round it is refused
# with the file and line, and the allowed forms pass.
# With the framework's modules folder and the modules the engine may not include (the list in
# CMakeLists.txt), that list is the one tried, and it must name every module with GUI classes: each
# that is, or needs, juce_gui_basics or juce_graphics, but for juce_audio_processors (the processor's
# base class; it brings juce_gui_basics along, which is allowed).
# Usage: layer_check_cases.sh <source folder> [<modules folder> "<module prefix> ..."]
set -u
root="${1:-}"
modules="${2:-}"
forbidden="${3:-juce_gui_}"
if [ -z "$root" ] || [ ! -f "$root/cmake/CheckLayers.cmake" ]; then
    echo "usage: layer_check_cases.sh <source folder> [<modules folder> \"<module prefix> ...\"]"
    exit 2
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# engine, model (on engine), processor (on model), panels (on processor, sealed from engine and
# processor but for its face); engine and model include no GUI module.
cat > "$work/table.cmake" <<'TABLE'
set (VESK_LAYERS engine model processor panels)
set (VESK_REACH_src_engine engine)
set (VESK_REACH_src_model model engine)
set (VESK_REACH_src_processor processor model engine)
set (VESK_REACH_src_panels panels processor model engine)
set (VESK_HIDES_src_panels engine processor)
set (VESK_FACE_src_panels processor/EditorServices.h)
set (VESK_NO_MODULES_src_engine @FORBIDDEN@)
set (VESK_NO_MODULES_src_model @FORBIDDEN@)
set (VESK_REACH_tests_engine engine)
set (VESK_CHECKED_FOLDERS src/engine src/model src/processor src/panels tests/engine)
TABLE
sed -i "s/@FORBIDDEN@/$forbidden/" "$work/table.cmake"

makeTree() {
    local tree="$1"
    rm -rf "$tree"
    mkdir -p "$tree/src/engine" "$tree/src/model" "$tree/src/processor" "$tree/src/panels" \
             "$tree/src/standalone" "$tree/tests/engine" "$tree/tests/support"
    echo '#pragma once' > "$tree/src/engine/KeyMaps.h"
    printf '#pragma once\n#define HIDDEN_INCLUDE "model/LaneModel.h"\n' > "$tree/src/engine/Macros.h"
    echo '#pragma once' > "$tree/src/standalone/WindowSizeHints.h"
    echo '#pragma once' > "$tree/tests/support/Helpers.h"
    printf '#pragma once\n#include "engine/KeyMaps.h"\n' > "$tree/src/model/LaneModel.h"
    echo '#pragma once' > "$tree/src/processor/EditorServices.h"
    printf '#pragma once\n#include "model/LaneModel.h"\n' > "$tree/src/processor/Engines.h"
    printf '#include "engine/KeyMaps.h"\n' > "$tree/src/engine/Drive.cpp"
    printf '#include "processor/EditorServices.h"\n' > "$tree/src/panels/KeyPanel.cpp"
    printf '#include "engine/KeyMaps.h"\n' > "$tree/tests/engine/EngineTests.cpp"
}

source "$(dirname "$0")/case_verdict.sh"

# <case> <file in the tree> <include line> <expect: pass | a text the refusal holds>
check() {
    local name="$1" file="$2" include="$3" expect="$4" tree="$work/tree" output status
    makeTree "$tree"
    printf '// %s\n\n%s\n' "$name" "$include" >> "$tree/$file"
    output=$(cmake "-DVESK_LAYER_TABLE=$work/table.cmake" "-DVESK_ROOT=$tree" "-DVESK_STAMP=$work/stamp" \
                   -P "$root/cmake/CheckLayers.cmake" 2>&1)
    status=$?
    verdict "$name" "$expect" "$status" "$output"
}

# The include is the fourth line of each file it is added to.
check "a layer includes itself and below" src/model/LaneModel.h '#include "engine/KeyMaps.h"' pass
check "a path through .. from src/" src/engine/Drive.cpp '#include "engine/../model/LaneModel.h"' \
      'src/engine/Drive.cpp:4: error: #include "engine/../model/LaneModel.h" goes up to the model layer'
check "a path climbing out of the folder" src/engine/Drive.cpp '#include "../model/LaneModel.h"' \
      'src/engine/Drive.cpp:4: error: #include "../model/LaneModel.h" goes up to the model layer'
check "a project path in angle brackets" src/engine/Drive.cpp '#include <model/LaneModel.h>' \
      'src/engine/Drive.cpp:4: error: #include "model/LaneModel.h" goes up to the model layer'
check "a folder in no layer" src/engine/Drive.cpp '#include "standalone/WindowSizeHints.h"' \
      'src/engine/Drive.cpp:4: error: #include "standalone/WindowSizeHints.h" reaches src/standalone, which is in no layer'
check "a GUI module in a layer kept from them" src/engine/Drive.cpp '#include <juce_gui_basics/juce_gui_basics.h>' \
      'src/engine/Drive.cpp:4: error: #include "juce_gui_basics/juce_gui_basics.h" is a juce_gui_basics header'
check "another module in that layer" src/engine/Drive.cpp '#include <juce_audio_processors/juce_audio_processors.h>' pass
check "a GUI module where it is allowed" src/panels/KeyPanel.cpp '#include <juce_gui_basics/juce_gui_basics.h>' pass
check "the face of a sealed layer" src/panels/KeyPanel.cpp '#include "processor/EditorServices.h"' pass
check "a hidden header of a sealed layer" src/panels/KeyPanel.cpp '#include "processor/Engines.h"' \
      'src/panels/KeyPanel.cpp:4: error: #include "processor/Engines.h": the processor layer is hidden'
check "a hidden layer through .. in a sealed layer" src/panels/KeyPanel.cpp '#include "model/../engine/KeyMaps.h"' \
      'src/panels/KeyPanel.cpp:4: error: #include "engine/KeyMaps.h": the engine layer is hidden'
check "a hidden layer reached through a header" src/panels/KeyPanel.cpp '#include "model/LaneModel.h"' \
      'src/panels/KeyPanel.cpp:4: error: #include "model/LaneModel.h" reaches "engine/KeyMaps.h"'
check "the tests' helpers from a test" tests/engine/EngineTests.cpp '#include "support/Helpers.h"' pass
check "a test above its program's layer" tests/engine/EngineTests.cpp '#include "model/LaneModel.h"' \
      'tests/engine/EngineTests.cpp:4: error: #include "model/LaneModel.h" goes up to the model layer'
check "a test through .." tests/engine/EngineTests.cpp '#include "engine/../model/LaneModel.h"' \
      'tests/engine/EngineTests.cpp:4: error: #include "engine/../model/LaneModel.h" goes up to the model layer'

# Includes the check cannot read are refused, wherever they would lead.
check "an include through a macro" src/engine/Drive.cpp $'#include "engine/Macros.h"\n#include HIDDEN_INCLUDE' \
      'src/engine/Drive.cpp:5: error: #include HIDDEN_INCLUDE is not a path in quotes or angle brackets'
check "a macro in a sealed layer" src/panels/KeyPanel.cpp $'#define H "engine/KeyMaps.h"\n#include H' \
      'src/panels/KeyPanel.cpp:5: error: #include H is not a path in quotes or angle brackets'
check "a macro that looks like a call" tests/engine/EngineTests.cpp '#include HEADER_OF(model, LaneModel)' \
      'tests/engine/EngineTests.cpp:4: error: #include HEADER_OF(model, LaneModel) is not a path'
check "an include continued in the next line" src/engine/Drive.cpp $'#include \\\n    "model/LaneModel.h"' \
      'src/engine/Drive.cpp:4: error: #include \ is not a path'
check "a directive name continued in the next line" src/engine/Drive.cpp $'#inc\\\nlude "model/LaneModel.h"' \
      'src/engine/Drive.cpp:4: error: #include inc\ is not a path'
check "an include with nothing to include" src/engine/Drive.cpp '#include' \
      'src/engine/Drive.cpp:4: error: #include  is not a path'
# Other spellings of an include are read as includes.
check "a comment between # and include" src/engine/Drive.cpp '#/* note */include "model/LaneModel.h"' \
      'src/engine/Drive.cpp:4: error: #include "model/LaneModel.h" goes up to the model layer'
check "a comment before the path" src/engine/Drive.cpp '#  include /* note */ <model/LaneModel.h> // more' \
      'src/engine/Drive.cpp:4: error: #include "model/LaneModel.h" goes up to the model layer'
check "the digraph for #" src/engine/Drive.cpp '%:include "model/LaneModel.h"' \
      'src/engine/Drive.cpp:4: error: #include "model/LaneModel.h" goes up to the model layer'
check "a form feed before #" src/engine/Drive.cpp $'\f#include "model/LaneModel.h"' \
      'src/engine/Drive.cpp:4: error: #include "model/LaneModel.h" goes up to the model layer'
check "include_next" src/engine/Drive.cpp '#include_next "model/LaneModel.h"' \
      'src/engine/Drive.cpp:4: error: #include "model/LaneModel.h" goes up to the model layer'
check "import" src/engine/Drive.cpp '#import "model/LaneModel.h"' \
      'src/engine/Drive.cpp:4: error: #include "model/LaneModel.h" goes up to the model layer'
check "a macro defined and used, not included" src/engine/Drive.cpp $'#define INCLUDED 1\n#if INCLUDED\n#endif' pass
check "a continued define" src/engine/Drive.cpp $'#define TWICE(x) \\\n    ((x) + (x))' pass

# Every module with GUI classes is refused below the user interface, however its header is named.
for module in juce_gui_basics juce_gui_extra juce_graphics juce_opengl juce_video juce_audio_utils \
              juce_audio_plugin_client juce_analytics juce_box2d juce_product_unlocking; do
    check "the $module module in a layer kept from it" src/model/LaneModel.h "#include <$module/$module.h>" \
          "src/model/LaneModel.h:5: error: #include \"$module/$module.h\" is a $module header"
done
check "a GUI module reached through .." src/engine/Drive.cpp '#include <juce_core/../juce_audio_utils/juce_audio_utils.h>' \
      'src/engine/Drive.cpp:4: error: #include "juce_core/../juce_audio_utils/juce_audio_utils.h" is a juce_audio_utils header'
check "a GUI module by its full path" src/engine/Drive.cpp '#include "/usr/share/juce/modules/juce_opengl/juce_opengl.h"' \
      'is a juce_opengl header'
for module in juce_core juce_events juce_data_structures juce_audio_basics juce_audio_devices juce_audio_formats \
              juce_dsp juce_audio_processors juce_cryptography juce_osc; do
    check "the $module module below the user interface" src/engine/Drive.cpp "#include <$module/$module.h>" pass
done

# The list given names every module with GUI classes.
if [ -n "$modules" ]; then
    # A module's dependencies, as its header declares them.
    dependencies() {
        sed -n 's/^ *dependencies: *//p' "$modules/$1/$1.h" | tr ', \r' '\n\n\n' | grep .
    }

    # Whether a module is, or needs, one with GUI classes.
    hasGuiClasses() {
        local module="$1" dependency
        case "$module" in juce_gui_basics|juce_graphics) return 0 ;; esac
        for dependency in $(dependencies "$module"); do
            hasGuiClasses "$dependency" && return 0
        done
        return 1
    }

    isForbidden() {
        local prefix
        for prefix in $forbidden; do
            case "$1" in "$prefix"*) return 0 ;; esac
        done
        return 1
    }

    checked=0
    for header in "$modules"/juce_*/juce_*.h; do
        module="$(basename "$(dirname "$header")")"
        [ "$header" = "$modules/$module/$module.h" ] || continue
        [ "$module" = juce_audio_processors ] && continue
        checked=$((checked + 1))
        if hasGuiClasses "$module" && ! isForbidden "$module"; then
            echo "FAIL: $module has GUI classes but is not on the list of modules the lower layers may not include ($forbidden)"
            failed=1
        fi
    done
    if [ "$checked" -lt 10 ]; then
        echo "FAIL: found only $checked modules in $modules"
        failed=1
    else
        echo "ok: the list names every module with GUI classes of the $checked in $modules"
    fi
fi

exit $failed
