#!/bin/sh
# The real binary in plain mode on a scratch board: flags mean the same
# wherever they stand (before the keyword, after it, among the parameters),
# unknown and misfitting flags are refused with nothing touched, and every
# refusal keeps its line on standard output and says why on standard error.
BIN=$1 BOARD=$2
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "$0")/lib.sh"
fresh() { copy_board "$BOARD/MESSAGES.RA" "$TMP/b"; }
# run ARGS: one run on the scratch board; output to $TMP/out and $TMP/err.
run() { RA=$TMP/b KARVELOX_LOG=off "$BIN" "$@" </dev/null >"$TMP/out" 2>"$TMP/err"; }
# err_is TEXT WHAT: standard error is exactly the one line TEXT.
err_is() {
  printf '%s\n' "$1" | cmp -s - "$TMP/err" || fail "$2: standard error '$(cat "$TMP/err")', expected '$1'"
}

RANGE='First Message Base  : 1
Last Message Base   : 2
Group Number        : ALL GROUPS'

# ---- a flag after the keyword or among the parameters ---------------------------

# Each line: the dry run written before the keyword, then the same run with
# the flag elsewhere. Both transcripts are the same and nothing is written.
fresh
snapshot "$TMP/b" >"$TMP/before"
while IFS='|' read -r first moved; do
  # shellcheck disable=SC2086  # the words are the arguments
  run $first; rc=$?
  check_rc $rc 0 "$first"
  cp "$TMP/out" "$TMP/want"
  grep -q ' would change, ' "$TMP/want" || fail "$first: not a dry run"
  # shellcheck disable=SC2086
  run $moved; rc=$?
  check_rc $rc 0 "$moved"
  expect_same "$TMP/want" "$TMP/out" "$moved: transcript differs from $first"
  [ -s "$TMP/err" ] && fail "$moved: standard error: $(cat "$TMP/err")"
  snapshot "$TMP/b" >"$TMP/after"
  expect_same "$TMP/before" "$TMP/after" "$moved changed the board directory"
done <<'EOF'
-n WRITESEC 1 3 0 77|WRITESEC 1 3 0 77 --dry-run
-n READFLAGS 1 2 0 A1 ON|READFLAGS 1 2 0 A1 ON -n
-n READSEC 1 3 0 9|READSEC -n 1 3 0 9
-n READSEC 1 3 0 9|READSEC 1 3 --dry-run 0 9
-n READSEC 1 3 0 9|READSEC 1 3 0 9 x y z -n
-n ALLFLAGS 1 9 0 c1 null|ALLFLAGS 1 9 0 -n c1 null
-n MESSAGETYPE 1 40 4 2|MESSAGETYPE 1 40 4 2 -n
-n ECHOINFO 1 5 0 no|ECHOINFO 1 5 0 no --dry-run
--alt-groups -n READSEC 1 40 5 33|READSEC 1 40 5 33 -n --alt-groups
--alt-groups -n READSEC 1 40 5 33|READSEC 1 40 --alt-groups 5 -n 33
EOF

# The real run with --alt-groups after the keyword selects by alternate groups.
fresh
run READSEC 1 40 5 33 --alt-groups; rc=$?
check_rc $rc 0 "READSEC 1 40 5 33 --alt-groups"
changed=$(cmp -l "$BOARD/MESSAGES.RA" "$TMP/b/MESSAGES.RA" | awk '{ print int(($1 - 1) / 224) + 1 }' | sort -nu | tr '\n' ' ')
[ "$changed" = "11 15 16 17 18 " ] || fail "READSEC ... --alt-groups changed areas $changed"

# --csv after LIST, or among its numbers, writes the CSV, not the table.
fresh
run --csv LIST; cp "$TMP/out" "$TMP/all.csv"
run --csv LIST 1 40 3; cp "$TMP/out" "$TMP/group3.csv"
head -n 1 "$TMP/all.csv" | grep -q '^area,name,type,status,' || fail "--csv LIST: no CSV header"
grep -qF 'KARVELOX' "$TMP/all.csv" && fail "--csv LIST: a banner in the CSV"
for args in "LIST --csv" "LIST --csv 1 40 3" "LIST 1 --csv 40 3" "LIST 1 40 3 --csv"; do
  # shellcheck disable=SC2086
  run $args; rc=$?
  check_rc $rc 0 "$args"
  case $args in *3*) want=$TMP/group3.csv ;; *) want=$TMP/all.csv ;; esac
  expect_same "$want" "$TMP/out" "$args is not the CSV"
