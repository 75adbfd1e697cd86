#!/usr/bin/env bash
# A parameter is named only by its constant: an unknown constant or an ID's text where a ParamId is
# taken does not compile (model/ParameterIds.h, compiled alone), and the build's check
# (cmake/CheckParameterIds.cmake, on a small tree of its own) refuses a quoted ID, a lookup in the
# parameter tree by text and a tree attachment by text, with the file and line.
# Usage: parameter_id_cases.sh <source folder> <C++ compiler>
set -u
root="${1:-}"
compiler="${2:-}"
if [ -z "$root" ] || [ -z "$compiler" ] || [ ! -f "$root/src/model/ParameterIds.h" ]; then
    echo "usage: parameter_id_cases.sh <source folder> <C++ compiler>"
    exit 2
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/case_verdict.sh"

# <case> <statement in a function body> <expect>
compiles() {
    compile_case "$1" $'#include "model/ParameterIds.h"\nvoid use (vesk::ParamId);' "$2" "$3"
}

compiles "a constant of the table" 'use (vesk::ParamId::tilt)' pass
compiles "the text of a constant, its default and its row" \
         'static_assert (vesk::idText (vesk::ParamId::throwAmt)[0] == '"'t'"' && vesk::defaultPlainValue (vesk::ParamId::curve) == 1.0f && vesk::hostIndex (vesk::ParamId::tilt) == 2)' pass
compiles "text from outside, found or not" \
         'static_assert (vesk::findParamId ("tilt") == vesk::ParamId::tilt && ! vesk::findParamId ("tlit").has_value())' pass
compiles "a mistyped constant" 'use (vesk::ParamId::tlit)' "'tlit' is not a member of 'vesk::ParamId'"
compiles "an ID's text where a parameter is taken" 'use ("tilt")' "cannot convert"
compiles "a number where a parameter is taken" 'use (2)' "cannot convert"

# The check on a tree of its own: three parameters, and the files the check knows by name.
makeTree() {
    local tree="$1"
    rm -rf "$tree"
    mkdir -p "$tree/src/model" "$tree/src/panels"
    cat > "$tree/src/model/ParameterIds.def" <<'DEF'
// A small table.
VESK_PARAMETER (tilt, "tilt", 0.0, "Tilt", floating (-1.0f, 1.0f, 0.001f, 1.0f, ValueText::signedTwoDecimals))
VESK_PARAMETER (throwAmt, "throw", 0.0, "Auto-Throw", unitPercent())
VESK_PARAMETER (width, "width", 1.0, "Width", percent (1.0f, 4.0f, 0.01f))
DEF
    printf 'const char* ids[] = { "tilt", "throw" };\n' > "$tree/src/model/ParameterIds.h"
    printf 'auto* p (Tree& t, const char* id) { return t.getParameter (id); }\n' > "$tree/src/model/ParameterLookup.cpp"
    printf 'const char* tag = "width";\n' > "$tree/src/model/CurveStateCodec.cpp"
    printf '// The panel.\n\n' > "$tree/src/panels/KeyPanel.cpp"
}

# <case> <line added as line 3 of src/panels/KeyPanel.cpp> <expect>
check() {
    local name="$1" line="$2" expect="$3" tree="$work/tree" output status
    makeTree "$tree"
    printf '%s\n' "$line" >> "$tree/src/panels/KeyPanel.cpp"
    output=$(cmake "-DVESK_ROOT=$tree" "-DVESK_STAMP=$work/stamp" -P "$root/cmake/CheckParameterIds.cmake" 2>&1)
    status=$?
    verdict "$name" "$expect" "$status" "$output"
}

check "a constant" 'auto* p = findParameter (tree, ParamId::tilt);' pass
check "an ID in a comment" 'int x; // "tilt" and getParameter ("tilt")' pass
check "a string that only equals an ID, where it is listed" '' pass
check "a quoted ID" 'auto* p = findParameter (tree, "throw");' \
      'src/panels/KeyPanel.cpp:3: error: "throw" is a parameter ID: name it ParamId::throwAmt'
check "a lookup by text" 'auto* p = tree.getParameter ("tlit");' \
      'src/panels/KeyPanel.cpp:3: error: getParameter ("tlit"): names a parameter by text'
check "a lookup by text without a space" 'auto* p = tree.getParameter(s);' \
      'src/panels/KeyPanel.cpp:3: error: getParameter(s): names a parameter by text'
check "a lookup by text with more spaces" 'auto* p = tree.getParameter  ( s );' \
      'src/panels/KeyPanel.cpp:3: error: getParameter  ( s ): names a parameter by text'
check "a lookup by text across lines" $'auto* p = tree.getParameter\n    (s);' \
      'src/panels/KeyPanel.cpp:3: error: getParameter'
check "a lookup by text with a comment before its argument" 'auto* p = tree.getParameter (/* id */ s);' \
      'src/panels/KeyPanel.cpp:3: error: getParameter ('
check "a raw value by text without a space" 'auto* v = tree.getRawParameterValue(someId);' \
      'src/panels/KeyPanel.cpp:3: error: getRawParameterValue(someId): names a parameter by text'
check "a gesture's parameter, no lookup" 'auto* p = gesture.getParameter(); auto* q = gesture.getParameter ();' pass
check "the processor's parameter list, no lookup" 'for (auto* p : processor.getParameters()) use (p); auto& all = getParameters ();' pass
check "a raw value by text" 'auto* v = tree.getRawParameterValue (someId);' \
      'src/panels/KeyPanel.cpp:3: error: getRawParameterValue (someId): names a parameter by text'
check "an attachment by text" 'a = std::make_unique<ButtonAttachment> (tree, "tlit", button);' \
      'src/panels/KeyPanel.cpp:3: error: ButtonAttachment> (tree, "tlit": names a parameter by text'
check "an attachment by text without a space" 'a = std::make_unique<ButtonAttachment>(tree,name, button);' \
      'src/panels/KeyPanel.cpp:3: error: ButtonAttachment>(tree,name: names a parameter by text'
check "an attachment by text across lines" $'a = std::make_unique<SliderAttachment> (tree,\n                                              name, slider);' \
      'src/panels/KeyPanel.cpp:3: error: SliderAttachment> (tree,'
check "an attachment made with new" 'a.reset (new ComboBoxAttachment (tree, name, box));' \
      'src/panels/KeyPanel.cpp:3: error: ComboBoxAttachment (tree, name: names a parameter by text'
check "an attachment by a constant without spaces" 'a = std::make_unique<ButtonAttachment>(tree,vesk::idText(ParamId::tilt), button);' pass
check "an attachment by a constant across lines" $'a = std::make_unique<SliderAttachment> (tree,\n    idText (ParamId::tilt), slider);' pass
check "an attachment by a constant" 'a = std::make_unique<ButtonAttachment> (tree, vesk::idText (ParamId::tilt), button);' pass
check "an attachment to a parameter object" 'a = std::make_unique<juce::ComboBoxParameterAttachment> (*parameter, box);' pass

exit $failed
