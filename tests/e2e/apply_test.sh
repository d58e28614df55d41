#!/bin/sh
# The real binary in plain mode: APPLY of what LIST --csv wrote changes
# nothing; one cell and a hundred areas edited give the file SET gives, in
# the forms spreadsheets write (byte-order mark, CRLF, every field quoted,
# an empty last line); each refusal touches nothing; the dry run; UNDO.
BIN=$1 BOARD=$2
HERE=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
. "$HERE/lib.sh"
new_board "$BOARD"
cp "$BOARD/MESSAGES.RA" "$TMP/board.before"
fresh() { copy_board "$TMP/board.before" "$TMP/b"; }
run() { RA=$TMP/b "$BIN" "$@" </dev/null; }
run_in() { RA=$1 && shift && RA=$RA "$BIN" "$@" </dev/null; }
areas=$(($(wc -c <"$TMP/board.before") / 224))

# spreadsheet FILE: the same rows as a spreadsheet writes them.
spreadsheet() {
  printf '\357\273\277'
  sed 's/"/""/g; s/,/","/g; s/^/"/; s/$/"\r/' "$1"
  printf '\r\n'
}
# in_form FORM FILE: FILE as it is (plain) or as a spreadsheet writes it.
in_form() { if [ "$1" = plain ]; then cat "$2"; else spreadsheet "$2"; fi; }

# ---- what LIST --csv wrote, given back ------------------------------------------
fresh
run LIST --csv >"$TMP/list.csv" 2>/dev/null || fail "LIST --csv failed"
for form in plain spreadsheet; do
  fresh
  in_form $form "$TMP/list.csv" >"$TMP/f.csv"
  run APPLY "$TMP/f.csv" >"$TMP/out" 2>"$TMP/err"; rc=$?
  check_rc $rc 0 "APPLY of LIST --csv ($form)"
  [ -s "$TMP/err" ] && fail "APPLY of LIST --csv ($form): standard error: $(cat "$TMP/err")"
  grep -q "^0 areas changed, $areas already held the values\.\$" "$TMP/out" ||
    fail "APPLY of LIST --csv ($form): $(tail -6 "$TMP/out")"
  grep -q '^  [0-9]' "$TMP/out" && fail "APPLY of LIST --csv ($form): an area line"
  expect_same "$TMP/board.before" "$TMP/b/MESSAGES.RA" "APPLY of LIST --csv ($form)"
  [ -e "$TMP/b/messages.old" ] && fail "APPLY of LIST --csv ($form): a backup for no change"
  [ -e "$TMP/b/messtemp.ra" ] && fail "APPLY of LIST --csv ($form): messtemp.ra left"
done

# ---- edits compared with SET ----------------------------------------------------
# edit CSV AWKPROGRAM: the CSV with the fields the program sets on each row
# but the header ($1 the area, $7 read_security, ...; no name has a comma
# on the sample board). An area's line names its columns in the file's
# order, so SET is given them in that order.
edit() {
  awk -F, -v OFS=, "NR == 1 { print; next }
$2
{ print }" "$1"
}
while IFS='|' read -r what prog set_words; do
  [ -n "$what" ] || continue
  edit "$TMP/list.csv" "$prog" >"$TMP/plain.csv"
  for form in plain spreadsheet; do
    fresh
    in_form $form "$TMP/plain.csv" >"$TMP/f.csv"
    run APPLY "$TMP/f.csv" >"$TMP/out" 2>"$TMP/err"; rc=$?
    check_rc $rc 0 "$what ($form)"
    [ -s "$TMP/err" ] && fail "$what ($form): standard error: $(cat "$TMP/err")"
    copy_board "$TMP/board.before" "$TMP/s"
    eval "set -- $set_words"
    run_in "$TMP/s" SET "$@" >"$TMP/set.out" 2>&1
    same "$TMP/s/MESSAGES.RA" "$TMP/b/MESSAGES.RA" ||
      fail "$what ($form): not SET's file: $(cmp "$TMP/s/MESSAGES.RA" "$TMP/b/MESSAGES.RA")"
    same "$TMP/s/MESSAGES.RA" "$TMP/board.before" && fail "$what ($form): nothing changed"
    expect_same "$TMP/board.before" "$TMP/b/messages.old" "$what ($form): the backup"
    grep '^  [0-9]' "$TMP/set.out" >"$TMP/set.lines"
    grep '^  [0-9]' "$TMP/out" >"$TMP/apply.lines"
    expect_same "$TMP/set.lines" "$TMP/apply.lines" "$what ($form): the area lines"
    n=$(wc -l <"$TMP/set.lines")
    [ "$n" = 1 ] && s='' || s=s
    grep -q "^$n area$s changed, $((areas - n)) already held the values\.\$" "$TMP/out" ||
      fail "$what ($form): the summary: $(tail -4 "$TMP/out")"
    blocks=$(grep -c " UTC user=.* APPLY $TMP/f.csv count=[1-9]" "$TMP/b/karvelox.log" 2>/dev/null)
    [ "$blocks" = 1 ] || fail "$what ($form): $blocks APPLY audit log blocks, expected 1"
  done
done <<'EOF_CASES'
one cell|$1 == 5 { $6 = 18 }|--areas 5 age=18
three columns of one area|$1 == 7 { $7 = 25; $16 = "ECFD"; $5 = 9 }|--areas 7 group=9 read_security=25 toggles=ECFD
a name|$1 == 3 { $2 = "A new name" }|--areas 3 "name=A new name"
a name emptied|$1 == 2 { $2 = "[Unused]" }|--areas 2 name=
every area|{ $8 = 77; $3 = "Echo" }|--all type=Echo write_security=77
EOF_CASES

