#!/usr/bin/env bash
# Sanitizer builds, each in a folder of its own:
#
#   scripts/sanitize.sh            AddressSanitizer + UndefinedBehaviorSanitizer: builds the unit
#                                  tests, the VST3 module, the standalone app and the host test
#                                  into ./build-asan and runs them all through CTest
#   scripts/sanitize.sh --thread   ThreadSanitizer: builds the two-thread stress program into
#                                  ./build-tsan and runs it (VESK_STRESS_SECONDS, default 20)
#
# Extra arguments go to ctest (e.g. -R model.). Any sanitizer report fails the test that
# caused it; findings that are not faults of this program are listed, with the reason, in
# cmake/ubsan.supp, cmake/lsan.supp and tests/stress/tsan.supp.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="${VESK_JOBS:-$(nproc)}"

mode=address
if [ "${1:-}" = "--thread" ]; then
    mode=thread
    shift
fi

"$root/scripts/install-deps.sh"

if [ "$mode" = thread ]; then
    build="${VESK_TSAN_BUILD_DIR:-$root/build-tsan}"
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DVESK_SANITIZE=thread -DVESK_BUILD_TESTS=OFF -DVESK_BUILD_BENCH=OFF \
        -DVESK_STRESS_SECONDS="${VESK_STRESS_SECONDS:-20}"
    cmake --build "$build" --target vesk_processor_stress -j "$jobs"
    cd "$build"
    exec ctest --output-on-failure -R '^stress\.' "$@"
fi

build="${VESK_ASAN_BUILD_DIR:-$root/build-asan}"

# Also in force while the build lists the tests (it runs the test programs).
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$root/cmake/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$root/cmake/ubsan.supp"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVESK_SANITIZE=address -DVESK_BUILD_BENCH=OFF
cmake --build "$build" -j "$jobs"

cd "$build"
xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
    ctest --output-on-failure --timeout 1800 -j "${VESK_TEST_JOBS:-2}" "$@"
