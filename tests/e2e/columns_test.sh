#!/bin/sh
# LIST --columns: the table one line an area when the columns fit 79
# characters, the CSV and JSON with those columns only, in their order;
# APPLY of such a file changes those columns only; the refusals; and a cut
# board's stop, whose line goes to standard error, not into the data.
BIN=$1 BOARD=$2
HERE=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
. "$HERE/lib.sh"
new_board "$BOARD"
run() { RA=$BOARD "$BIN" "$@" </dev/null; }
areas=$(($(wc -c <"$BOARD/MESSAGES.RA") / 224))

# ---- the table ---------------------------------------------------------------------
run LIST --columns area,name,read_security,toggles >"$TMP/table" 2>"$TMP/err" ||
  fail "LIST --columns: $(cat "$TMP/err")"
grep -qx ' Area Name                                     RdSec Toggle' "$TMP/table" ||
  fail "LIST --columns: the headings: $(sed -n 5,9p "$TMP/table")"
[ "$(grep -c '^[ 0-9]\{4\}[0-9] ' "$TMP/table")" = "$areas" ] ||
  fail "LIST --columns: not one line an area: $(sed -n 8,12p "$TMP/table")"
awk 'length > 79 { bad = 1 } END { exit bad }' "$TMP/table" || fail "LIST --columns: a line wider than 79"
# each line's values are those of the CSV
run LIST --csv | awk -F, 'NR > 1 { printf "%5d %-40s %5s %s\n", $1, $2, $7, $16 }' | sed 's/ *$//' >"$TMP/want"
grep '^[ 0-9]\{4\}[0-9] ' "$TMP/table" >"$TMP/got"
expect_same "$TMP/want" "$TMP/got" "LIST --columns: the values"
# too wide for one line: the rest on lines of their own, under the name
run LIST 1 1 --columns area,name,read_flags,write_flags,all_groups >"$TMP/wide" 2>&1
grep -qx '      Read flags                          Write flags' "$TMP/wide" ||
  fail "LIST --columns, wide: $(sed -n 5,12p "$TMP/wide")"

# ---- CSV and JSON ----------------------------------------------------------------------
run LIST --csv --columns toggles,area,age >"$TMP/some.csv" 2>"$TMP/err" || fail "LIST --csv --columns"
run LIST --csv | awk -F, -v OFS=, '{ print $16, $1, $6 }' >"$TMP/want.csv"
expect_same "$TMP/want.csv" "$TMP/some.csv" "LIST --csv --columns toggles,area,age"
run LIST --json --columns=area,alt_groups --areas 1-2 >"$TMP/some.json" 2>"$TMP/err"
[ "$(sed -n 2p "$TMP/some.json")" = '{"area":1,"alt_groups":[0,0,0]}' ] ||
  fail "LIST --json --columns: $(cat "$TMP/some.json")"

# ---- APPLY of such a file changes those columns only -----------------------------------------
copy_board "$BOARD/MESSAGES.RA" "$TMP/a"
copy_board "$BOARD/MESSAGES.RA" "$TMP/s"
RA=$TMP/a "$BIN" LIST --csv --columns area,read_security </dev/null |
  awk -F, -v OFS=, 'NR > 1 && $1 <= 5 { $2 = 33 } { print }' >"$TMP/edit.csv"
RA=$TMP/a "$BIN" APPLY "$TMP/edit.csv" </dev/null >/dev/null 2>"$TMP/err" || fail "APPLY of a --columns file: $(cat "$TMP/err")"
RA=$TMP/s "$BIN" SET --areas 1-5 read_security=33 </dev/null >/dev/null 2>&1
expect_same "$TMP/s/MESSAGES.RA" "$TMP/a/MESSAGES.RA" "APPLY of a --columns file against SET"

# ---- a cut last record: the stop's line on standard error, never in the data --------------
mkdir "$TMP/cut" && head -c $((224 * 5 + 100)) "$BOARD/MESSAGES.RA" >"$TMP/cut/MESSAGES.RA"
for form in --csv --json; do
  RA=$TMP/cut "$BIN" LIST $form </dev/null >"$TMP/data" 2>"$TMP/err"
  check_rc $? 100 "LIST $form of a cut board"
  grep -q 'Runtime error' "$TMP/data" && fail "LIST $form: the stop's line is in the data: $(tail -1 "$TMP/data")"
  grep -qx 'Runtime error 100 at [0-9A-F]\{4\}:[0-9A-F]\{4\}\.' "$TMP/err" ||
    fail "LIST $form: no stop's line on standard error: $(cat "$TMP/err")"
  [ "$(grep -c '^[{,]*[{"0-9]' "$TMP/data")" -ge 5 ] || fail "LIST $form: the whole records before the cut are missing"
done

# ---- refusals ---------------------------------------------------------------------------------
while IFS='|' read -r what words why; do
  [ -n "$what" ] || continue
  eval "set -- $words"
  run "$@" >"$TMP/out" 2>"$TMP/err"
  check_rc $? 1 "$what"
  grep -qF -- "$why" "$TMP/err" || fail "$what: reason '$(cat "$TMP/err")', expected '$why'"
done <<'EOF_CASES'
a mistyped column|LIST --columns area,nmae|--columns: no column "nmae"; did you mean name?
a column twice|LIST --columns area,age,area|--columns names area twice
no columns|LIST --columns ,|--columns takes column names joined by commas
--columns with another keyword|HISTORY --columns area|--columns applies only to LIST
EOF_CASES
finish
