#!/usr/bin/env bash
# kt40ctl scan of station addresses 1-247 against kt40sim with three modules on one line (a
# pseudo-terminal), as a whole process, RUNS runs of each case: 9600 at the default wait, 9600
# with --wait 40, 115200 at the default wait (modules that end a request at its length), and 9600
# at the default wait against kt40sim's own frame end (a 20 ms pause). Prints every run's wall time, the median and
# the floor beside it: per address the request's wire time (8 bytes of 10 bits) plus the wait,
# summed, plus the last wait, and the ratio median / floor.
#   bench/scan_bench.sh [BUILD_DIR] [RUNS]      (defaults: build, 5)
set -euo pipefail
build=${1:-build}
runs=${2:-5}
ctl="$build/kt40ctl"
sim="$build/kt40sim"
for program in "$ctl" "$sim"; do
    [ -x "$program" ] || { echo "$program is not built" >&2; exit 1; }
done

tmp=$(mktemp -d)
sim_pid=
stop_sim() {
    if [ -n "$sim_pid" ]; then
        kill "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
    fi
    sim_pid=
}
trap 'stop_sim; rm -rf "$tmp"' EXIT

# Three modules at the rate, each with its own input types; frames end at their length, as a
# module that times 3.5 characters takes them (kt40sim's default waits for a 20 ms pause).
start_sim() {
    stop_sim
    rm -f "$tmp/sim.out"
    "$sim" --link "$tmp/line" --still --frame-end "$frame_end" --baud "$1" --log "$tmp/sim.log" \
        --module 1 --module 7:types=0~10V/0~10V/0~20mA/0~20mA \
        --module 200:types=2~10V/4~20mA/2~10V/4~20mA >"$tmp/sim.out" &
    sim_pid=$!
    for _ in $(seq 100); do
        grep -q "kt40sim ready" "$tmp/sim.out" && return 0
        sleep 0.05
    done
    echo "kt40sim did not start" >&2
    exit 1
}

# One case: RATE and kt40ctl's extra arguments. Each run must find the three modules.
run_case() {
    local rate=$1 label=$2
    shift 2
    start_sim "$rate"
    local times=() wait probes found
    for _ in $(seq "$runs"); do
        local start end
        start=$(date +%s%N)
        "$ctl" --port "$tmp/line" --baud "$rate" --json scan "$@" >"$tmp/scan.json"
        end=$(date +%s%N)
        found=$(grep -o '"status":"found"' "$tmp/scan.json" | wc -l)
        [ "$found" = 3 ] || { echo "run found $found modules, not 3" >&2; cat "$tmp/scan.json" >&2; exit 1; }
        times+=($(((end - start) / 1000000)))
    done
    wait=$(sed -n 's/.*"wait_ms":\[\([0-9]*\)\].*/\1/p' "$tmp/scan.json")
    probes=$(sed -n 's/.*"probes":\([0-9]*\).*/\1/p' "$tmp/scan.json")
    local median
    median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
    awk -v label="$label" -v rate="$rate" -v wait="$wait" -v probes="$probes" \
        -v median="$median" -v all="${times[*]}" 'BEGIN {
        wire = 8 * 10 * 1000 / rate
        # The last wait: until 500 ms after the last probe.
        last = wait < 500 ? 500 - wait : 0
        floor = probes * (wire + wait) + last
        printf "  %-26s wait %3d ms  runs (ms): %s\n", label, wait, all
        printf "  %-26s median %6.0f ms  floor %6.0f ms (%d x (%.2f + %d) + %d)  ratio %.2f\n",
               "", median, floor, probes, wire, wait, last, median / floor
    }'
}

echo "  load before: $(cut -d' ' -f1-3 /proc/loadavg)"
frame_end=length
run_case 9600 "9600, default wait"
run_case 9600 "9600, --wait 40" --wait 40
run_case 115200 "115200, default wait"
# kt40sim's own frame end (a 20 ms pause) answers 20 ms later: the default wait finds it too.
frame_end=gap
run_case 9600 "9600, default, gap frame end"
echo "  load after: $(cut -d' ' -f1-3 /proc/loadavg)"
