#!/usr/bin/env bash
# kt40ctl's bash completion on a few partial command lines, against the kt40ctl built here.
# Usage: completion-test.sh KT40CTL COMPLETION_SCRIPT
set -uo pipefail
kt40ctl=$1
# shellcheck source=/dev/null
source "$2"

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/kt40tool"
printf '[General]\r\nComPort=2\r\n[Ports]\r\nCOM3=/dev/ttyUSB0\r\nCOM12=tcp://192.0.2.7:4001\r\n' \
    >"$home/kt40tool/kt40tool.ini"
export XDG_CONFIG_HOME=$home

failures=0
# expect "LINE" "WORDS": completing at the end of LINE (a trailing space starts a new word)
# offers exactly WORDS, in any order.
expect()
{
    local line=$1 want=$2
    read -r -a COMP_WORDS <<<"$line"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _kt40ctl "$kt40ctl"
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ')
    want=$(printf '%s\n' $want | sort | tr '\n' ' ')
    if [[ $got != "$want" ]]; then
        echo "FAIL: '$line' offers [$got], expected [$want]"
        failures=$((failures + 1))
    else
        echo "ok: '$line' -> [$got]"
    fi
}

expect "kt40ctl wr" "write"
expect "kt40ctl s" "save scan search"
expect "kt40ctl --baud 9600 --port COM3 res" "reset restart"
expect "kt40ctl read type.c" "type.ch1 type.ch2 type.ch3 type.ch4"
expect "kt40ctl write type.ch1 4" "4~20mA"
expect "kt40ctl write enable.all " "关闭 开启 off on"
expect "kt40ctl write parity M" "MASK"
expect "kt40ctl --po" "--points --port"
expect "kt40ctl --vers" "--version"
expect "kt40ctl --port CO" "COM3 COM12"
expect "kt40ctl --parity e" "even"
expect "kt40ctl raw " "1 2 3 4"

exit $((failures > 0))
