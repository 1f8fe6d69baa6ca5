#!/usr/bin/env bash
# kt40ctl beside mbpoll on the same kt40sim, in one run: one read of the four channel registers
# (function 03, 0028 hex, 4 registers, station 1, 9600 8N1) as a whole process, RUNS runs each,
# taken in turns so that both see the same machine. Prints every run's wall time and the medians.
# LINK is serial (kt40sim on a pseudo-terminal) or modbus-tcp (kt40sim behind a Modbus TCP
# gateway on a loopback port; mbpoll -m tcp).
#   bench/ctl_vs_mbpoll.sh [BUILD_DIR] [RUNS] [LINK]      (defaults: build, 30, serial)
set -euo pipefail
build=${1:-build}
runs=${2:-30}
link=${3:-serial}
case "$link" in
serial | modbus-tcp) ;;
*) echo "LINK is serial or modbus-tcp, not $link" >&2; exit 2 ;;
esac
ctl="$build/kt40ctl"
sim="$build/kt40sim"
for program in "$ctl" "$sim"; do
    [ -x "$program" ] || { echo "$program is not built" >&2; exit 1; }
done
command -v mbpoll >/dev/null || { echo "mbpoll is not installed (apt-get install mbpoll)" >&2; exit 1; }

tmp=$(mktemp -d)
if [ "$link" = serial ]; then
    "$sim" --link "$tmp/line" --still --log "$tmp/sim.log" >"$tmp/sim.out" &
else
    "$sim" --modbus-tcp 127.0.0.1:0 --still --log "$tmp/sim.log" >"$tmp/sim.out" &
fi
sim_pid=$!
trap 'kill "$sim_pid" 2>/dev/null; wait "$sim_pid" 2>/dev/null; rm -rf "$tmp"' EXIT
for _ in $(seq 100); do
    grep -q "kt40sim ready" "$tmp/sim.out" && break
    sleep 0.05
done
grep -q "kt40sim ready" "$tmp/sim.out" || { echo "kt40sim did not start" >&2; exit 1; }

if [ "$link" = serial ]; then
    mbpoll_cmd=(mbpoll -m rtu -b 9600 -P none -s 1 -a 1 -t 4 -0 -r 40 -c 4 -1 "$tmp/line")
    ctl_cmd=("$ctl" --port "$tmp/line" read ch1 ch2 ch3 ch4)
else
    # The ready line names the address: "kt40sim ready: modbus-tcp://127.0.0.1:PORT, ...".
    address=$(sed -n 's/^kt40sim ready: \(modbus-tcp:\/\/[^,]*\),.*/\1/p' "$tmp/sim.out")
    port=${address##*:}
    mbpoll_cmd=(mbpoll -m tcp -p "$port" -a 1 -t 4 -0 -r 40 -c 4 -1 127.0.0.1)
    ctl_cmd=("$ctl" --port "$address" read ch1 ch2 ch3 ch4)
fi

# Wall time of one run in microseconds; a run that fails stops the benchmark.
time_us() {
    local start end
    start=$(date +%s%N)
    if ! "$@" >"$tmp/out" 2>&1; then
        echo "failed: $*" >&2
        cat "$tmp/out" >&2
        exit 1
    fi
    end=$(date +%s%N)
    echo $(((end - start) / 1000))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

: >"$tmp/mbpoll.us"
: >"$tmp/ctl.us"
for _ in $(seq "$runs"); do
    time_us "${mbpoll_cmd[@]}" >>"$tmp/mbpoll.us"
    time_us "${ctl_cmd[@]}" >>"$tmp/ctl.us"
done

echo "mbpoll:  ${mbpoll_cmd[*]}"
echo "kt40ctl: ${ctl_cmd[*]}"
echo "runs:    $runs each, in turns; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "mbpoll  ms: $(awk '{ printf "%.1f ", $1 / 1000 }' "$tmp/mbpoll.us")"
echo "kt40ctl ms: $(awk '{ printf "%.1f ", $1 / 1000 }' "$tmp/ctl.us")"
m=$(median <"$tmp/mbpoll.us")
c=$(median <"$tmp/ctl.us")
awk -v m="$m" -v c="$c" 'BEGIN { printf "median mbpoll %.1f ms, kt40ctl %.1f ms, ratio kt40ctl/mbpoll %.2f\n", m / 1000, c / 1000, c / m }'