done

# --help and --version after the keyword: the same as alone; no board read.
fresh
snapshot "$TMP/b" >"$TMP/before"
RA=$TMP/b "$BIN" --help </dev/null >"$TMP/help"
run READSEC 1 2 0 5 --help; rc=$?
check_rc $rc 0 "READSEC 1 2 0 5 --help"
expect_same "$TMP/help" "$TMP/out" "--help after the keyword"
grep -qxF 'Flags, anywhere on the command line:' "$TMP/help" || fail "--help: the flags heading"
run AGE 1 -h; rc=$?
check_rc $rc 0 "AGE 1 -h"
expect_same "$TMP/help" "$TMP/out" "-h among the parameters"
run AGE --version 1 2 0 5; rc=$?
check_rc $rc 0 "AGE --version"
[ "$(cat "$TMP/out")" = "KARVELOX 2.03" ] || fail "--version after the keyword: $(cat "$TMP/out")"
snapshot "$TMP/b" >"$TMP/after"
expect_same "$TMP/before" "$TMP/after" "--help or --version after the keyword changed the board"

# Negative numbers stay parameters, after the keyword and among the flags.
fresh
run COUNTKILL 1 1 0 -1; rc=$?
check_rc $rc 0 "COUNTKILL 1 1 0 -1"
[ "$(u16 "$TMP/b/MESSAGES.RA" 1 50)" = 65535 ] ||
  fail "COUNTKILL -1 stored $(u16 "$TMP/b/MESSAGES.RA" 1 50)"
run -n READSEC 2 2 0 '-$14'; rc=$?
check_rc $rc 0 "-n READSEC 2 2 0 -\$14"
grep -qxF 'Changing Area # 2 : General Chatter : 10 -> 65516' "$TMP/out" || fail "-\$14 as a value: $(grep 'Area # 2' "$TMP/out")"
run GROUP -5 2 0 7; rc=$?
check_rc $rc 0 "GROUP -5 2 0 7"
grep -qxF 'First Message Base  : -5' "$TMP/out" || fail "-5 as the first area"

# -n with UNDO is a dry run: the areas that differ, and nothing changed;
# the same wherever the flag stands.
fresh
run READSEC 1 3 0 77
snapshot "$TMP/b" >"$TMP/before"
run -n UNDO; rc=$?
check_rc $rc 0 "-n UNDO"
grep -qxF 'Dry run: nothing changed.' "$TMP/out" || fail "-n UNDO: $(tail -5 "$TMP/out")"
grep -qxF 'UNDO done.' "$TMP/out" && fail "-n UNDO says it undid"
snapshot "$TMP/b" >"$TMP/after"
expect_same "$TMP/before" "$TMP/after" "-n UNDO changed the directory"
cp "$TMP/out" "$TMP/want"
[ -s "$TMP/err" ] && fail "-n UNDO: standard error: $(cat "$TMP/err")"
grep -qxF '3 areas differ: 1 2 3' "$TMP/want" || fail "-n UNDO: $(cat "$TMP/want")"
run UNDO -n; rc=$?
check_rc $rc 0 "UNDO -n"
expect_same "$TMP/want" "$TMP/out" "UNDO -n differs from -n UNDO"

# ---- unknown flags ---------------------------------------------------------------

# A "--" word that is no flag, anywhere: the banner and the invalid-option
# line, the reason, exit 1, nothing touched.
printf '%s\n%s\n' "$BANNER" "$INVALID" >"$TMP/invalid"
fresh
snapshot "$TMP/b" >"$TMP/before"
unknown_flag() {  # reason, arguments...
  why=$1
  shift
  run "$@"; rc=$?
  check_rc $rc 1 "$*"
  err_is "$why" "$*"
  expect_same "$TMP/invalid" "$TMP/out" "$*: standard output"
  snapshot "$TMP/b" >"$TMP/after"
  expect_same "$TMP/before" "$TMP/after" "$* changed the board directory"
}
for args in "--bogus READSEC 1 3 0 9" "READSEC --bogus 1 3 0 9" "READSEC 1 3 0 --bogus 9" \
  "READSEC 1 3 0 9 --bogus" "READSEC 1 3 0 9 x y z --bogus" "-n READSEC 1 3 0 9 --bogus" \
  "--bogus" "--help --bogus" "LIST --csv --bogus" "MENU --bogus" "READSEC 1 3 0 9 --bogus --bogus"; do
  # shellcheck disable=SC2086
  unknown_flag 'karvelox: unknown flag --bogus' $args
