#!/usr/bin/env bash
# The window's line test beside kt40ctl's: 200 read-alls at 115200 against kt40sim (turnaround
# 2 ms), RUNS runs of the end-to-end test that times both on the same simulator (kt40ctl as a whole
# process, the window from its start to its end). Prints every run's figures, the medians and
# their ratio.
#   bench/linetest_window_bench.sh [BUILD_DIR] [RUNS]     (defaults: build, 5)
set -euo pipefail
build=${1:-build}
runs=${2:-5}
program="$build/tests/e2e/kt40_linetest_window_e2e"
[ -x "$program" ] || { echo "$program is not built" >&2; exit 1; }

median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
ctl_times=() window_times=()
for _ in $(seq "$runs"); do
    line=$(QT_QPA_PLATFORM=offscreen "$program" \
        --gtest_filter='*TwoHundredReadAllsAtTheFloorBesideKt40ctl' 2>/dev/null |
        grep '^200 read-alls') || { echo "the test failed" >&2; exit 1; }
    ctl_times+=("$(sed -n 's/.*kt40ctl \([0-9]*\) ms.*/\1/p' <<<"$line")")
    window_times+=("$(sed -n 's/.*the window \([0-9]*\) ms.*/\1/p' <<<"$line")")
done
ctl_median=$(median "${ctl_times[@]}")
window_median=$(median "${window_times[@]}")
echo "  load before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "  kt40ctl runs (ms): ${ctl_times[*]}  median $ctl_median"
echo "  window  runs (ms): ${window_times[*]}  median $window_median"
awk -v w="$window_median" -v c="$ctl_median" 'BEGIN { printf "  ratio %.2f\n", w / c }'
