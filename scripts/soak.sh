#!/usr/bin/env bash
# Repeated soak runs (bench/soak) with an audio thread of its own, a new seed each run, at several
# sample rates; prints one line per run and a summary, keeps every run's output in a folder.
#
#   scripts/soak.sh [runs per rate, default 20] [seconds of audio per run, default 30] [rates...]
#
# Rates default to 44100 96000 192000. Environment: VESK_BUILD_DIR (default ./build, built with
# the benches), VESK_SOAK_LOGS (default a new folder under /tmp). Exits 1 when any run fails.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VESK_BUILD_DIR:-$root/build}"
soak="$build/bench/soak"
runs="${1:-20}"
seconds="${2:-30}"
shift $(($# > 2 ? 2 : $#))
rates=("$@")
[ ${#rates[@]} -eq 0 ] && rates=(44100 96000 192000)

if [ ! -x "$soak" ]; then
    echo "no soak program at $soak (build with scripts/build.sh)"
    exit 2
fi

logs="${VESK_SOAK_LOGS:-$(mktemp -d /tmp/vesk-soak-XXXXXX)}"
mkdir -p "$logs"
failed=0

for rate in "${rates[@]}"; do
    for run in $(seq 1 "$runs"); do
        log="$logs/soak-$rate-$run.log"
        start=$(date +%s)
        "$soak" "$seconds" "$run" "$rate" 512 --threaded > "$log" 2>&1
        code=$?
        took=$(($(date +%s) - start))
        memory=$(grep -m1 '^memory after warm-up' "$log" | sed 's/^memory after warm-up -> end: //')

        if [ "$code" -eq 0 ]; then
            echo "$rate Hz run $run (seed $run): pass in ${took} s; $memory"
        else
            failed=$((failed + 1))
            echo "$rate Hz run $run (seed $run): FAILED (status $code) in ${took} s; see $log"
            grep -m5 -iE 'violation|grew|FAIL' "$log" | sed 's/^/    /'
        fi
    done
done

echo "$((runs * ${#rates[@]} - failed)) of $((runs * ${#rates[@]})) runs passed ($seconds s of audio each); logs in $logs"
[ "$failed" -eq 0 ]