done
unknown_flag 'karvelox: unknown flag --DRY-RUN' READSEC 1 3 0 9 --DRY-RUN
unknown_flag 'karvelox: unknown flag --' READSEC 1 3 0 9 --
# The word is escaped: a byte that is not UTF-8 shows as \xff.
unknown_flag 'karvelox: unknown flag --x\xff' READSEC "--x$(printf '\377')" 1 3 0 9
# A single "-" before the keyword that is neither a flag nor a number.
unknown_flag 'karvelox: unknown flag -x' -x AGE 1 2 0 5
unknown_flag 'karvelox: unknown flag -GROUP' -GROUP 1 2
unknown_flag 'karvelox: unknown flag -' - AGE 1 2 0 5

# ---- flags that do not fit the keyword ---------------------------------------------

# Refused before anything is shown: nothing on standard output.
fresh
snapshot "$TMP/b" >"$TMP/before"
while IFS='|' read -r args why; do
  # shellcheck disable=SC2086
  run $args; rc=$?
  check_rc $rc 1 "$args"
  err_is "karvelox: $why" "$args"
  [ -s "$TMP/out" ] && fail "$args wrote to standard output: $(cat "$TMP/out")"
  snapshot "$TMP/b" >"$TMP/after"
  expect_same "$TMP/before" "$TMP/after" "$args changed the board directory"
done <<'EOF'
--csv READSEC 1 2 0 5|--csv applies only to LIST, not to READSEC
READSEC 1 2 0 5 --csv|--csv applies only to LIST, not to READSEC
READSEC 1 --csv 2 0 5|--csv applies only to LIST, not to READSEC
UNDO --csv|--csv applies only to LIST, not to UNDO
--csv ?|--csv applies only to LIST, not to ?
--csv MENU|--csv applies only to LIST, not to MENU
UNDO --alt-groups|--alt-groups applies only to LIST and the change options, not to UNDO
--alt-groups UNDO|--alt-groups applies only to LIST and the change options, not to UNDO
MENU --alt-groups|--alt-groups applies only to LIST and the change options, not to MENU
-n MENU|--dry-run does not apply to MENU
MENU --dry-run|--dry-run does not apply to MENU
EOF

# ---- every refusal says why --------------------------------------------------------

# refused REASON INPUT ARGS... with the transcript after the banner on
# standard input: exit 1, standard output exactly the banner and that
# transcript, standard error exactly "karvelox: REASON", the board untouched.
# INPUT (a printf format) answers the prompts.
refused() {
  why=$1 input=$2
  shift 2
  { printf '%s\n' "$BANNER"; cat; } >"$TMP/want"
  fresh
  snapshot "$TMP/b" >"$TMP/before"
  # shellcheck disable=SC2059
  printf "$input" | RA=$TMP/b KARVELOX_LOG=off "$BIN" "$@" >"$TMP/out" 2>"$TMP/err"; rc=$?
  check_rc $rc 1 "$*"
  err_is "karvelox: $why" "$*"
  expect_same "$TMP/want" "$TMP/out" "$*: standard output"
  snapshot "$TMP/b" >"$TMP/after"
  expect_same "$TMP/before" "$TMP/after" "$* changed the board directory"
}

refused 'AGE takes 0 to 255, not 300' '' AGE 1 2 0 300 <<EOF
Changing Message Areas Ages

$RANGE
age of : 300

$FAILURE
EOF
refused 'AGE takes 0 to 255; 20x is not a number' '' AGE 1 2 0 20x <<EOF
Changing Message Areas Ages

$RANGE
age of : 20x

$FAILURE
EOF
refused 'DAYSKILL takes 0 to 255; no value was given' '\n' DAYSKILL 1 2 0 <<EOF
Changing Message Areas # Days to Kill Messages

$RANGE
Change message areas 1 through 2 to Kill Messages after day # 

$FAILURE
EOF
refused 'READSEC takes -32768 to 65535, not 70000' '' READSEC 1 2 0 70000 <<EOF
Changing Message Areas Read Security

