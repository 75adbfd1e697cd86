#!/usr/bin/env bash
# Runs one fuzzer on its committed seed corpus: run_fuzzer.sh <binary> <seeds> <work> [libFuzzer options]
# New inputs go to <work>/corpus; a failing input is saved in <work> and printed.
# With VESK_FUZZ_SECONDS set, the fuzzer runs for that many seconds with a random seed
# instead of the bounded, repeatable run that the options ask for.
set -euo pipefail
binary="$1"
seeds="$2"
work="$3"
shift 3

options=()
for option in "$@"; do
    if [ -n "${VESK_FUZZ_SECONDS:-}" ]; then
        case "$option" in -runs=* | -seed=*) continue ;; esac
    fi
    options+=("$option")
done

if [ -n "${VESK_FUZZ_SECONDS:-}" ]; then
    options+=("-max_total_time=$VESK_FUZZ_SECONDS")
fi

mkdir -p "$work/corpus"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"

exec "$binary" -artifact_prefix="$work/" -rss_limit_mb=4096 -timeout=120 -print_final_stats=1 \
    "${options[@]}" "$work/corpus" "$seeds"
