#!/usr/bin/env bash
# The line test at the line's floor: kt40ctl linetest's 200 read-alls at 115200 against kt40sim
# (turnaround 2 ms) beside the same requests sent by a bare loop (kt40_bench_bare_readall:
# termios, each reply read to its length), alternating on the same line, RUNS runs each. Prints
# every run's wall time (the whole process), the medians and their ratio.
#   bench/linetest_bench.sh [BUILD_DIR] [RUNS] [KT40SIM OPTION...]     (defaults: build, 5)
set -euo pipefail
build=${1:-build}
runs=${2:-5}
shift $(($# > 2 ? 2 : $#))
ctl="$build/kt40ctl"
sim="$build/kt40sim"
bare="$build/bench/kt40_bench_bare_readall"
for program in "$ctl" "$sim" "$bare"; do
    [ -x "$program" ] || { echo "$program is not built" >&2; exit 1; }
done
count=200
rate=115200

tmp=$(mktemp -d)
sim_pid=
trap '[ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$tmp"' EXIT
"$sim" --link "$tmp/line" --still --baud "$rate" --turnaround 2 --log /dev/null "$@" \
    >"$tmp/sim.out" &
sim_pid=$!
for _ in $(seq 100); do
    grep -q "kt40sim ready" "$tmp/sim.out" && break
    sleep 0.05
done
grep -q "kt40sim ready" "$tmp/sim.out" || { echo "kt40sim did not start" >&2; exit 1; }

ms_since() { echo $((($(date +%s%N) - $1) / 1000000)); }
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
bare_times=() test_times=()
for _ in $(seq "$runs"); do
    start=$(date +%s%N)
    "$bare" "$tmp/line" "$rate" "$count" >"$tmp/bare.out"
    bare_times+=("$(ms_since "$start")")
    start=$(date +%s%N)
    "$ctl" --port "$tmp/line" --baud "$rate" --timeout 100 --json linetest --count "$count" \
        >"$tmp/test.json"
    test_times+=("$(ms_since "$start")")
    answered=$(head -1 "$tmp/test.json" | sed -n 's/.*"answered":\([0-9]*\).*/\1/p')
    [ "$answered" = "$count" ] || { echo "linetest: $answered of $count answered" >&2; exit 1; }
done
turnaround=$(head -1 "$tmp/test.json" | sed -n 's/.*"turnaround_ms":{\([^}]*\)}.*/\1/p')
bare_median=$(median "${bare_times[@]}")
test_median=$(median "${test_times[@]}")
echo "  load before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "  bare loop     runs (ms): ${bare_times[*]}  median $bare_median"
echo "  linetest      runs (ms): ${test_times[*]}  median $test_median  turnaround: $turnaround"
awk -v t="$test_median" -v b="$bare_median" -v n="$count" 'BEGIN {
    printf "  ratio %.2f; per request: bare %.2f ms, linetest %.2f ms\n", t / b, b / n, t / n
}'
