#!/bin/sh
# What the program says is what happened: the note beside the count line
# when fewer areas changed than it counts, UNDO naming the change it takes
# back (also after a run that wrote nothing), HISTORY's heading.
BIN=$1 BOARD=$2
HERE=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
. "$HERE/lib.sh"
new_board "$BOARD"
unset KARVELOX_HISTORY  # on, as it is by default
cp "$BOARD/MESSAGES.RA" "$TMP/board.before"
run() { RA=$TMP/b "$BIN" "$@" </dev/null; }

# ---- the count line and the note ------------------------------------------------------
copy_board "$TMP/board.before" "$TMP/b"
run READSEC 1 3 0 70 >/dev/null 2>&1           # areas 1 to 3 hold 70
run READSEC 1 5 0 70 >"$TMP/out" 2>"$TMP/err"
check_rc $? 0 "READSEC over areas of which three held the value"
grep -qx '5 Message Areas Changed!' "$TMP/out" || fail "the count line: $(grep Changed "$TMP/out")"
[ "$(cat "$TMP/err")" = "karvelox: 2 changed, 3 already held the value" ] ||
  fail "the note: '$(cat "$TMP/err")'"
cp "$TMP/b/MESSAGES.RA" "$TMP/held"
run READSEC 1 5 0 70 >"$TMP/out" 2>"$TMP/err"
grep -qx '5 Message Areas Changed!' "$TMP/out" || fail "the count line when all held: $(grep Changed "$TMP/out")"
[ "$(cat "$TMP/err")" = "karvelox: nothing written: every selected area already held the value" ] ||
  fail "the note when all held: '$(cat "$TMP/err")'"
expect_same "$TMP/held" "$TMP/b/MESSAGES.RA" "a run that wrote nothing"
run READSEC 1 5 0 60 >/dev/null 2>"$TMP/err"
[ -s "$TMP/err" ] && fail "a run that changed every area: '$(cat "$TMP/err")'"
run -n READSEC 1 5 0 60 >/dev/null 2>"$TMP/err"
[ -s "$TMP/err" ] && fail "a dry run has its own summary, no note: '$(cat "$TMP/err")'"

# ---- UNDO names what it takes back ------------------------------------------------------
copy_board "$TMP/board.before" "$TMP/b"
run AGE 1 3 0 18 >/dev/null 2>&1
run ECHOINFO 1 3 0 "$(field "$TMP/b/MESSAGES.RA" 1 47 1 | awk '{ print ($1 % 2) ? "YES" : "NO" }')" >/dev/null 2>&1
run -n UNDO >"$TMP/out" 2>&1
grep -q '^UNDO would take back [0-9-]* [0-9:]* UTC AGE 1 3 0 18 count=3$' "$TMP/out" ||
  fail "-n UNDO does not name the change: $(sed -n 3,4p "$TMP/out")"
run UNDO >"$TMP/out" 2>&1
grep -q '^UNDO takes back [0-9-]* [0-9:]* UTC AGE 1 3 0 18 count=3$' "$TMP/out" ||
  fail "UNDO does not name the change: $(sed -n 3,4p "$TMP/out")"
# the line stands before the differences
[ "$(grep -n 'takes back' "$TMP/out" | cut -d: -f1)" -lt "$(grep -n 'differ' "$TMP/out" | cut -d: -f1)" ] ||
  fail "UNDO names the change after the differences"
# a second UNDO redoes: it takes back the UNDO
run UNDO >"$TMP/out" 2>&1
grep -q '^UNDO takes back [0-9-]* [0-9:]* UTC UNDO count=3$' "$TMP/out" ||
  fail "a second UNDO: $(sed -n 3p "$TMP/out")"
# without the log there is nothing to name: no line
KARVELOX_LOG=off run UNDO >"$TMP/out" 2>&1
grep -q 'takes back' "$TMP/out" && fail "UNDO without the log named a change"

# ---- every stop has a reason --------------------------------------------------------------
# what is typed at a prompt | the exit code | standard error
while IFS='|' read -r typed code why; do
  [ -n "$typed" ] || continue
  copy_board "$TMP/board.before" "$TMP/b"
  printf "$typed" | RA=$TMP/b "$BIN" READSEC >"$TMP/out" 2>"$TMP/err"
  check_rc $? "$code" "READSEC answered '$typed'"
  [ "$(cat "$TMP/err")" = "$why" ] || fail "READSEC answered '$typed': '$(cat "$TMP/err")', expected '$why'"
  if [ "$code" = 106 ]; then
    grep -q '^Runtime error 106 at ' "$TMP/out" || fail "READSEC answered '$typed': no stop line"
    expect_same "$TMP/board.before" "$TMP/b/MESSAGES.RA" "READSEC answered '$typed'"
  fi
done <<'EOF_CASES'
abc\n|106|karvelox: "abc" at "Enter first message base to modify" is not a number; nothing changed
1\nx9\n|106|karvelox: "x9" at "Enter last message base to modify" is not a number; nothing changed
1\n2\n99999\n|106|karvelox: "99999" at "Enter Group Number you would like modify (0 for all)" is not a number from -32768 to 32767; nothing changed
1\n|106|karvelox: the end of the input at "Enter last message base to modify" gave no answer; nothing changed
1\n2\n256\n20\n|0|karvelox: group 256 selects by its low eight bits: 0, every group
EOF_CASES

# APPLY of a file with its header row alone says so in its own terms
copy_board "$TMP/board.before" "$TMP/b"
printf 'area,age\n' >"$TMP/head.csv"
run APPLY "$TMP/head.csv" >/dev/null 2>"$TMP/err"
check_rc $? 0 "APPLY of a header row alone"
[ "$(cat "$TMP/err")" = "karvelox: no area selected: $TMP/head.csv has a header row and no row of an area" ] ||
  fail "APPLY of a header row alone: '$(cat "$TMP/err")'"

# ---- HISTORY's heading ---------------------------------------------------------------------
copy_board "$TMP/board.before" "$TMP/b"
run READSEC 1 1 0 99 >/dev/null 2>&1
run HISTORY >"$TMP/out" 2>&1
sed -n 3p "$TMP/out" | grep -qx 'UNDO N puts the board back as it was before the change of line N:' ||
  fail "HISTORY: no heading: $(sed -n 3,4p "$TMP/out")"
finish
