#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer + UndefinedBehaviorSanitizer) into
# ./build-fuzz and runs them through CTest.
#
#   scripts/fuzz.sh                         every fuzzer for a bounded number of inputs (a few minutes)
#   scripts/fuzz.sh --long 600              every fuzzer for 600 seconds, with inputs past the
#                                           readers' size limits (4.5 MB for states and presets)
#   scripts/fuzz.sh --long 600 state preset only the fuzzers named (state preset story shape
#                                           user_settings favourites lane_text_codec)
#   scripts/fuzz.sh --build-only            only build the fuzzers
#
# New inputs collect in build-fuzz/tests/fuzz/work/<name>/corpus (kept between runs); a failing
# input is saved there as crash-*, leak-* or timeout-* and can be replayed by passing it to
# build-fuzz/tests/fuzz/vesk_fuzz_<name>.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VESK_FUZZ_BUILD_DIR:-$root/build-fuzz}"
jobs="${VESK_JOBS:-$(nproc)}"

seconds=""
buildOnly=0
if [ "${1:-}" = "--build-only" ]; then
    buildOnly=1
    shift
elif [ "${1:-}" = "--long" ]; then
    seconds="${2:?--long needs a number of seconds per fuzzer}"
    shift 2
fi

"$root/scripts/install-deps.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DVESK_FUZZ=ON -DVESK_BUILD_TESTS=OFF -DVESK_BUILD_BENCH=OFF
cmake --build "$build" --target vesk_fuzzers -j "$jobs"
[ "$buildOnly" = 1 ] && exit 0

filter=()
if [ $# -gt 0 ]; then
    names="$(printf '|%s' "$@")"
    filter=(-R "^fuzz\\.(${names:1})\$")
fi

cd "$build"
if [ -n "$seconds" ]; then
    export VESK_FUZZ_SECONDS="$seconds"
    ctest --output-on-failure -L fuzz -j "${VESK_FUZZ_JOBS:-$jobs}" --timeout $((seconds + 600)) "${filter[@]}"
else
    ctest --output-on-failure -L fuzz -j "${VESK_FUZZ_JOBS:-$jobs}" "${filter[@]}"
fi
