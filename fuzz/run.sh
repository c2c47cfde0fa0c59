#!/usr/bin/env bash
# Runs every fuzz target of a DEMO_FUZZ build for a bounded time and prints the executions each
# reached.  Usage: fuzz/run.sh BUILD_DIR SECONDS      each target for SECONDS on one core
#                  fuzz/run.sh BUILD_DIR long         each target on all cores (libFuzzer's fork
#                                                     mode) until it has 10 M executions
#                  (FUZZ_JOBS: other than all cores; FUZZ_LONG_RUNS: another count)
# Each target keeps its corpus in BUILD_DIR/corpus/NAME, seeded from the real files the build
# made (BUILD_DIR/data: the cue sheet, the pictures, the module) and from fuzz/seeds/NAME; what
# a target finds (a crash, a hang past the time-out, a sanitizer report) is left in
# BUILD_DIR/fuzz-findings/ and makes the run fail.
set -uo pipefail
build=${1:?build folder}
seconds=${2:-60}
mode=(-max_total_time="$seconds")
if [ "$seconds" = long ]; then
    mode=(-fork="${FUZZ_JOBS:-$(nproc)}" -runs="${FUZZ_LONG_RUNS:-10000000}" -ignore_crashes=0)
fi
here=$(cd "$(dirname "$0")" && pwd)
data=$build/data
findings=$build/fuzz-findings
mkdir -p "$findings"

seeds_for() {
    case $1 in
        CueSheetFuzz) echo "$data/music.cue" ;;
        PictureFileFuzz) ls "$data"/[0-9][0-9][0-9].bmp ;;
        ModuleFileFuzz) echo "$data/music.mod" ;;
    esac
}
# Inputs up to a little beyond the largest real file, so that lengths on both sides of it are tried.
max_len_for() {
    case $1 in
        PictureFileFuzz) echo 66000 ;;
        ModuleFileFuzz) echo $(( $(stat -c %s "$data/music.mod") + 1024 )) ;;
        CueSheetFuzz) echo $(( $(stat -c %s "$data/music.cue") + 1024 )) ;;
        *) echo 512 ;;
    esac
}

status=0
summary=()
for target in "$build"/fuzz/*Fuzz; do
    name=$(basename "$target")
    corpus=$build/corpus/$name
    mkdir -p "$corpus"
    for seed in $(seeds_for "$name"); do cp -n "$seed" "$corpus/" ; done
    [ -d "$here/seeds/$name" ] && cp -n "$here/seeds/$name"/* "$corpus/"
    dict=()
    [ -f "$here/$name.dict" ] && dict=(-dict="$here/$name.dict")
    log=$build/fuzz-$name.log
    echo "== $name: ${mode[*]}"
    start=$(date +%s)
    "$target" "$corpus" "${dict[@]}" "${mode[@]}" -timeout=10 -rss_limit_mb=2048 \
        -max_len="$(max_len_for "$name")" -print_final_stats=1 -artifact_prefix="$findings/$name-" >"$log" 2>&1
    code=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
    if [ -z "$runs" ]; then  # fork mode: the last status line, "#RUNS: cov: ... exec/s: N ..."
        runs=$(sed -n 's/^#\([0-9]*\): cov:.*/\1/p' "$log" | tail -1)
        speed=$(( ${runs:-0} / ( $(date +%s) - start + 1 ) ))
    fi
    units=$(ls "$corpus" | wc -l)
    if [ $code -ne 0 ]; then
        status=1
        echo "   FAILED (exit $code), see $log:"
        grep -E "^(==[0-9]+==|SUMMARY|.*Fuzz: |artifact_prefix|Test unit written)" "$log" | head -20 | sed 's/^/   /'
    fi
    summary+=("$(printf '%-18s %12s executions  %8s/s  corpus %5s  %s' "$name" "${runs:-?}" "${speed:-?}" "$units" "$([ $code -eq 0 ] && echo ok || echo FAILED)")")
done
echo "== executions reached ($seconds)"
printf '%s\n' "${summary[@]}"
exit $status
