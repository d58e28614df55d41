#!/bin/sh
# The bash completion: a table of command lines and the words offered at
# their end, as bash splits them with '=' a word break (its default),
# without it, and without COMP_LINE; then that it knows every keyword of
# the program's table, every column of LIST --csv and every flag --help
# lists, and that the program takes every flag and value word it offers.
# Arguments: $1 the binary, $2 the sample-board directory.
[ -n "$BASH_VERSION" ] || exec bash "$0" "$@"
BIN=$1
SAMPLE=$(cd "$2" && pwd)
HERE=$(cd "$(dirname "$0")" && pwd)
SRC=$(cd "$HERE/../.." && pwd)
# shellcheck source=tests/e2e/lib.sh
. "$HERE/lib.sh"
# shellcheck source=completion/karvelox.bash
. "$SRC/completion/karvelox.bash"
export LC_ALL=C

# split LINE BREAKS: SPLIT holds the words of LINE as bash gives them to a
# completion: blanks between words, a quoted part stays in its word, and
# each '=' is a word of its own when BREAKS has it. An empty word follows
# a blank at the end.
split() {
  local line=$1 breaks=$2 word='' quote='' c i
  SPLIT=()
  for ((i = 0; i < ${#line}; i++)); do
    c=${line:i:1}
    if [[ -n $quote ]]; then
      word+=$c
      [[ $c == "$quote" ]] && quote=
    elif [[ $c == [\'\"] ]]; then
      word+=$c quote=$c
    elif [[ $c == ' ' ]]; then
      [[ -n $word ]] && SPLIT+=("$word")
      word=
    elif [[ $c == = && $breaks == *=* ]]; then
      [[ -n $word ]] && SPLIT+=("$word")
      SPLIT+=("=")
      word=
    else
      word+=$c
    fi
  done
  if [[ -n $word || $line == *' ' ]]; then SPLIT+=("$word"); fi
}

# offered MODE LINE: the words offered at the end of LINE, each with what
# readline keeps of the typed word before it, sorted, on one line. MODE:
# breaks ('=' breaks words), whole (it does not), bare (no COMP_LINE).
offered() {
  local mode=$1 line=$2 typed=${2##* } kept=
  local COMP_WORDBREAKS=$' \t\n"\'><=;|&(:' COMP_LINE=$line COMP_POINT=${#2}
  [[ $mode == breaks ]] || COMP_WORDBREAKS=${COMP_WORDBREAKS//=/}
  [[ $mode == bare ]] && COMP_LINE='' COMP_POINT=0
  split "$line" "$COMP_WORDBREAKS"
  local COMP_WORDS=("${SPLIT[@]}") COMP_CWORD=$((${#SPLIT[@]} - 1)) COMPREPLY=()
  [[ $mode == breaks && $typed == *=* ]] && kept=${typed%=*}=
  _karvelox 2>/dev/null
  ((${#COMPREPLY[@]})) || return 0
  printf "$kept%s\n" "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}

mkdir "$TMP/files" "$TMP/files/sub" && : >"$TMP/files/areas.csv" && : >"$TMP/files/all.csv"
cd "$TMP/files" || exit 1

# Each case: the line | the words offered, exactly.
while IFS='|' read -r line want; do
  [[ -z $line || $line == '#'* ]] && continue
  for mode in breaks whole bare; do
    # without COMP_LINE only the words bash gave are known: skip what
    # needs them joined again
    [[ $mode == bare && $line == *=* ]] && continue
    got=$(offered $mode "$line")
    [[ $got == "$want" ]] || fail "$mode: '$line' offers '$got', expected '$want'"
  done
done <<'EOF'
# keywords, in the case they were begun in, after flags and their values
karvelox rea|readflags readsec realnames
karvelox REA|READFLAGS READSEC REALNAMES
karvelox --where area=1 --csv LI|LIST
karvelox --group 3 -n SE|SET
karvelox --name '*Sysop Chat*' LI|LIST
karvelox --name '*Sysop Chat*' AP|
karvelox -n HIS|HISTORY
karvelox MESSAGE|MESSAGESTAT MESSAGETYPE
# keywords only where they fit the flags before them
karvelox --csv |LIST
karvelox --json l|list
karvelox --where age=0 |LIST SET
karvelox --group 3 S|SET
# the values after a flag name and after the toggles
karvelox READFLAGS 1 5 0 A|A1 A2 A3 A4 A5 A6 A7 A8
karvelox READFLAGS 1 5 0 A1 |NULL OFF ON
karvelox allflags 1 5 0 d8 o|off on
karvelox ECHOINFO 1 5 0 |NO YES
karvelox ALLOWDELS 1 5 0 y|yes
karvelox HANDLES 1 5 0 |
# the flags that fit the keyword
karvelox --c|--columns --csv
karvelox -|--all --alt-groups --areas --columns --csv --dry-run --group --help --json --name --type --used --version --where -h -n
karvelox LIST --|--all --alt-groups --areas --columns --csv --group --help --json --name --type --used --version --where
karvelox SET --all --|--all --alt-groups --areas --dry-run --from --group --help --name --type --used --version --where
karvelox READSEC 1 50 -|--alt-groups --dry-run --help --version -h -n
karvelox UNDO -|--dry-run --help --version -h -n
karvelox APPLY -|--dry-run --encoding --help --version -h -n
karvelox APPLY --encoding c|cp1252 cp437
karvelox MENU -|--help --version -h
karvelox HISTORY -|--help --version -h
# the selections' values
karvelox LIST --type |Echo Local Net
karvelox LIST --type E|Echo
karvelox LIST --areas |
karvelox SET --group |
karvelox SET --name |
karvelox SET --areas 15-21 --from |
karvelox LIST --where read_s|read_security=
karvelox LIST --where ar|area=
karvelox LIST --where alt|alt_groups=
karvelox LIST --where bo|board_number=
karvelox SET --all bo|
karvelox LIST --where type=|type=Echo type=Local type=Net
karvelox LIST --where status=P|status=Private status=Public status=Pvt/Pub
karvelox LIST --where status=R|status=ReadOnly
karvelox LIST --where age=|
# SET's assignments, one flag at a time, the value words
karvelox SET --all read_|read_flags. read_flags= read_security=
karvelox SET --all all_|all_flags. all_groups=
karvelox set --all ag|age=
karvelox SET --all area|
karvelox SET --all all_groups=|all_groups=no all_groups=yes
karvelox SET --all type=N|type=Net
karvelox SET --all status=No|status=NoReply
karvelox SET --all all_flags.A|all_flags.A1= all_flags.A2= all_flags.A3= all_flags.A4= all_flags.A5= all_flags.A6= all_flags.A7= all_flags.A8=
karvelox SET --all sysop_flags.D|sysop_flags.D1= sysop_flags.D2= sysop_flags.D3= sysop_flags.D4= sysop_flags.D5= sysop_flags.D6= sysop_flags.D7= sysop_flags.D8=
karvelox SET --all read_flags.B7=|read_flags.B7=- read_flags.B7=O read_flags.B7=X
karvelox SET --all toggles=|
karvelox -n SET --name '*Sysop Chat*' toggl|toggles=
karvelox SET --areas 15-21 --from 14 mess|message_limit=
# APPLY's file
karvelox APPLY |all.csv areas.csv sub
karvelox APPLY ar|areas.csv
karvelox -n APPLY a|all.csv areas.csv
EOF

# The keywords of the program's table, and MENU, which is not in it (the
# help keyword "?" is a glob character and not offered).
all_offered=" $(offered breaks 'karvelox ') "
table=$(sed -n 's/^ *{"\([A-Z][A-Z]*\)\\\\", Opt[A-Za-z]*},$/\1/p' "$SRC/src/base/keywords.cpp")
[ "$(echo "$table" | wc -w)" -ge 25 ] || fail "too few keywords read from keywords.cpp: $table"
for k in $table MENU; do
  [[ $all_offered == *" $k "* ]] || fail "the completion does not offer the keyword $k"
done

# The columns of LIST --csv on the sample board: --where takes each, SET
# all but area.
header=$(RA=$SAMPLE "$BIN" --csv LIST </dev/null | head -n 1)
[[ $header == area,name,* ]] || fail "LIST --csv header: $header"
where=" $(offered breaks 'karvelox LIST --where ') " set=" $(offered breaks 'karvelox SET --all ') "
for c in ${header//,/ }; do
  [[ $where == *" $c= "* ]] || fail "--where does not offer the column $c"
  [[ $c == area || $set == *" $c= "* ]] || fail "SET does not offer the column $c"
done
[[ $set == *" area= "* ]] && fail "SET offers area="

# Every type and status the sample board shows is offered after type= and
# status=, and the program takes every value word offered.
offers_type=" $(offered whole 'karvelox SET --all type=') "
offers_status=" $(offered whole 'karvelox SET --all status=') "
RA=$SAMPLE "$BIN" --json LIST </dev/null | grep -o '"\(type\|status\)":"[^"]*"' | sort -u |
  tr -d '"' | tr : = >"$TMP/shown"
[ -s "$TMP/shown" ] || fail "no type or status read from LIST --json"
while read -r shown; do
  [[ $offers_type$offers_status == *" $shown "* ]] || fail "$shown is not offered"
done <"$TMP/shown"
new_board "$SAMPLE"
for a in $offers_type $offers_status $(offered whole 'karvelox SET --all all_groups=') \
  $(offered whole 'karvelox SET --all all_flags.C3=') $(offered whole 'karvelox SET --all read_flags.D8='); do
  RA=$BOARD "$BIN" -n SET --all "$a" </dev/null >/dev/null 2>"$TMP/err" ||
    fail "the program refuses the offered $a: $(cat "$TMP/err")"
done
for t in $(offered whole 'karvelox LIST --type '); do
  RA=$BOARD "$BIN" --csv LIST --type "$t" </dev/null >/dev/null 2>"$TMP/err" ||
    fail "the program refuses --type $t: $(cat "$TMP/err")"
done

# What is typed is never run nor globbed: the words offered hold it, and
# are matched as text, not expanded.
printf '#!/bin/sh\n: >"%s/ran"\n' "$PWD" >mk && chmod +x mk
for line in 'karvelox SET --all $(mk)read_flags.' 'karvelox SET --all `mk`age' \
  'karvelox --where $(mk)name=' 'karvelox SET --all *' 'karvelox $(mk)' 'karvelox LIST --type $(mk)'; do
  for mode in breaks whole; do
    PATH=$PWD:$PATH offered $mode "$line" >/dev/null
    [ -e ran ] && fail "$mode: completing '$line' ran what was typed"
    rm -f ran
  done
done
[[ $(offered whole 'karvelox SET --all $(x)read_flags.') == *'$(x)read_flags.A1='* ]] ||
  fail "a typed \$(x) is not offered back as typed"

# The flags: each one --help lists is offered, and the program takes each
# one offered where it is offered (given its value): before the keyword,
# and after SET, which takes them all but APPLY's own.
flags=" $(offered breaks 'karvelox -') $(offered breaks 'karvelox SET -') $(offered breaks 'karvelox APPLY -') "
RA=$TMP/none "$BIN" --help </dev/null | sed 1,33d >"$TMP/help"
grep -o -- '-\(-[a-z][a-z-]*\|[a-z]\)\b' "$TMP/help" | sort -u >"$TMP/helpflags"
[ "$(wc -l <"$TMP/helpflags")" -ge 10 ] || fail "too few flags read from --help"
while read -r f; do
  [[ $flags == *" $f "* ]] || fail "the flag $f of --help is not offered"
done <"$TMP/helpflags"
value_of() { case $1 in --areas | --group | --name | --type | --where | --from | --columns) echo 1 ;; esac; }
for f in $(offered breaks 'karvelox -'); do
  value=$(value_of "$f")
  RA=$TMP/none "$BIN" "$f" ${value:+"$value"} LIST --help </dev/null >"$TMP/out" 2>&1 ||
    fail "the program does not take the offered flag $f before the keyword: $(tail -n 1 "$TMP/out")"
done
for f in $(offered breaks 'karvelox SET -'); do
  value=$(value_of "$f")
  RA=$TMP/none "$BIN" SET "$f" ${value:+"$value"} --help </dev/null >"$TMP/out" 2>&1 ||
    fail "the program does not take the offered flag $f after SET: $(tail -n 1 "$TMP/out")"
done

finish
