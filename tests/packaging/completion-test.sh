#!/usr/bin/env bash
# kt40ctl's bash completion on partial command lines, against the kt40ctl built here, with
# bash-completion's helpers as an installed system has them.
# Usage: completion-test.sh KT40CTL COMPLETION_SCRIPT
set -uo pipefail
kt40ctl=$(realpath "$1")
helpers=/usr/share/bash-completion/bash_completion
if [[ ! -r $helpers ]]; then
    echo "FAIL: $helpers is missing (scripts/setup installs bash-completion)"
    exit 1
fi
# shellcheck source=/dev/null
source "$helpers"
# shellcheck source=/dev/null
source "$2"

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/kt40tool" "$home/files/plans"
printf '[General]\r\nComPort=2\r\n[Ports]\r\nCOM3=/dev/ttyUSB0\r\nCOM12=tcp://192.0.2.7:4001\r\n' \
    >"$home/kt40tool/kt40tool.ini"
export XDG_CONFIG_HOME=$home
cd "$home/files" || exit 1
touch line7.ini BENCH.INI handover.pdf scan.csv notes.txt st3-loop.json
mkdir -p "$home/bin" && printf '#!/bin/sh\n' >"$home/bin/kt40-calibrator" && chmod +x "$home/bin/kt40-calibrator"
export PATH=$home/bin:$PATH

