# bash completion for karvelox: the option keywords, the flags, the
# selections, the columns of SET and --where with their value words, and
# file names after APPLY. Installed as
# share/bash-completion/completions/karvelox, or sourced from ~/.bashrc.

_karvelox_keywords='GROUP AGE READSEC WRITESEC SYSOPSEC DAYSKILL RECVKILL COUNTKILL
  READFLAGS WRITEFLAGS SYSOPFLAGS ALLFLAGS MESSAGETYPE MESSAGESTAT ECHOINFO COMBINED
  FILEATTACH ALLOWDELS REALNAMES PICKALIAS HANDLES MENU LIST UNDO HISTORY SET APPLY
  BROWSE'
_karvelox_always='-h --help --version'
_karvelox_selections='--areas --group --name --type --used --where --all'
# The columns of LIST --csv; SET takes all but area.
_karvelox_columns='area name type status group age read_security write_security
  sysop_security days_kill recv_kill message_limit read_flags write_flags sysop_flags
  toggles alt_groups all_groups'
# --where also selects by a board's own area numbers, which are no setting.
_karvelox_where_columns="$_karvelox_columns board_number"
_karvelox_types='Local Net Echo'
_karvelox_statuses='Pvt/Pub Private Public ReadOnly NoReply'

# The words (one a line on standard input, or blank-separated) that start
# with the typed text, taken literally: compgen -W would expand each word,
# and the words made here hold what was typed, so "$(cmd)" in it would run.
_karvelox_filter() {
  local cur=$1 line w words
  while IFS= read -r line || [[ -n $line ]]; do
    read -ra words <<<"$line"  # split, never globbed
    for w in "${words[@]}"; do
      [[ $w == "$cur"* ]] && printf '%s\n' "$w"
    done
  done
}

# The flags that fit a keyword (all of them before the keyword).
_karvelox_flags() {
  local flags=$_karvelox_always
  case $1 in
    '') flags+=" -n --dry-run --csv --json --columns --alt-groups $_karvelox_selections" ;;
    LIST) flags+=" --csv --json --columns --alt-groups $_karvelox_selections" ;;
    SET) flags+=" -n --dry-run --alt-groups $_karvelox_selections --from" ;;
    APPLY) flags+=" -n --dry-run --encoding" ;;
    UNDO) flags+=" -n --dry-run" ;;
    BROWSE) flags+=" --alt-groups $_karvelox_selections" ;;
    MENU | HISTORY | '?') ;;
    *) flags+=" -n --dry-run --alt-groups" ;;
  esac
  printf '%s' "$flags"
}

# The value words of COLUMN=VALUE, as whole words.
_karvelox_values() {
  local column=${1%%=*} words
  case ${column,,} in
    type) words=$_karvelox_types ;;
    status) words=$_karvelox_statuses ;;
    all_groups) words='yes no' ;;
    *_flags.[a-dA-D][1-8]) words='X O -' ;;
    *) return ;;
  esac
  local w
  for w in $words; do printf '%s\n' "$column=$w"; done
}

# The assignments of SET, or the conditions of --where, as far as typed:
# COLUMN= (read_flags. and the like lead on to one flag), then the values.
_karvelox_assignments() {
  local cur=$1 columns=$2 c b n
  if [[ $cur == *=* ]]; then
    _karvelox_values "$cur"
  elif [[ $cur == *_flags.* ]]; then
    for b in A B C D; do
      for n in 1 2 3 4 5 6 7 8; do printf '%s\n' "${cur%%.*}.$b$n="; done
    done
  else
    for c in $columns; do printf '%s\n' "$c="; done
    if [[ $3 == set ]]; then
      for c in read_flags write_flags sysop_flags all_flags; do printf '%s\n' "$c."; done
    fi
  fi
}

