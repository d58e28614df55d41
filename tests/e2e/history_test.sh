#!/bin/sh
# The history of board versions: each replacement keeps the file it
# replaced in karvelox.history; HISTORY lists them newest first with the
# logged change; UNDO N gives back each earlier board byte for byte and is
# itself kept; the limits of 20 versions and of bytes; a folder that is a
# file or a link (one warning, the edit stands, nothing followed); a run
# that writes nothing keeps nothing; KARVELOX_HISTORY=off.
# Arguments: $1 the binary, $2 the sample board.
BIN=$1 SAMPLE=$2
# shellcheck shell=sh source=tests/e2e/lib.sh
. "$(dirname "$0")/lib.sh"
unset KARVELOX_HISTORY

B=$TMP/board H=$TMP/board/karvelox.history
run() { RA=$B "$BIN" "$@" </dev/null >"$TMP/out" 2>"$TMP/err"; }
versions() { find "$H" -name '*.ra' | wc -l | tr -d ' '; }
# listed N: the HISTORY lines after the banner.
listed() { run HISTORY; sed '1,2d' "$TMP/out"; }

# ---- five changes, each earlier board given back exactly ----------------------------

make_board "$B" 6
i=0
for v in 11 12 13 14 15; do
  cp "$B/MESSAGES.RA" "$TMP/before$i"
  run READSEC 1 6 0 $v
  check_rc $? 0 "READSEC to $v"
  i=$((i + 1))
done
[ "$(versions)" = 5 ] || fail "five changes: $(versions) versions"
[ -s "$TMP/err" ] && fail "a change with history: $(cat "$TMP/err")"
listed >"$TMP/list"
[ "$(wc -l <"$TMP/list" | tr -d ' ')" = 5 ] || fail "HISTORY: $(cat "$TMP/list")"
k=1
for v in 15 14 13 12 11; do
  line=$(sed -n "${k}p" "$TMP/list")
  expr "$line" : " *$k  [0-9-]* [0-9:]* UTC  READSEC 1 6 0 $v count=6\$" >/dev/null ||
    fail "HISTORY line $k: $line"
  k=$((k + 1))
done
# the folder keeps the board's permission classes, search where read is granted
chmod 640 "$B/MESSAGES.RA"
rm -rf "$H" && run READSEC 1 6 0 16
[ "$(stat -c %a "$H")" = 750 ] || fail "folder mode $(stat -c %a "$H") for a 640 board"
[ "$(stat -c %a "$H"/*.ra)" = 640 ] || fail "version mode $(stat -c %a "$H"/*.ra)"

# UNDO N gives back the board before the Nth newest change, each from the
# same five changes; it is itself a change: HISTORY lists it first, and
# UNDO 1 takes it back.
five() {
  make_board "$B" 6
  rm -rf "$H" "$B/karvelox.log" "$B/messages.old"
  for v in 11 12 13 14 15; do run READSEC 1 6 0 $v; done
}
for k in 1 2 3 4 5; do
  five
  cp "$B/MESSAGES.RA" "$TMP/after"
  run UNDO $k
  check_rc $? 0 "UNDO $k"
  expect_same "$B/MESSAGES.RA" "$TMP/before$((5 - k))" "UNDO $k gives back the board"
  expect_same "$B/messages.old" "$TMP/after" "UNDO $k keeps the replaced board as messages.old"
  grep -q "^UNDO $k done\.\$" "$TMP/out" || fail "UNDO $k: $(cat "$TMP/out")"
  first=$(listed | sed -n 1p)
  expr "$first" : " *1  .* UTC  UNDO $k count=6\$" >/dev/null || fail "HISTORY after UNDO $k: $first"
  [ "$(versions)" = 6 ] || fail "UNDO $k kept $(versions) versions, not 6"
  run UNDO 1
  expect_same "$B/MESSAGES.RA" "$TMP/after" "UNDO 1 takes back UNDO $k"
done
# UNDO alone still exchanges with messages.old
cp "$B/MESSAGES.RA" "$TMP/a" && cp "$B/messages.old" "$TMP/b"
run UNDO
check_rc $? 0 "UNDO alone"
expect_same "$B/MESSAGES.RA" "$TMP/b" "UNDO alone"
expect_same "$B/messages.old" "$TMP/a" "UNDO alone: messages.old"
grep -q '^UNDO done\.$' "$TMP/out" || fail "UNDO alone: $(cat "$TMP/out")"

# ---- refusals and the dry run: nothing changed ----------------------------------------

count=$(versions)
snapshot "$B" >"$TMP/snap"
for args in "UNDO 0" "UNDO 99" "UNDO x" "-n UNDO 2"; do
  # shellcheck disable=SC2086  # the words are the command line
  run $args
  rc=$?
  case $args in -n*) want=0 ;; *) want=1 ;; esac
  check_rc $rc $want "$args"
  snapshot "$B" | cmp -s - "$TMP/snap" || fail "$args changed the board directory"
done
run -n UNDO 2
grep -q '^Dry run: nothing changed\.$' "$TMP/out" || fail "-n UNDO 2: $(cat "$TMP/out")"
run UNDO 99
grep -q "keeps $count versions" "$TMP/err" || fail "UNDO 99: $(cat "$TMP/err")"

# a run that writes nothing keeps nothing
run READSEC 1 6 0 "$(field "$B/MESSAGES.RA" 1 52 1)"
run READSEC 1 6 0 77 && run READSEC 1 6 0 77
[ "$(versions)" = $((count + 1)) ] || fail "a run that wrote nothing kept a version"

# ---- limits ---------------------------------------------------------------------------

rm -rf "$H"
for v in $(seq 30 54); do run READSEC 1 6 0 $v; done
[ "$(versions)" = 20 ] || fail "25 changes keep $(versions) versions, not 20"
listed | tail -1 | grep -q 'READSEC 1 6 0 35 count=6$' || fail "the oldest kept: $(listed | tail -1)"
rm -rf "$H"
size=$(wc -c <"$B/MESSAGES.RA")
for v in 60 61 62 63 64; do
  RA=$B KARVELOX_HISTORY_MAX_BYTES=$((size * 3)) "$BIN" READSEC 1 6 0 $v </dev/null >/dev/null 2>&1
done
[ "$(versions)" = 3 ] || fail "a byte limit of three boards keeps $(versions)"

# ---- off, and a folder that cannot be used ----------------------------------------------

rm -rf "$H"
RA=$B KARVELOX_HISTORY=off "$BIN" READSEC 1 6 0 70 </dev/null >/dev/null 2>&1
[ -e "$H" ] && fail "KARVELOX_HISTORY=off made the folder"

mkdir "$TMP/elsewhere"
for kind in file link; do
  rm -rf "$H" "$TMP/elsewhere"/*
  case $kind in
    file) echo keep >"$H" ;;
    link) ln -s "$TMP/elsewhere" "$H" ;;
  esac
  before=$(field "$B/MESSAGES.RA" 1 52 1)
  run READSEC 1 6 0 $((before + 1))
  check_rc $? 0 "history folder a $kind: the edit stands"
  [ "$(field "$B/MESSAGES.RA" 1 52 1)" = $((before + 1)) ] || fail "$kind: edit not made"
  [ "$(grep -c 'karvelox: warning: cannot keep the history' "$TMP/err")" = 1 ] ||
    fail "$kind: $(cat "$TMP/err")"
  [ -z "$(ls -A "$TMP/elsewhere")" ] || fail "$kind: the link was followed"
  run HISTORY
  [ $kind = file ] && { [ "$(cat "$H")" = keep ] || fail "the file named karvelox.history changed"; }
done
rm -f "$H"

finish
