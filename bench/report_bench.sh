#!/usr/bin/env bash
# kt40ctl report against kt40sim with three modules on one line (a pseudo-terminal) at 9600, as
# whole processes, RUNS runs of each: a report of one module (10 s of samples, the default), a
# scan of 1-247 alone, and a report of the line that scan finds (--scan). Prints every run's wall
# time, the medians, and the two bounds: one module within 11 s, the line within 1.1 x (the scan
# plus 3 x 10 s).
#   bench/report_bench.sh [BUILD_DIR] [RUNS]      (defaults: build, 3)
set -euo pipefail
build=${1:-build}
runs=${2:-3}
ctl="$build/kt40ctl"
sim="$build/kt40sim"
for program in "$ctl" "$sim"; do
    [ -x "$program" ] || { echo "$program is not built" >&2; exit 1; }
done

tmp=$(mktemp -d)
"$sim" --link "$tmp/line" --log "$tmp/sim.log" --module 1 --module 7 --module 200 >"$tmp/sim.out" &
sim_pid=$!
trap 'kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; rm -rf "$tmp"' EXIT
for _ in $(seq 100); do
    grep -q "kt40sim ready" "$tmp/sim.out" && break
    sleep 0.05
done

# ms of one run of kt40ctl with the arguments; the exit status must be 0.
timed() {
    local start end
    start=$(date +%s%N)
    "$ctl" --port "$tmp/line" "$@" >"$tmp/out.txt" 2>"$tmp/err.txt" ||
        { echo "kt40ctl $* failed:" >&2; cat "$tmp/err.txt" >&2; exit 1; }
    end=$(date +%s%N)
    echo $(((end - start) / 1000000))
}
median() { printf '%s\n' "$@" | sort -n | sed -n "$((($# + 1) / 2))p"; }

one=() scan=() line=()
for _ in $(seq "$runs"); do
    one+=("$(timed --address 7 report "$tmp/one.pdf" --force)")
    scan+=("$(timed scan)")
    line+=("$(timed report "$tmp/line.pdf" --scan --force)")
    grep -c '"station"' "$tmp/line.json" | grep -qx 3 || { echo "the scan did not find 3" >&2; exit 1; }
done
m_one=$(median "${one[@]}")
m_scan=$(median "${scan[@]}")
m_line=$(median "${line[@]}")
echo "one module, 10 s of samples:  ${one[*]} ms, median $m_one ms (bound 11000 ms)"
echo "scan of 1-247:                ${scan[*]} ms, median $m_scan ms"
echo "line of 3 found by the scan:  ${line[*]} ms, median $m_line ms" \
    "(bound 1.1 x ($m_scan + 30000) = $(((m_scan + 30000) * 11 / 10)) ms)"
