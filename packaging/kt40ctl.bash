# bash completion for kt40ctl: commands, options, setting names, the entries of list settings
# and the port names of the port map. Everything but the port names is read from
# `kt40ctl --help` (once a shell), so it follows the installed program.

_kt40ctl_help_words()
{
    local program=$1
    if [[ -z ${_kt40ctl_help_cache-} ]]; then
        _kt40ctl_help_cache=$(command "$program" --help 2>/dev/null) || return
    fi
    local section="" line word rest
    _kt40ctl_commands=() _kt40ctl_options=() _kt40ctl_settings=()
    declare -gA _kt40ctl_entries=()
    local last_setting=""
    while IFS= read -r line; do
        case $line in
        Commands:) section=commands; continue ;;
        Options:) section=options; continue ;;
        Settings:) section=settings; continue ;;
        "") [[ $section == settings ]] && section=""; continue ;;
        esac
        # Every option named anywhere in the text.
        for word in $line; do
            [[ $word =~ ^(--[a-z][a-z-]*) ]] && _kt40ctl_options+=("${BASH_REMATCH[1]}")
        done
        case $section in
        commands)
            [[ $line =~ ^\ \ ([a-z]+)\  ]] && _kt40ctl_commands+=("${BASH_REMATCH[1]}")
            ;;
        settings)
            if [[ $line =~ ^\ \ ([a-z][a-z0-9.]*)\  ]]; then
                last_setting=${BASH_REMATCH[1]}
                _kt40ctl_settings+=("$last_setting")
            elif [[ -n $last_setting && $line =~ accepts\ one\ of\ (.*)$ ]]; then
                rest=${BASH_REMATCH[1]}
                rest=${rest//(or /}
                rest=${rest//)/}
                _kt40ctl_entries[$last_setting]=$rest
            fi
            ;;
        esac
    done <<<"$_kt40ctl_help_cache"
    _kt40ctl_commands+=(help)
    # Each option once, though the text names some several times.
    mapfile -t _kt40ctl_options < <(printf '%s\n' "${_kt40ctl_options[@]}" | sort -u)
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

_kt40ctl()
{
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=""
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    _kt40ctl_help_words "${1:-kt40ctl}" || return
    COMPREPLY=()

    case $prev in
    --port)
        mapfile -t COMPREPLY < <(compgen -W "$(_kt40ctl_ports)" -- "$cur")
        return
        ;;
    --parity)
        mapfile -t COMPREPLY < <(compgen -W "none odd even mark space" -- "$cur")
        return
        ;;
    --stop)
        mapfile -t COMPREPLY < <(compgen -W "1 2" -- "$cur")
        return
        ;;
    --baud | --rates | --address | --timeout | --retries | --interval | --count | --from | \
        --to | --wait)
        return
        ;;
    --csv)
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        return
        ;;
    esac

    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "${_kt40ctl_options[*]}" -- "$cur")
        return
    fi

    # The command is the first word that is neither an option nor an option's value.
    local i word command="" command_at=0
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        case $word in
        --port | --baud | --stop | --parity | --address | --timeout | --retries | --interval | \
            --count | --csv | --from | --to | --rates | --wait)
            ((i++))
            ;;
        -*) ;;
        *)
            command=$word
            command_at=$i
            break
            ;;
        esac
    done

    if [[ -z $command ]]; then
        mapfile -t COMPREPLY < <(compgen -W "${_kt40ctl_commands[*]}" -- "$cur")
        return
    fi
    case $command in
    read)
        mapfile -t COMPREPLY < <(compgen -W "${_kt40ctl_settings[*]}" -- "$cur")
        ;;
    write)
        if ((COMP_CWORD == command_at + 1)); then
            mapfile -t COMPREPLY < <(compgen -W "${_kt40ctl_settings[*]}" -- "$cur")
        elif ((COMP_CWORD == command_at + 2)); then
            local setting=${COMP_WORDS[command_at + 1]}
            mapfile -t COMPREPLY < <(compgen -W "${_kt40ctl_entries[$setting]-}" -- "$cur")
        fi
        ;;
    raw)
        mapfile -t COMPREPLY < <(compgen -W "1 2 3 4" -- "$cur")
        ;;
    apply | save | verify)
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        ;;
    esac
}

complete -F _kt40ctl kt40ctl
