#!/usr/bin/env bash
# kt40ctl loopcheck against kt40sim as a calibrator's target (--settle 500, a FIFO for the
# control lines), RUNS whole processes: a five-point check of CH1 whose points a --source script
# applies, samples every 0.2 s, a window of 5. Prints every run's wall time, the median and the
# bound 1.1 x (5 x (0.5 s + 5 x 0.2 s)) = 8250 ms.
#   bench/loopcheck_bench.sh [BUILD_DIR] [RUNS]      (defaults: build, 3)
set -euo pipefail
build=${1:-build}
runs=${2:-3}
ctl="$build/kt40ctl"
sim="$build/kt40sim"
for program in "$ctl" "$sim"; do
    [ -x "$program" ] || { echo "$program is not built" >&2; exit 1; }
done

tmp=$(mktemp -d)
"$sim" --link "$tmp/line" --log "$tmp/sim.log" --address 3 --still --settle 500 \
    --control "$tmp/cal" >"$tmp/sim.out" &
sim_pid=$!
trap 'kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; rm -rf "$tmp"' EXIT
for _ in $(seq 100); do
    grep -q "kt40sim ready" "$tmp/sim.out" && break
    sleep 0.05
done
cat >"$tmp/source.sh" <<SOURCE
#!/bin/sh
printf '%s ch%s %s%s\n' "\$1" "\$2" "\$3" "\$4" > "$tmp/cal"
SOURCE
chmod +x "$tmp/source.sh"

median() { printf '%s\n' "$@" | sort -n | sed -n "$((($# + 1) / 2))p"; }
times=()
for _ in $(seq "$runs"); do
    start=$(date +%s%N)
    "$ctl" --port "$tmp/line" --address 3 loopcheck "$tmp/c.pdf" --force \
        --source "$tmp/source.sh" >"$tmp/out.txt" 2>"$tmp/err.txt" ||
        { echo "kt40ctl loopcheck failed:" >&2; cat "$tmp/out.txt" "$tmp/err.txt" >&2; exit 1; }
    end=$(date +%s%N)
    times+=($(((end - start) / 1000000)))
done
echo "five points of CH1: ${times[*]} ms, median $(median "${times[@]}") ms (bound 8250 ms)"