# COMP_WORDS joined again where the line has no blank between two of them,
# so "read_security=2" is one word whatever COMP_WORDBREAKS holds.
_karvelox_join() {
  _kvx_words=()
  local line=${COMP_LINE:0:COMP_POINT} i w j=-1
  if [[ -z $COMP_LINE ]]; then
    _kvx_words=("${COMP_WORDS[@]:0:COMP_CWORD+1}")
    return
  fi
  for ((i = 0; i <= COMP_CWORD; i++)); do
    w=${COMP_WORDS[i]}
    if ((j < 0)) || [[ $line == [[:space:]]* ]]; then
      line=${line#"${line%%[![:space:]]*}"}
      _kvx_words[++j]=$w
    else
      _kvx_words[j]+=$w
    fi
    line=${line#"$w"}
  done
}

_karvelox() {
  local _kvx_words
  _karvelox_join
  local cword=$((${#_kvx_words[@]} - 1))
  local cur=${_kvx_words[cword]} prev=
  ((cword > 0)) && prev=${_kvx_words[cword - 1]}
  COMPREPLY=()

  # The keyword: the first word that is neither a flag nor a flag's value;
  # the flags before it, which narrow the keywords that fit; the words
  # after it that are no flag (the parameters), counted.
  local keyword='' i w before='' params=0
  for ((i = 1; i < cword; i++)); do
    w=${_kvx_words[i]}
    case $w in
      --areas | --group | --name | --type | --where | --from | --columns | --encoding)
        [[ -z $keyword ]] && before+=" $w"
        ((i++)) ;;
      -*) [[ -z $keyword ]] && before+=" $w" ;;
      *)
        if [[ -z $keyword ]]; then
          keyword=${w^^}
          keyword=${keyword%\\}
        else
          ((params++))
        fi
        ;;
    esac
  done

  local candidates
  case $prev in
    --type) candidates=$(_karvelox_filter "$cur" <<<"$_karvelox_types") ;;
    --where) candidates=$(_karvelox_assignments "$cur" "$_karvelox_where_columns" where | _karvelox_filter "$cur") ;;
    --encoding) candidates=$(_karvelox_filter "$cur" <<<'cp1252 latin1 cp437 utf-8') ;;
    --areas | --group | --name | --from | --columns) return ;;
    *)
      if [[ $cur == -* ]]; then
        candidates=$(_karvelox_flags "$keyword" | _karvelox_filter "$cur")
      elif [[ -z $keyword ]]; then
        local words=$_karvelox_keywords
        case $before in
          *--csv* | *--json* | *--columns*) words=LIST ;;
          *--areas* | *--group* | *--name* | *--type* | *--where* | *--used* | *--all*) words='LIST SET' ;;
        esac
        # a word begun in lower case goes on in lower case
        [[ -n $cur && $cur == "${cur,,}" ]] && words=${words,,}
        candidates=$(_karvelox_filter "$cur" <<<"$words")
      elif [[ $keyword == @(READFLAGS|WRITEFLAGS|SYSOPFLAGS|ALLFLAGS) ]] && ((params == 3)); then
        local flag bank number
        flag=$(for bank in A B C D; do for number in 1 2 3 4 5 6 7 8; do printf '%s ' "$bank$number"; done; done)
        [[ $cur == "${cur,,}" && -n $cur ]] && flag=${flag,,}
        candidates=$(_karvelox_filter "$cur" <<<"$flag")
      elif [[ $keyword == @(READFLAGS|WRITEFLAGS|SYSOPFLAGS|ALLFLAGS) ]] && ((params == 4)); then
        local settings='ON OFF NULL'
        [[ $cur == "${cur,,}" && -n $cur ]] && settings=${settings,,}
        candidates=$(_karvelox_filter "$cur" <<<"$settings")
      elif [[ $keyword == @(ECHOINFO|COMBINED|FILEATTACH|ALLOWDELS) ]] && ((params == 3)); then
        local answers='YES NO'
        [[ $cur == "${cur,,}" && -n $cur ]] && answers=${answers,,}
        candidates=$(_karvelox_filter "$cur" <<<"$answers")
      elif [[ $keyword == SET ]]; then
        candidates=$(_karvelox_assignments "$cur" "${_karvelox_columns#area }" set | _karvelox_filter "$cur")
      elif [[ $keyword == APPLY ]]; then
        compopt -o filenames 2>/dev/null
        candidates=$(compgen -f -- "$cur")
      fi
      ;;
  esac
  [[ -n $candidates ]] || return
  mapfile -t COMPREPLY <<<"$candidates"

  # Readline replaces only the text after the last word break; an open
  # COLUMN= or a dotted flag waits for more.
  local c
  for c in "${COMPREPLY[@]}"; do
    [[ $c == *[=.] ]] && compopt -o nospace 2>/dev/null
  done
  if [[ $COMP_WORDBREAKS == *=* && $cur == *=* ]]; then
    local typed=${cur%=*}=
    COMPREPLY=("${COMPREPLY[@]#"$typed"}")
  fi
}
complete -F _karvelox karvelox
