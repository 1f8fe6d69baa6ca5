#!/usr/bin/env bash
# The window's line jobs beside kt40ctl's on one kt40sim line, in one run (see
# bench/LineJobBench.cpp): the scan of 1-247 at 9600 and 19200, save, verify, a write's preview
# and the write, RUNS times each; prints each side's median, every run and the ratio.
#   bench/linejobs_bench.sh [BUILD_DIR] [RUNS]      (defaults: build, 3)
set -euo pipefail
build=${1:-build}
runs=${2:-3}
program="$build/bench/kt40_bench_linejobs"
[ -x "$program" ] || { echo "$program is not built" >&2; exit 1; }
QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$program" "$runs" 2>&1 |
    grep -v -e "does not support" -e "XDG_RUNTIME_DIR"
