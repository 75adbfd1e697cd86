#!/usr/bin/env bash
# Runs one fuzzer on its committed seed corpus: run_fuzzer.sh <binary> <seeds> <work> [libFuzzer options]
# New inputs go to <work>/corpus; a failing input is saved in <work> and printed.
# With VESK_FUZZ_SECONDS set, the fuzzer runs for that many seconds with a random seed and its
# long-run input size instead of the bounded, repeatable run that the options ask for.
set -euo pipefail
binary="$1"
seeds="$2"
work="$3"
shift 3

# --long-max-len=N and --bounded-expand-limit=N are ours: a long run takes inputs of up to N
# bytes (in place of -max_len); a bounded run makes inputs of at most N bytes from the recipes
# of ExpandedInput (FuzzSupport.h), which otherwise reach the readers' size limits.
options=()
for option in "$@"; do
    case "$option" in
        --long-max-len=*)
            [ -n "${VESK_FUZZ_SECONDS:-}" ] && options+=("-max_len=${option#--long-max-len=}")
            continue
            ;;
        --bounded-expand-limit=*)
            [ -z "${VESK_FUZZ_SECONDS:-}" ] && export VESK_FUZZ_EXPAND_LIMIT="${option#--bounded-expand-limit=}"
            continue
            ;;
    esac
    if [ -n "${VESK_FUZZ_SECONDS:-}" ]; then
        case "$option" in -runs=* | -seed=* | -max_len=*) continue ;; esac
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
