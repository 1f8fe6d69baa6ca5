# bash completion for kt40ctl: the commands; the options every command takes and, after a
# command, its own, but not those its help says are not for it; the values of the line
# options, setting names, the entries of list settings, files by kind, programs for --source
# and the port names of the port map. Commands, options and settings are read from
# `kt40ctl --help` (once a shell), so they follow the installed program. Written with bash-completion's helpers.

# The rates that the module and a PC's port both have: what --baud and --rates can talk at.
_kt40ctl_rates="300 600 1200 2400 4800 9600 19200 38400 57600 115200"

# What each file argument holds, by command or option.
declare -gA _kt40ctl_file_kinds=([apply]=ini [verify]=ini [save]=ini [--expect]=ini
    [report]=pdf [--csv]=csv [loopcheck]=pdf [--loopcheck]=json
    [commission]=ini [--result]=json)
# report's line test and bring-up, as their commands saved them
_kt40ctl_file_kinds+=([--linetest]=json [--commission]=json)

_kt40ctl_read_help()
{
    [[ -n ${_kt40ctl_commands-} ]] && return
    local text
    text=$(command "$1" --help 2>/dev/null) || return
    declare -ga _kt40ctl_commands=(help) _kt40ctl_options=() _kt40ctl_settings=()
    declare -ga _kt40ctl_valued=()
    declare -gA _kt40ctl_own=() _kt40ctl_refused=() _kt40ctl_choices=() _kt40ctl_entries=()
    local section="" line command="" setting="" option value rest
    while IFS= read -r line; do
        case $line in
        Commands: | Options: | Settings:)
            section=${line%:}
            continue
            ;;
        "")
            [[ $section == Settings ]] && section=""
            continue
            ;;
        esac
        # An option and, one space after it, the name of its value ("--stop 1|2"); a value of
        # lower-case alternatives is the list of values. More such pairs may follow, two
        # spaces apart ("--ref-id ID  --ref-cert NUMBER").
        if [[ $line =~ ^\ +(--[a-z][a-z0-9-]*)\ ([^ ]+)(.*) ]]; then
            option=${BASH_REMATCH[1]} value=${BASH_REMATCH[2]} rest=${BASH_REMATCH[3]}
            _kt40ctl_valued+=("$option")
            [[ $value =~ ^[a-z0-9]+(\|[a-z0-9]+)+$ ]] && _kt40ctl_choices[$option]=${value//|/ }
            while [[ $rest =~ ^\ \ (--[a-z][a-z0-9-]*)\ ([A-Z][^ ]*)(.*) ]]; do
                _kt40ctl_valued+=("${BASH_REMATCH[1]}")
                rest=${BASH_REMATCH[3]}
            done
        fi
        case $section in
        Commands)
            if [[ $line =~ ^\ \ ([a-z]+)(\ |$) ]]; then
                command=${BASH_REMATCH[1]}
                _kt40ctl_commands+=("$command")
            fi
            # A command's own options: those its text names.
            rest=$line
            while [[ $rest =~ (--[a-z][a-z0-9-]*)(.*) ]]; do
                _kt40ctl_own[$command]+=" ${BASH_REMATCH[1]}"
                rest=${BASH_REMATCH[2]}
            done
            ;;
        Options)
            # "--broadcast  write, apply: ..." is an option of those commands only.
            if [[ $line =~ ^\ \ (--[a-z][a-z0-9-]*)(\ [^ ]+)?\ \ +([a-z]+(,\ [a-z]+)*):\  ]]; then
                option=${BASH_REMATCH[1]}
                for command in ${BASH_REMATCH[3]//,/}; do
                    _kt40ctl_own[$command]+=" $option"
                done
            elif [[ $line =~ ^\ \ (--[a-z][a-z0-9-]*) ]]; then
                option=${BASH_REMATCH[1]}
                _kt40ctl_options+=("$option")
            fi
            # "Not for commission" in its text: every command's but that one's.
            [[ $line =~ Not\ for\ ([a-z]+) ]] && _kt40ctl_refused[${BASH_REMATCH[1]}]+=" $option"
            ;;
        Settings)
            if [[ $line =~ ^\ \ ([a-z][a-z0-9.]*)\  ]]; then
                setting=${BASH_REMATCH[1]}
                _kt40ctl_settings+=("$setting")
            elif [[ -n $setting && $line =~ accepts\ one\ of\ (.*)$ ]]; then
                rest=${BASH_REMATCH[1]//"(or "/}
                _kt40ctl_entries[$setting]=${rest//")"/}
            fi
            ;;
        esac
    done <<<"$text"
}

# COMn names of the port map ([Ports] of the tool's settings file).
_kt40ctl_ports()
{
    local file=${XDG_CONFIG_HOME:-$HOME/.config}/kt40tool/kt40tool.ini
    [[ -r $file ]] || return
    local in_ports=0 line
    while IFS= read -r line; do
        line=${line%$'\r'}
        if [[ $line =~ ^\[(.*)\]$ ]]; then
            [[ ${BASH_REMATCH[1]} == Ports ]] && in_ports=1 || in_ports=0
        elif ((in_ports)) && [[ $line =~ ^(COM[0-9]+)[[:space:]]*= ]]; then
            printf '%s\n' "${BASH_REMATCH[1]}"
        fi
    done <"$file"
}

_kt40ctl_takes_value()
{
    local option
    for option in "${_kt40ctl_valued[@]}"; do
        [[ $1 == "$option" ]] && return 0
    done
    return 1
}

_kt40ctl()
{
    local cur prev words cword split
    _init_completion -s || return
    _kt40ctl_read_help "${1:-kt40ctl}" || return

    case $prev in
    --port)
        if [[ $cur == [/.~]* ]]; then
            _filedir
        else
            mapfile -t COMPREPLY < <(compgen -W "$(_kt40ctl_ports)" -- "$cur")
        fi
        return
        ;;
    --baud | --factory-baud)
        mapfile -t COMPREPLY < <(compgen -W "$_kt40ctl_rates" -- "$cur")
        return
        ;;
    --source)
        # A program run without a shell: a command on the PATH, or a file by its path.
        if [[ $cur == */* ]]; then
            _filedir
        else
            mapfile -t COMPREPLY < <(compgen -c -- "$cur")
        fi
        return
        ;;
    --rates)
        # A comma-separated list: complete its last rate, after those already given.
        local given="" rate offers=()
        [[ $cur == *,* ]] && given=${cur%,*},
        for rate in $_kt40ctl_rates; do
            [[ ,$given == *,$rate,* ]] || offers+=("$given$rate")
        done
        [[ -z $given ]] && offers+=(all)
        mapfile -t COMPREPLY < <(compgen -W "${offers[*]}" -- "$cur")
        return
        ;;
    esac
    if [[ -n ${_kt40ctl_file_kinds[$prev]-} ]]; then
        _filedir "${_kt40ctl_file_kinds[$prev]}"
        return
    fi
    if [[ -n ${_kt40ctl_choices[$prev]-} ]]; then
        mapfile -t COMPREPLY < <(compgen -W "${_kt40ctl_choices[$prev]}" -- "$cur")
        return
    fi
    _kt40ctl_takes_value "$prev" && return
    $split && return

    # The command is the first word that is neither an option nor an option's value; the
    # words after it that are neither are its arguments.
    local i word command="" arguments=()
    for ((i = 1; i < cword; i++)); do
        word=${words[i]}
        if [[ $word == -* ]]; then
            [[ $word != *=* ]] && _kt40ctl_takes_value "$word" && ((i++))
        elif [[ -z $command ]]; then
            command=$word
        else
            arguments+=("$word")
        fi
    done

    if [[ $cur == -* ]]; then
        local own="" refused="" option offers=()
        [[ -n $command ]] && own=${_kt40ctl_own[$command]-} refused=${_kt40ctl_refused[$command]-}
        for option in "${_kt40ctl_options[@]}" $own; do
            [[ "$refused " == *" $option "* ]] || offers+=("$option")
        done
        mapfile -t COMPREPLY < <(compgen -W "${offers[*]}" -- "$cur" | sort -u)
        return
    fi
    if [[ -z $command ]]; then
        mapfile -t COMPREPLY < <(compgen -W "${_kt40ctl_commands[*]}" -- "$cur")
        return
    fi
    case $command in
    read)
        mapfile -t COMPREPLY < <(compgen -W "${_kt40ctl_settings[*]}" -- "$cur")
        ;;
    write)
        if ((${#arguments[@]} == 0)); then
            mapfile -t COMPREPLY < <(compgen -W "${_kt40ctl_settings[*]}" -- "$cur")
        elif ((${#arguments[@]} == 1)); then
            mapfile -t COMPREPLY < <(compgen -W "${_kt40ctl_entries[${arguments[0]}]-}" -- "$cur")
        fi
        ;;
    raw)
        ((${#arguments[@]} == 0)) && mapfile -t COMPREPLY < <(compgen -W "1 2 3 4" -- "$cur")
        ;;
    *)
        if ((${#arguments[@]} == 0)) && [[ -n ${_kt40ctl_file_kinds[$command]-} ]]; then
            _filedir "${_kt40ctl_file_kinds[$command]}"
        fi
        ;;
    esac
}

complete -F _kt40ctl kt40ctl
