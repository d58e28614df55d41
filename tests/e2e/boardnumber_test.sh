#!/bin/sh
# The real binary in plain mode on boards that number their own areas (the
# first word of each record): LIST's table, CSV and JSON show the numbers
# as board_number, --where selects by them, every keyword that writes
# warns once that area numbers are record positions and changes the same
# bytes as on the board without numbers; APPLY takes the column back and
# refuses a number that is not the board's; boards whose first words are
# zeros, copies or left-over bytes show nothing and warn of nothing; a
# board past one read block is judged on all its records.
BIN=$1 BOARD=$2
HERE=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
. "$HERE/lib.sh"
run() { RA=$TMP/b "$BIN" "$@" </dev/null; }
WARNING='karvelox: warning: this board numbers its own areas (LIST shows them as board_number); the area numbers used here are record positions, from 1'
areas=$(($(wc -c <"$BOARD/MESSAGES.RA") / 224))
[ "$areas" -ge 6 ] || skip_all "the sample board has fewer than 6 areas"

cp "$BOARD/MESSAGES.RA" "$TMP/plain.ra"
# Numbered: area 3 was deleted, so from the third record on each holds its
# place plus one.
cp "$TMP/plain.ra" "$TMP/numbered.ra"
# shellcheck disable=SC2046  # one number a record
number_areas "$TMP/numbered.ra" 1 2 $(seq 4 $((areas + 1)))
# numbered_of FILE: FILE with the same numbers written in.
numbered_of() {
  # shellcheck disable=SC2046
  number_areas "$1" 1 2 $(seq 4 $((areas + 1)))
}
fresh() { copy_board "$1" "$TMP/b"; }

# ---- LIST ---------------------------------------------------------------------------
fresh "$TMP/numbered.ra"
run LIST --csv >"$TMP/csv" 2>"$TMP/err" || fail "LIST --csv on a numbered board"
[ -s "$TMP/err" ] && fail "LIST --csv: standard error: $(cat "$TMP/err")"
RA=$TMP/b "$BIN" LIST --csv </dev/null 2>/dev/null | head -1 | grep -q '^area,board_number,name,type,' ||
  fail "LIST --csv: header $(head -1 "$TMP/csv")"
sed 1d "$TMP/csv" | cut -d, -f1,2 | awk -F, '$2 != ($1 < 3 ? $1 : $1 + 1) { bad = 1 } END { exit bad }' ||
  fail "LIST --csv: board numbers $(sed 1d "$TMP/csv" | cut -d, -f2 | head -5 | tr '\n' ' ')"
# The other columns are the ordinary board's.
copy_board "$TMP/plain.ra" "$TMP/p"
RA=$TMP/p "$BIN" LIST --csv </dev/null >"$TMP/plain.csv" 2>/dev/null
cut -d, -f2 --complement "$TMP/csv" | sed 1d >"$TMP/csv.rest"
sed 1d "$TMP/plain.csv" >"$TMP/plain.rest"
expect_same "$TMP/plain.rest" "$TMP/csv.rest" "LIST --csv: the columns but board_number"

run LIST 1 3 >"$TMP/table" 2>&1 || fail "LIST 1 3 on a numbered board"
grep -qx '  S sysop flags, banks A.B.C.D          RdSec WrSec SySec Kill Rcvd Limit Board' "$TMP/table" ||
  fail "LIST table: no Board heading: $(sed -n 8,12p "$TMP/table")"
grep -q "^Board: the board's own number of the area" "$TMP/table" || fail "LIST table: no legend line"
[ "$(grep '^  S ' "$TMP/table" | sed 1d | awk '{ print $NF }' | tr '\n' ' ')" = "1 2 4 " ] ||
  fail "LIST table: board numbers $(grep '^  S ' "$TMP/table")"
# the board number in a place of its own, after a blank, under its heading
grep '^  S [-XO?.]\{35\} ' "$TMP/table" | sed 1d | awk '{ if (substr($0, 75, 5) !~ /^ *[0-9]+$/) bad = 1 } END { exit bad }' ||
  fail "LIST table: a board number out of its place: $(grep '^  S ' "$TMP/table")"
awk 'length > 79 { bad = 1 } END { exit bad }' "$TMP/table" || fail "LIST table: a line wider than 79"

if command -v python3 >/dev/null 2>&1; then
  run LIST --json --areas 2-4 >"$TMP/json" 2>/dev/null
  got=$(python3 -c 'import json,sys; print(" ".join("%d:%d" % (o["area"], o["board_number"]) for o in json.load(sys.stdin)))' <"$TMP/json")
  [ "$got" = "2:2 3:4 4:5" ] || fail "LIST --json: $got"
