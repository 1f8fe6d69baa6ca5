#!/usr/bin/env bash
# The installed (compressed) manual pages render with man -l without warnings, have the sections
# a reader looks for, and list exactly the options of each program's --help: kt40ctl's by
# command, each in its command's subsection.
# Usage: man-test.sh MAN_DIR VERSION PROGRAM...
set -uo pipefail
dir=$1 version=$2
shift 2
export MANPAGER=cat MANWIDTH=100 MAN_DISABLE_SECCOMP=1 LC_ALL=C.UTF-8
export ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen
failures=0
fail()
{
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# What --help says, one record a line: "command NAME", "option OPT" (an option of the program,
# listed at the left), "of NAME OPT" (an option named in command NAME's text), "named OPT"
# (named anywhere), "usage OPT" (the first option of a usage line), "status N" (an exit status
# of the paragraph "Exit status:").
help_records()
{
    awk '
        /^Exit status:/ { exits = 1 }
        /^$/ { exits = 0 }
        exits { rest = $0
            while (match(rest, /(^|[:;,] )[0-9]+ /)) {
                code = substr(rest, RSTART, RLENGTH); gsub(/[^0-9]/, "", code)
                print "status " code; rest = substr(rest, RSTART + RLENGTH)
            } }
        function named(line, prefix,   rest) {
            rest = line
            while (match(rest, /--[a-z][a-z0-9-]*/)) {
                print prefix substr(rest, RSTART, RLENGTH)
                rest = substr(rest, RSTART + RLENGTH)
            }
        }
        /^[A-Z][^:]*:$/ { section = $0; next }
        /^(Usage:)? +[a-z0-9]+ --[a-z]/ && NR <= 5 {
            match($0, /--[a-z][a-z0-9-]*/); print "usage " substr($0, RSTART, RLENGTH)
        }
        { named($0, "named ") }
        section == "Commands:" && match($0, /^  [a-z]+( |$)/) {
            command = substr($0, 3, RLENGTH - 2); sub(/ $/, "", command)
            print "command " command
        }
        section == "Commands:" && command != "" { named($0, "of " command " ") }
        section != "Commands:" && match($0, /^  --[a-z][a-z0-9-]*/) {
            print "option " substr($0, 3, RLENGTH - 2)
        }
    '
}

# What the page's source says: "section SH SS" (a command's subsection by its first word), "item SH SS OPT" (an option a .TP item
# describes), "mentions OPT" (named anywhere but in another program's example), "synopsis WORD"
# (a .B word of SYNOPSIS), "row N" (an item of EXIT STATUS).
page_records()
{
    sed 's/\\-/-/g' | awk -v name="$1" '
        /^\.\\"/ { next }
        /^\.SH / { sh = substr($0, 5); gsub(/"/, "", sh); ss = ""; print "section " sh "|"; next }
        /^\.SS / { ss = substr($0, 5); gsub(/"/, "", ss); if (sh == "COMMANDS") sub(/ .*/, "", ss); print "section " sh "|" ss; next }
        sh != "EXAMPLES" || index($0, name " ") == 1 { rest = $0
          while (match(rest, /--[a-z][a-z0-9-]*/)) {
              print "mentions " substr(rest, RSTART, RLENGTH); rest = substr(rest, RSTART + RLENGTH)
          } }
        tag && match($0, /^(\.B[IR]? +|\\fB)--[a-z][a-z0-9-]*/) {
            item = substr($0, RSTART, RLENGTH); sub(/^.*--/, "--", item)
            print "item " sh "|" ss "|" item
        }
        tag && sh == "EXIT STATUS" && /^\.B [0-9]+$/ { print "row " $2 }
        { tag = ($0 ~ /^\.TP/) }
        sh == "SYNOPSIS" && /^\.B [a-z]+$/ { print "synopsis " substr($0, 4) }
    '
}

# records FILE PREFIX: the rest of each record of FILE that begins with PREFIX, sorted, once each.
records()
{
    awk -v prefix="$2" 'index($0, prefix) == 1 { print substr($0, length(prefix) + 1) }' "$1" |
        sort -u
}

# differ WHERE LEFT_NAME LEFT RIGHT_NAME RIGHT: each word in one list and not the other.
differ()
{
    local where=$1 left_name=$2 left=$3 right_name=$4 right=$5 word
    for word in $(comm -23 <(echo "$left") <(echo "$right")); do
        fail "$where: $word is in $left_name but not in $right_name"
    done
    for word in $(comm -13 <(echo "$left") <(echo "$right")); do
        fail "$where: $word is in $right_name but not in $left_name"
    done
}

check_page()
{
    local program=$1 name
    name=$(basename "$program")
    local page=$dir/$name.1.gz title="$name(1)"
    local work
    work=$(mktemp -d)
    trap 'rm -rf "$work"' RETURN

    if [[ ! -f $page ]] || ! gzip -t "$page"; then
        fail "$page is missing or not gzip-compressed"
        return
    fi
    local text warnings
    if ! text=$(man -l "$page" 2>/dev/null); then
        fail "man -l $page did not render"
        return
    fi
    warnings=$(man --warnings -l "$page" 2>&1 >/dev/null)
    [[ -z $warnings ]] || fail "$title renders with warnings: $warnings"
    local sections=(NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT FILES EXAMPLES
        "SEE ALSO")
    [[ $name == kt40ctl ]] && sections+=(COMMANDS)
    for section in "${sections[@]}"; do
        grep -qx -- "$section" <<<"$text" || fail "$title has no section $section"
    done
    grep -q -- "^ *$name - " <<<"$text" || fail "$title: NAME does not begin with '$name - '"
    grep -qF -- "kt40 $version" <<<"$text" || fail "$title does not name version $version"

    "$program" --help | help_records >"$work/help"
    zcat "$page" | page_records "$name" >"$work/page"
    local help="$name --help" options
    options=$(records "$work/help" "option ")
    [[ -n $options ]] || fail "$help lists no option: its text was not understood"

    if [[ $name == kt40ctl ]]; then
        local commands command own
        commands=$(records "$work/help" "command ")
        differ "$title" "the commands of $help" "$commands" "the subsections of COMMANDS" \
            "$(records "$work/page" "section COMMANDS|" | sed '/^$/d')"
        differ "$title" "the commands of $help" "$commands" "the forms of SYNOPSIS" \
            "$(comm -12 <(echo "$commands") <(records "$work/page" "synopsis "))"
        for command in $commands; do
            own=$(comm -23 <(records "$work/help" "of $command ") <(echo "$options"))
            differ "$title, command $command" "its text in $help" "$own" \
                "the items (.TP) of its subsection" \
                "$(comm -23 <(records "$work/page" "item COMMANDS|$command|") <(echo "$options"))"
        done
        differ "$title" "the options of $help" "$options" "the items (.TP) of OPTIONS" \
            "$(records "$work/page" "item OPTIONS||")"
    else
        differ "$title" "the options of $help" "$options" "the items (.TP) of OPTIONS" \
            "$(grep '^item OPTIONS|' "$work/page" | sed 's/.*|//' | sort -u)"
        local usage
        for usage in $(records "$work/help" "usage "); do
            grep -qx -- "mentions $usage" <(sed -n '/^section SYNOPSIS|/,/^section /p' \
                "$work/page") || fail "$title: the usage form with $usage has no SYNOPSIS form"
        done
    fi
    differ "$title" "the exit statuses of $help" "$(records "$work/help" "status ")" \
        "the items of EXIT STATUS" "$(records "$work/page" "row ")"
    local mentioned
    for mentioned in $(comm -23 <(records "$work/page" "mentions ") <(records "$work/help" "named ")); do
        fail "$title names $mentioned, which $help does not name"
    done
    echo "checked $title"
}

for program in "$@"; do
    check_page "$program"
done
exit $((failures > 0))