# A hundred areas of a bigger board, against SET over the same range.
repeat_board "$TMP/board.before" 150 "$TMP/big.ra"
copy_board "$TMP/big.ra" "$TMP/b"
run LIST --csv >"$TMP/big.csv" 2>/dev/null
# shellcheck disable=SC2016  # an awk program
edit "$TMP/big.csv" '$1 >= 21 && $1 <= 120 {
  $7 = 33; $13 = "X-------.--------.--------.-------X"; $18 = "yes" }' >"$TMP/big.plain"
spreadsheet "$TMP/big.plain" >"$TMP/f.csv"
run APPLY "$TMP/f.csv" >"$TMP/out" 2>"$TMP/err"; rc=$?
check_rc $rc 0 "a hundred areas"
copy_board "$TMP/big.ra" "$TMP/s"
run_in "$TMP/s" SET --areas 21-120 read_security=33 read_flags=X-------.--------.--------.-------X \
  all_groups=yes >"$TMP/set.out" 2>&1
same "$TMP/s/MESSAGES.RA" "$TMP/b/MESSAGES.RA" || fail "a hundred areas: not SET's file"
grep -q '^100 areas changed, 50 already held the values\.$' "$TMP/out" ||
  fail "a hundred areas: $(tail -4 "$TMP/out")"

# ---- the dry run and UNDO ---------------------------------------------------------
# shellcheck disable=SC2016  # an awk program
edit "$TMP/list.csv" '$1 <= 4 { $10 = 99 }' >"$TMP/f.csv"
fresh
run -n APPLY "$TMP/f.csv" >"$TMP/out" 2>"$TMP/err"; rc=$?
check_rc $rc 0 "-n APPLY"
expect_same "$TMP/board.before" "$TMP/b/MESSAGES.RA" "-n APPLY"
only_files "-n APPLY" "$TMP/b" MESSAGES.RA
grep -q "^4 areas would change, $((areas - 4)) already held the values\.\$" "$TMP/out" ||
  fail "-n APPLY: $(tail -4 "$TMP/out")"
[ "$(grep -c '^  [1-4] .*: days_kill .* -> 99$' "$TMP/out")" = 4 ] ||
  fail "-n APPLY: $(cat "$TMP/out")"
run APPLY "$TMP/f.csv" >/dev/null 2>&1
[ "$(field "$TMP/b/MESSAGES.RA" 4 48 1)" = 99 ] || fail "APPLY: days_kill of area 4 not 99"
run UNDO >/dev/null 2>&1; rc=$?
check_rc $rc 0 "UNDO after APPLY"
expect_same "$TMP/board.before" "$TMP/b/MESSAGES.RA" "UNDO after APPLY"

# ---- refusals: the whole file, nothing touched --------------------------------------
head -1 "$TMP/list.csv" >"$TMP/head"
while IFS='|' read -r what text why; do
  [ -n "$what" ] || continue
  # shellcheck disable=SC2059  # the cases hold \n on purpose
  printf "$text" >"$TMP/f.csv"
  fresh
  run APPLY "$TMP/f.csv" >"$TMP/out" 2>"$TMP/err"; rc=$?
  check_rc $rc 1 "$what"
  grep -qxF "karvelox: $TMP/f.csv: $why" "$TMP/err" ||
    fail "$what: reason '$(cat "$TMP/err")', expected '$why'"
  grep -q '^  [0-9]' "$TMP/out" && fail "$what: an area line"
  expect_same "$TMP/board.before" "$TMP/b/MESSAGES.RA" "$what: the board"
  only_files "$what" "$TMP/b" MESSAGES.RA
done <<EOF_CASES
an area the board lacks|area,age\n1,5\n$((areas + 1)),5\n|row 3, column area: no area $((areas + 1)), the board has $areas areas
an unknown column|area,age,colour\n1,5,red\n|row 1, column 3: no column "colour" in LIST --csv (a column of notes starts with #)
a bad cell|area,age\n1,5\n2,256\n|row 3, column age: age takes 0 to 255, not "256"
a bad cell late in the file|area,read_security\n1,5\n2,6\n3,x\n|row 4, column read_security: read_security takes -32768 to 65535, not "x"
a repeated area|area,age\n2,5\n3,5\n2,6\n|row 4, column area: area 2 again, first in row 2
a short row|area,age,group\n1,5\n|row 2, column group: 2 fields, the header names 3
no area column|age\n5\n|row 1: no area column; each row names its area there
a quote left open|area,name\n1,"Open\n|row 2: a quoted field has no closing quote
EOF_CASES

fresh
run APPLY "$TMP/no such file" >/dev/null 2>"$TMP/err"; rc=$?
check_rc $rc 1 "a missing file"
grep -qxF "karvelox: $TMP/no such file: No such file or directory" "$TMP/err" ||
  fail "a missing file: $(cat "$TMP/err")"
only_files "a missing file" "$TMP/b" MESSAGES.RA
run APPLY "$TMP" >/dev/null 2>"$TMP/err"; rc=$?
check_rc $rc 1 "a directory"
run APPLY >/dev/null 2>"$TMP/err"; rc=$?
check_rc $rc 1 "no file"
grep -q "^karvelox: APPLY takes one FILE" "$TMP/err" || fail "no file: $(cat "$TMP/err")"
expect_same "$TMP/board.before" "$TMP/b/MESSAGES.RA" "the refusals: the board"

finish
