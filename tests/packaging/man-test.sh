#!/usr/bin/env bash
# The manual pages made at build time render with man -l, without warnings, and hold what the
# program's --help says.
# Usage: man-test.sh MAN_DIR
set -uo pipefail
dir=$1
export MANPAGER=cat MANWIDTH=100 MAN_DISABLE_SECCOMP=1 LC_ALL=C.UTF-8
failures=0

# expect PAGE TEXT...: the rendered page holds each text.
expect()
{
    local page=$dir/$1.1
    shift
    local text warnings
    if ! text=$(man -l "$page" 2>/dev/null); then
        echo "FAIL: man -l $page did not render"
        failures=$((failures + 1))
        return
    fi
    warnings=$(man --warnings -l "$page" 2>&1 >/dev/null)
    if [[ -n $warnings ]]; then
        echo "FAIL: $page renders with warnings: $warnings"
        failures=$((failures + 1))
    fi
    # Justified lines spread their blanks by the line's place on the page: words apart by any.
    text=$(tr -s ' ' <<<"$text")
    for want in "$@"; do
        if ! grep -qF -- "$want" <<<"$text"; then
            echo "FAIL: $page lacks '$want'"
            failures=$((failures + 1))
        fi
    done
    echo "checked $page"
}

expect kt40ctl "NAME" "kt40ctl - command-line access" "verify FILE" "--broadcast" "exception reply" \
    "kt40ctl 1." "kt40tool.ini" "kt40sim(1)"
expect kt40sim "kt40sim - a simulated KT40" "--hang-up" "--turnaround" "kt40ctl(1)"
expect kt40tool "kt40tool - commissioning tool" "--version" "kt40tool.ini" "backups" "kt40ctl(1)"

exit $((failures > 0))
