#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test (under a virtual display); with
# VESK_FUZZ=1 (CI) the bounded fuzz pass first. Arguments go to CTest.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VESK_BUILD_DIR:-$root/build}"

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"

# The bounded fuzz pass, with VESK_FUZZ=1 (CI sets it in .ci/run; VESK_SKIP_FUZZ=1 still leaves it
# out): its own clang build in build-fuzz and a few minutes of fuzzing. It runs first, so the
# summary of the tests below comes last.
if [ "${VESK_FUZZ:-0}" = 1 ] && [ "${VESK_SKIP_FUZZ:-0}" != 1 ]; then
    # clang 14 has been seen to crash once in a while on this build: a failed build is tried once
    # more. The fuzzing itself runs once, so a finding always fails the run.
    "$root/scripts/fuzz.sh" --build-only || "$root/scripts/fuzz.sh" --build-only
    "$root/scripts/fuzz.sh"
fi

cd "$build"
xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
    ctest --output-on-failure --timeout 900 -j "${VESK_TEST_JOBS:-2}" "$@"
