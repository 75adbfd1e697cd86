#!/usr/bin/env bash
# The layer check (cmake/CheckLayers.cmake) on a small tree of its own: every way round it is refused
# with the file and line, and the allowed forms pass.
# Usage: layer_check_cases.sh <source folder>
set -u
root="${1:-}"
if [ -z "$root" ] || [ ! -f "$root/cmake/CheckLayers.cmake" ]; then
    echo "usage: layer_check_cases.sh <source folder>"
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
set (VESK_NO_MODULES_src_engine juce_gui_)
set (VESK_NO_MODULES_src_model juce_gui_)
set (VESK_REACH_tests_engine engine)
set (VESK_CHECKED_FOLDERS src/engine src/model src/processor src/panels tests/engine)
TABLE

makeTree() {
    local tree="$1"
    rm -rf "$tree"
    mkdir -p "$tree/src/engine" "$tree/src/model" "$tree/src/processor" "$tree/src/panels" \
             "$tree/src/standalone" "$tree/tests/engine" "$tree/tests/support"
    echo '#pragma once' > "$tree/src/engine/KeyMaps.h"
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

exit $failed