$RANGE
READ security of : 70000

$FAILURE
EOF
refused 'COUNTKILL takes -32768 to 65535; $1G is not a number' '' COUNTKILL 1 2 0 '$1G' <<EOF
Changing Message Areas # Message Limit per base

$RANGE
Limit Message number to: \$1G

$FAILURE
EOF
# The dry run refuses the same value with the same reason.
refused 'GROUP takes -32768 to 65535, not -40000' '' GROUP 1 2 0 -40000 -n <<EOF
Changing Message Areas Group Numbers

$RANGE
group # -40000

$FAILURE
EOF
refused 'E9 is no flag: a bank letter A-D and a number 1-8' '' READFLAGS 1 2 0 E9 ON <<EOF
Changing READ Flag Settings

$RANGE
Flag to be changed  : E9
Flag E9 will be set : ON

$FAILURE
EOF
refused '-x is no flag: a bank letter A-D and a number 1-8' '' WRITEFLAGS 1 2 0 -x ON <<EOF
Changing WRITE Flag Settings

$RANGE
Flag to be changed  : -x
Flag -x will be set : ON

$FAILURE
EOF
refused 'MAYBE is no flag setting: ON, OFF or NULL' '' ALLFLAGS 1 2 0 A1 MAYBE <<EOF
Changing READ/WRITE/SYSOP Flag Settings

$RANGE
Flag to be changed  : A1
Flag A1 will be set : MAYBE

$FAILURE
EOF
refused 'no flag setting was given: ON, OFF or NULL' '\n' SYSOPFLAGS 1 2 0 D8 <<EOF
Changing SYSOP Flag Settings

$RANGE
Flag to be changed  : D8
Set Flag D8 ON/OFF/NULL ? : 

$FAILURE
EOF
refused 'MESSAGETYPE takes 1 to 3 (1=Local, 2=Netmail, 3=Echomail), not 4' '' MESSAGETYPE 1 2 0 4 <<EOF
Changing the Type of Message Areas

$RANGE
Message Areas Type : 
$FAILURE
EOF
refused 'MESSAGESTAT takes 1 to 5 (1=Pvt/Pub, 2=Private, 3=Public, 4=Read Only, 5=No Replies); x is not a number' \
  '' MESSAGESTAT 1 2 0 x <<EOF
Changing the STATUS of Message Areas

$RANGE
Message Areas Type : 
$FAILURE
EOF
refused 'ECHOINFO takes YES or NO, not MAYBE' '' ECHOINFO 1 2 0 MAYBE <<EOF
Setting the Echoinfo option

$RANGE

$FAILURE
EOF
refused 'ALLOWDELS takes YES or NO; no value was given' '\n' ALLOWDELS 1 2 0 <<EOF
Setting the Allow Message Deletes option

$RANGE

Allow Message Deleting for areas 1 through 2? YES/NO: 

$FAILURE
EOF
# An unknown option: the nearest keyword, or where to look.
refused 'unknown option READSECC; did you mean READSEC?' '' READSECC 1 2 0 5 <<EOF
$INVALID
EOF
refused 'unknown option readsecc; did you mean READSEC?' '' readsecc 1 2 0 5 <<EOF
$INVALID
EOF
refused 'unknown option lsit; did you mean LIST?' '' lsit <<EOF
$INVALID
EOF
refused 'unknown option UNOD; did you mean UNDO?' '' UNOD <<EOF
$INVALID
EOF
refused 'unknown option MENUE; did you mean MENU?' '' MENUE <<EOF
$INVALID
EOF
refused 'unknown option FROBNICATE; KARVELOX ? lists the options' '' FROBNICATE 1 2 <<EOF
$INVALID
EOF
refused 'unknown option -5; KARVELOX ? lists the options' '' -5 AGE <<EOF
$INVALID
EOF
refused "unknown option $(printf 'caf\303\251'); KARVELOX ? lists the options" '' "$(printf 'caf\303\251')" <<EOF
$INVALID
EOF

# MENU without a terminal says which is not one (here neither); nothing on
# standard output.
fresh
run MENU; rc=$?
check_rc $rc 1 "MENU without a terminal"
err_is 'karvelox: MENU needs a terminal: neither standard input nor standard output is one' "MENU without a terminal"
[ -s "$TMP/out" ] && fail "MENU without a terminal wrote to standard output"

finish