else
  skip "python3 missing: the JSON is not read back"
fi
[ "$(run LIST --csv --where board_number=5 2>/dev/null | sed 1d | cut -d, -f1)" = 4 ] ||
  fail "--where board_number=5 does not select area 4"

# ---- every keyword that writes: one warning, the bytes of the plain board -----------
# Each line: what the run does (shell words). The numbered board must end as
# the plain board under the same run, with the numbers written in.
while IFS='|' read -r words; do
  [ -n "$words" ] || continue
  eval "set -- $words"
  fresh "$TMP/plain.ra"
  run "$@" >"$TMP/plain.out" 2>"$TMP/plain.err"
  drop_count_note "$TMP/plain.err"
  [ -s "$TMP/plain.err" ] && fail "$words on the plain board: standard error $(cat "$TMP/plain.err")"
  cp "$TMP/b/MESSAGES.RA" "$TMP/want"
  numbered_of "$TMP/want"
  fresh "$TMP/numbered.ra"
  run "$@" >"$TMP/out" 2>"$TMP/err"; rc=$?
  drop_count_note "$TMP/err"
  check_rc $rc 0 "$words"
  [ "$(cat "$TMP/err")" = "$WARNING" ] || fail "$words: standard error '$(cat "$TMP/err")'"
  expect_same "$TMP/plain.out" "$TMP/out" "$words: standard output"
  expect_same "$TMP/want" "$TMP/b/MESSAGES.RA" "$words: the board"
done <<'EOF_CASES'
READSEC 2 4 0 25
AGE 1 3 0 9
READFLAGS 1 5 0 A1 ON
ALLFLAGS 2 6 0 D8 OFF
MESSAGETYPE 1 2 0 2
COMBINED 3 3 0 YES
SET --areas 3-5 read_security=40 toggles=ECF
SET --all age=3
-n SET --areas 3 group=7
-n READSEC 1 2 0 20
EOF_CASES

# UNDO after a change: the warning once more, the numbered board back.
fresh "$TMP/numbered.ra"
run READSEC 2 4 0 25 >/dev/null 2>&1
run UNDO >"$TMP/out" 2>"$TMP/err"; rc=$?
check_rc $rc 0 "UNDO"
[ "$(cat "$TMP/err")" = "$WARNING" ] || fail "UNDO: standard error '$(cat "$TMP/err")'"
expect_same "$TMP/numbered.ra" "$TMP/b/MESSAGES.RA" "UNDO: the board"

# ---- APPLY ----------------------------------------------------------------------------
fresh "$TMP/numbered.ra"
run APPLY "$TMP/csv" >"$TMP/out" 2>"$TMP/err"; rc=$?
check_rc $rc 0 "APPLY of LIST --csv"
grep -q "^0 areas changed, $areas already held the values\.\$" "$TMP/out" ||
  fail "APPLY of LIST --csv: $(tail -3 "$TMP/out")"
[ "$(cat "$TMP/err")" = "$WARNING" ] || fail "APPLY of LIST --csv: standard error '$(cat "$TMP/err")'"
expect_same "$TMP/numbered.ra" "$TMP/b/MESSAGES.RA" "APPLY of LIST --csv"
[ -e "$TMP/b/messages.old" ] && fail "APPLY of LIST --csv: a backup for no change"

# A cell edited beside the board numbers: the change, the numbers kept.
awk -F, -v OFS=, 'NR == 4 { $8 = 33 } { print }' "$TMP/csv" >"$TMP/edit.csv"
run APPLY "$TMP/edit.csv" >"$TMP/out" 2>/dev/null
grep -q '^  3 .*: read_security .* -> 33$' "$TMP/out" || fail "APPLY an edit: $(cat "$TMP/out")"
[ "$(u16 "$TMP/b/MESSAGES.RA" 3 52)" = 33 ] || fail "APPLY an edit: read_security of area 3"
[ "$(u16 "$TMP/b/MESSAGES.RA" 3 0)" = 4 ] || fail "APPLY an edit: board number of area 3"

