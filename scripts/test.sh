#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test (under a virtual display).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VESK_BUILD_DIR:-$root/build}"

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"

cd "$build"
xvfb-run -a -s "-screen 0 1920x1080x24" \
    ctest --output-on-failure --timeout 900 -j "${VESK_TEST_JOBS:-2}" "$@"