failures=0
# expect "LINE" "WORDS": completing at the end of LINE (a trailing space starts a new word)
# offers exactly WORDS, in any order. The words are split as readline splits them, "=" apart.
expect()
{
    local line=$1 want=$2 word
    COMP_LINE=$line COMP_POINT=${#line} COMP_WORDS=()
    for word in $line; do
        while [[ $word == *=* ]]; do
            [[ -n ${word%%=*} ]] && COMP_WORDS+=("${word%%=*}")
            COMP_WORDS+=("=")
            word=${word#*=}
        done
        [[ -n $word ]] && COMP_WORDS+=("$word")
    done
    [[ $line == *" " || $line == *= ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _kt40ctl "$kt40ctl"
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort | tr '\n' ' ')
    local wanted
    read -ra wanted <<<"$want"
    want=$(printf '%s\n' "${wanted[@]}" | sed '/^$/d' | sort | tr '\n' ' ')
    if [[ $got != "$want" ]]; then
        echo "FAIL: '$line' offers [$got], expected [$want]"
        failures=$((failures + 1))
    else
        echo "ok: '$line' -> [$got]"
    fi
}

# Commands and settings.
expect "kt40ctl wr" "write"
expect "kt40ctl s" "save scan search"
expect "kt40ctl --baud 9600 --port COM3 res" "reset restart"
expect "kt40ctl --stop=2 --port COM3 res" "reset restart"
expect "kt40ctl read type.c" "type.ch1 type.ch2 type.ch3 type.ch4"
expect "kt40ctl read ch1 type.c" "type.ch1 type.ch2 type.ch3 type.ch4"
expect "kt40ctl write type.ch1 4" "4~20mA"
expect "kt40ctl write enable.all " "关闭 开启 off on"
expect "kt40ctl write parity M" "MASK"
expect "kt40ctl write baud 11" "115200"
expect "kt40ctl write baud 9600 " ""
expect "kt40ctl raw " "1 2 3 4"

# Options: before a command those of every command, after it also its own, and only its own.
expect "kt40ctl --po" "--port"
expect "kt40ctl --vers" "--version"
expect "kt40ctl --a" "--address"
expect "kt40ctl --port COM3 report x.pdf --s" "--seconds --site --scan --stop"
expect "kt40ctl --port COM3 report x.pdf --a" "--address"
expect "kt40ctl --port COM3 watch --csv w.csv --a" "--address --append"
expect "kt40ctl --port COM3 scan --r" "--rates --retries"
expect "kt40ctl --port COM3 save x.ini --l" "--line-settings"
expect "kt40ctl --port COM3 apply x.ini --a" "--address --all"
expect "kt40ctl --port COM3 verify x.ini --a" "--address"
expect "kt40ctl --port COM3 reset --w" "--wait"
# An option of every command but those the help text says it is not for.
expect "kt40ctl --port COM3 commission line7.ini --a" ""
expect "kt40ctl --port COM3 report x.pdf --b" "--baud --by"
expect "kt40ctl --port COM3 write --b" "--baud --broadcast"
expect "kt40ctl --b" "--baud"

# Values of options.
expect "kt40ctl --port CO" "COM3 COM12"
expect "kt40ctl --port=CO" "COM3 COM12"
expect "kt40ctl --parity e" "even"
expect "kt40ctl --parity " "none odd even mark space"
expect "kt40ctl --stop " "1 2"
expect "kt40ctl --baud 1" "1200 19200 115200"
expect "kt40ctl --baud=38" "38400"
expect "kt40ctl scan --rates 5" "57600"
expect "kt40ctl scan --rates a" "all"
expect "kt40ctl scan --rates 9600,1" "9600,1200 9600,19200 9600,115200"
expect "kt40ctl scan --rates 9600,1200,1" "9600,1200,19200 9600,1200,115200"
expect "kt40ctl --timeout " ""
expect "kt40ctl scan --from " ""
expect "kt40ctl report x.pdf --by " ""
# Several options and their values on one line of the help text.
expect "kt40ctl loopcheck --ref-due " ""
expect "kt40ctl --ref-uncertainty 0.1 loo" "loopcheck"

# Files by kind, and folders to find them in.
expect "kt40ctl apply " "line7.ini BENCH.INI plans"
expect "kt40ctl verify l" "line7.ini"
expect "kt40ctl save " "line7.ini BENCH.INI plans"
expect "kt40ctl apply line7.ini " ""
expect "kt40ctl report " "handover.pdf plans"
expect "kt40ctl report x.pdf --expect " "line7.ini BENCH.INI plans"
expect "kt40ctl scan --csv " "scan.csv plans"
expect "kt40ctl watch --csv=s" "scan.csv"
expect "kt40ctl --address 3 loopcheck " "handover.pdf plans"
expect "kt40ctl report x.pdf --loopcheck " "st3-loop.json plans"
expect "kt40ctl report x.pdf --loopcheck=s" "st3-loop.json"
expect "kt40ctl report x.pdf --linetest " "st3-loop.json plans"
expect "kt40ctl report x.pdf --commission=s" "st3-loop.json"
expect "kt40ctl --port COM3 commission " "line7.ini BENCH.INI plans"
expect "kt40ctl --port COM3 commission line7.ini --result " "st3-loop.json plans"
expect "kt40ctl --port COM3 commission line7.ini --f" "--factory-address --factory-baud --force --from"
expect "kt40ctl --port COM3 commission line7.ini --r" "--recover --result --retries"
expect "kt40ctl --port COM3 commission line7.ini --factory-baud 19" "19200"
expect "kt40ctl --port COM3 linetest --result " "st3-loop.json plans"
expect "kt40ctl --port COM3 linetest --r" "--rates --result --retries"
expect "kt40ctl --port COM3 linetest --c" "--count"
expect "kt40ctl lin" "linetest"
# The program that sets each point of a loop check: a command, or a file by its path.
expect "kt40ctl loopcheck x.pdf --source kt40-" "kt40-calibrator"
expect "kt40ctl loopcheck x.pdf --source ./l" "./line7.ini"
# A scan's range for the commands that take it with --scan.
expect "kt40ctl --port COM3 report x.pdf --scan --f" "--force --from"
expect "kt40ctl --port COM3 report x.pdf --scan --w" "--wait"
expect "kt40ctl --port COM3 linetest --scan --t" "--timeout --to --trace"
expect "kt40ctl --port COM3 linetest --scan --w" ""

exit $((failures > 0))