# A board number that is not the board's refuses the whole file; an empty
# cell compares nothing.
while IFS='|' read -r what prog why; do
  [ -n "$what" ] || continue
  awk -F, -v OFS=, "$prog { print }" "$TMP/csv" >"$TMP/f.csv"
  fresh "$TMP/numbered.ra"
  run APPLY "$TMP/f.csv" >"$TMP/out" 2>"$TMP/err"; rc=$?
  if [ -z "$why" ]; then
    check_rc $rc 0 "$what"
    continue
  fi
  check_rc $rc 1 "$what"
  grep -qxF "karvelox: $TMP/f.csv: $why" "$TMP/err" || fail "$what: reason '$(cat "$TMP/err")'"
  grep -q '^  [0-9]' "$TMP/out" && fail "$what: an area line"
  expect_same "$TMP/numbered.ra" "$TMP/b/MESSAGES.RA" "$what: the board"
  only_files "$what" "$TMP/b" MESSAGES.RA
done <<'EOF_CASES'
a board number changed|NR == 4 { $2 = 9; $8 = 1 }|row 4, column board_number: area 3 holds board number 4, not 9; board_number is the board's own number, not a setting
two changed: the first row named|NR == 6 { $2 = 1 } NR == 3 { $2 = 7 }|row 3, column board_number: area 2 holds board number 2, not 7; board_number is the board's own number, not a setting
not a number|NR == 2 { $2 = "x" }|row 2, column board_number: a board number from 0 to 65535, not "x"
an empty cell|NR == 4 { $2 = "" }|
EOF_CASES
fresh "$TMP/numbered.ra"
run SET --areas 3 board_number=3 >/dev/null 2>"$TMP/err"; rc=$?
check_rc $rc 1 "SET board_number"
grep -q "^karvelox: SET: board_number is the board's own number" "$TMP/err" ||
  fail "SET board_number: $(cat "$TMP/err")"
expect_same "$TMP/numbered.ra" "$TMP/b/MESSAGES.RA" "SET board_number: the board"

# ---- first words that are no numbering ---------------------------------------------
# Each line: what the first words are, then the words (shell words, one a record).
while IFS='|' read -r what words; do
  [ -n "$what" ] || continue
  cp "$TMP/plain.ra" "$TMP/other.ra"
  # shellcheck disable=SC2086
  eval "number_areas \"\$TMP/other.ra\" $words"
  fresh "$TMP/other.ra"
  run LIST --csv >"$TMP/out" 2>/dev/null
  expect_same "$TMP/plain.csv" "$TMP/out" "$what: LIST --csv"
  run READSEC 1 2 0 77 >/dev/null 2>"$TMP/err"
  [ -s "$TMP/err" ] && fail "$what: READSEC warned: $(cat "$TMP/err")"
done <<EOF_CASES
numbers that are the places|$(seq 1 "$areas" | tr '\n' ' ')
one word copied into every record|$(yes 4660 | head -n "$areas" | tr '\n' ' ')
a numbering with one used record at zero|1 2 0 $(seq 5 $((areas + 1)) | tr '\n' ' ')
left-over bytes far past the board|40000 51966 12345 $(seq 4 "$areas" | tr '\n' ' ')
EOF_CASES

# ---- a board past one read block --------------------------------------------------------
# 1500 areas numbered from 1, every tenth one missing: judged on all of
# them; then the same with a used record at zero past the first block.
repeat_board "$TMP/plain.ra" 1500 "$TMP/big.ra"
# shellcheck disable=SC2046
number_areas "$TMP/big.ra" $(seq 1 1700 | awk '$1 % 10' | head -1500)
fresh "$TMP/big.ra"
run LIST --csv >"$TMP/out" 2>/dev/null
[ "$(sed 1d "$TMP/out" | wc -l)" = 1500 ] || fail "1500 areas: $(sed 1d "$TMP/out" | wc -l) rows"
[ "$(sed -n '2p;1001p;1501p' "$TMP/out" | cut -d, -f1,2 | tr '\n' ' ')" = "1,1 1000,1111 1500,1666 " ] ||
  fail "1500 areas: board numbers $(sed -n '2p;1001p;1501p' "$TMP/out" | cut -d, -f1,2 | tr '\n' ' ')"
cp "$TMP/big.ra" "$TMP/big0.ra"
# shellcheck disable=SC2046
number_areas "$TMP/big0.ra" $(seq 1 1199 | sed 's/.*/-/') 0
fresh "$TMP/big0.ra"
run LIST --csv >"$TMP/out" 2>/dev/null
head -1 "$TMP/out" | grep -q board_number && fail "1500 areas, one at zero: a board_number column"
[ "$(sed 1d "$TMP/out" | wc -l)" = 1500 ] || fail "1500 areas, one at zero: $(sed 1d "$TMP/out" | wc -l) rows"
run SET --areas 1-2 age=5 >/dev/null 2>"$TMP/err"
[ -s "$TMP/err" ] && fail "1500 areas, one at zero: SET warned: $(cat "$TMP/err")"

finish
