#!/usr/bin/env bash
# A lane is named only by its constant: a storage slot, a plain number or an unknown constant where
# a Lane is taken does not compile, nor a lane where a slot or a number is taken
# (model/LaneTypes.h, compiled alone). A number from outside becomes a lane only through findLane.
# Usage: lane_type_cases.sh <source folder> <C++ compiler>
set -u
root="${1:-}"
compiler="${2:-}"
if [ -z "$root" ] || [ -z "$compiler" ] || [ ! -f "$root/src/model/LaneTypes.h" ]; then
    echo "usage: lane_type_cases.sh <source folder> <C++ compiler>"
    exit 2
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/case_verdict.sh"

# <case> <statement in a function body> <expect>
compiles() {
    compile_case "$1" $'#include "model/LaneTypes.h"\nvoid use (vesk::Lane);\nvoid useSlot (vesk::LaneSlot);\nvoid useIndex (int);' "$2" "$3"
}

compiles "a lane constant" 'use (vesk::Lane::pan)' pass
compiles "a slot constant" 'useSlot (vesk::LaneSlot::level)' pass
compiles "the conversions, spelt out" \
         'static_assert (vesk::laneOfSlot (vesk::LaneSlot::level) == vesk::Lane::level && vesk::slotOfLane (vesk::Lane::pan) == vesk::LaneSlot::pan && ! vesk::slotOfLane (vesk::Lane::delay).has_value() && vesk::toIndex (vesk::Lane::speed) == 8)' pass
compiles "a number from outside through findLane" \
         'static_assert (vesk::findLane (3) == vesk::Lane::level && ! vesk::findLane (9).has_value()); use (vesk::findLane (3).value_or (vesk::Lane::delay))' pass
compiles "a slot where a lane is taken" 'use (vesk::LaneSlot::pan)' "cannot convert"
compiles "a lane where a slot is taken" 'useSlot (vesk::Lane::pan)' "cannot convert"
compiles "a number where a lane is taken" 'use (2)' "cannot convert"
compiles "a lane where a number is taken" 'useIndex (vesk::Lane::pan)' "cannot convert"
compiles "a lane compared with a number" 'bool b = vesk::Lane::speed == 8; (void) b' "no match for 'operator=='"
compiles "a lane compared with a slot" 'bool b = vesk::Lane::pan == vesk::LaneSlot::pan; (void) b' "no match for 'operator=='"
compiles "a mistyped lane" 'use (vesk::Lane::feedbak)' "'feedbak' is not a member of 'vesk::Lane'"

exit $failed
