# Bash completion for parn and sorv.
#
# Installed as share/bash-completion/completions/parn and .../sorv, where
# bash-completion loads it the first time either command is completed; or
# sourced by hand. It needs bash's own builtins alone.
#
#   parn infile outfile [-m] [-b BASE] [-t] [-l [filename]]
#   sorv URLlist outfile [-ns [username]]
#   parn|sorv --help | -h | --version

# Puts the file names that begin with $1 into COMPREPLY, directories among
# them; with a pattern in $2 (an extglob such as '@(htm|html)'), only the
# files that match it, unless none does.
_bookmark_tools_files()
{
    local cur=$1 pattern=${2:-} name
    local -a all=() kept=()
    compopt -o filenames 2>/dev/null
    mapfile -t all < <(compgen -f -- "$cur")
    if [[ -n $pattern ]]; then
        local extglob_was_on=0
        shopt -q extglob && extglob_was_on=1
        shopt -s extglob nocasematch
        for name in "${all[@]}"; do
            # shellcheck disable=SC2053
            if [[ -d $name || $name == $pattern ]]; then
                kept+=("$name")
            fi
        done
        shopt -u nocasematch
        ((extglob_was_on)) || shopt -u extglob
        ((${#kept[@]})) && all=("${kept[@]}")
    fi
    COMPREPLY=("${all[@]}")
}

# Puts the words of $1 that begin with $2 into COMPREPLY.
_bookmark_tools_words()
{
    mapfile -t COMPREPLY < <(compgen -W "$1" -- "$2")
}

# The words before the current one that are names (infile, outfile), not
# options or an option's value.
_bookmark_tools_names()
{
    local i word names=0
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        case $word in
            -) ((names++)) ;;
            -*) ;;
            *) ((names++)) ;;
        esac
    done
    echo "$names"
}

_parn()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    local names option i
    local -a left=()
    COMPREPLY=()

    if [[ $prev == -b ]] && ((COMP_CWORD > 3)); then
        # BASE: the page's address, a URL or a local path.
        case $cur in
            */*|*:*) _bookmark_tools_files "$cur" ;;
            *)
                _bookmark_tools_words 'https:// http:// file://' "$cur"
                if ((${#COMPREPLY[@]})); then
                    compopt -o nospace 2>/dev/null
                else
                    _bookmark_tools_files "$cur"
                fi
                ;;
        esac
        return
    fi

    names=$(_bookmark_tools_names)
    if ((COMP_CWORD == 1)) && [[ $cur == -* ]]; then
        _bookmark_tools_words '--help --version -h' "$cur"
        return
    fi
    if ((names < 2)); then
        if ((names == 0)); then
            _bookmark_tools_files "$cur" '@(*.htm|*.html)'
        else
            _bookmark_tools_files "$cur"
        fi
        return
    fi

    # After the two names: the options not given yet; after -l, also the
    # log's name.
    for option in -m -b -t -l; do
        for ((i = 3; i < COMP_CWORD; i++)); do
            [[ ${COMP_WORDS[i]} == "$option" ]] && continue 2
        done
        left+=("$option")
    done
    if [[ $prev == -l && $cur != -* ]]; then
        _bookmark_tools_files "$cur"
        return
    fi
    _bookmark_tools_words "${left[*]}" "$cur"
}

_sorv()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()
    case $COMP_CWORD in
        1)
            if [[ $cur == -* ]]; then
                _bookmark_tools_words '--help --version -h' "$cur"
            else
                _bookmark_tools_files "$cur"
            fi
            ;;
        2) _bookmark_tools_files "$cur" ;;
        3) _bookmark_tools_words '-ns' "$cur" ;;
        *) ;;  # the user name after -ns is the user's to type
    esac
}

complete -F _parn parn
complete -F _sorv sorv
