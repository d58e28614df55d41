#!/bin/sh
# The history's variables, read once at start-up: KARVELOX_HISTORY takes on
# or off in any case, any other value is one warning and the history stays
# on; KARVELOX_HISTORY_MAX_BYTES takes a number with an optional K, M or G
# (1024-based, any case), any other value is one warning and the limit
# stays 100 MiB; a limit below one board keeps the newest version and says
# so, naming the limit and the board's size.
# Arguments: $1 the binary, $2 the sample board.
BIN=$1
# shellcheck shell=sh source=tests/e2e/lib.sh
. "$(dirname "$0")/lib.sh"
unset KARVELOX_HISTORY KARVELOX_HISTORY_MAX_BYTES

B=$TMP/board H=$TMP/board/karvelox.history
versions() { find "$H" -name '*.ra' 2>/dev/null | wc -l | tr -d ' '; }
# changes N: N changes of area 1, each writing a new value.
changes() {
  ch_i=0
  while [ $ch_i -lt "$1" ]; do
    ch_v=$(($(field "$B/MESSAGES.RA" 1 52 1) + 1))
    RA=$B "$BIN" READSEC 1 6 0 $ch_v </dev/null >"$TMP/out" 2>>"$TMP/err" ||
      fail "READSEC 1 6 0 $ch_v: exit code $?"
    ch_i=$((ch_i + 1))
  done
}
fresh() { make_board "$B" 6 && rm -rf "$H" "$B/karvelox.log" && : >"$TMP/err"; }
size=$((6 * 224))

# ---- KARVELOX_HISTORY ------------------------------------------------------------------

for value in off OFF Off oFF; do
  fresh
  KARVELOX_HISTORY=$value changes 2
  [ -e "$H" ] && fail "KARVELOX_HISTORY=$value made the folder"
  [ -s "$TMP/err" ] && fail "KARVELOX_HISTORY=$value: $(cat "$TMP/err")"
done
for value in on ON On; do
  fresh
  KARVELOX_HISTORY=$value changes 2
  [ "$(versions)" = 2 ] || fail "KARVELOX_HISTORY=$value kept $(versions) versions, not 2"
  [ -s "$TMP/err" ] && fail "KARVELOX_HISTORY=$value: $(cat "$TMP/err")"
done
for value in no 0 false disabled ' off'; do
  fresh
  KARVELOX_HISTORY=$value changes 1
  [ "$(versions)" = 1 ] || fail "KARVELOX_HISTORY='$value' kept $(versions) versions, not 1"
  printf 'karvelox: warning: KARVELOX_HISTORY="%s" is neither on nor off; the history stays on\n' \
    "$value" | cmp -s - "$TMP/err" || fail "KARVELOX_HISTORY='$value': $(cat "$TMP/err")"
done
# the warning comes once a run, whatever the run does, and goes to standard
# error only
fresh
RA=$B KARVELOX_HISTORY=no "$BIN" LIST </dev/null >"$TMP/out" 2>"$TMP/err"
check_rc $? 0 "LIST with KARVELOX_HISTORY=no"
[ "$(grep -c 'neither on nor off' "$TMP/err")" = 1 ] || fail "LIST: $(cat "$TMP/err")"
grep -q 'neither on nor off' "$TMP/out" && fail "the warning went to standard output"

# ---- KARVELOX_HISTORY_MAX_BYTES ----------------------------------------------------------

# a limit of three boards' bytes in each form keeps three versions of five
# (6 areas are 1344 bytes: 4K holds three, 5K holds three, 1344*3 exactly)
for value in 4032 4K 4k 5K 0004k; do
  fresh
  KARVELOX_HISTORY_MAX_BYTES=$value changes 5
  [ "$(versions)" = 3 ] || fail "KARVELOX_HISTORY_MAX_BYTES=$value kept $(versions) versions, not 3"
  [ -s "$TMP/err" ] && fail "KARVELOX_HISTORY_MAX_BYTES=$value: $(cat "$TMP/err")"
done
for value in 1M 1m 1G 1g; do
  fresh
  KARVELOX_HISTORY_MAX_BYTES=$value changes 4
  [ "$(versions)" = 4 ] || fail "KARVELOX_HISTORY_MAX_BYTES=$value kept $(versions) versions, not 4"
  [ -s "$TMP/err" ] && fail "KARVELOX_HISTORY_MAX_BYTES=$value: $(cat "$TMP/err")"
done
# refused: one warning, and the default limit (far above these boards)
for value in 10MB 1.5M -1 '1 K' 4T abc 99999999999999999999; do
  fresh
  KARVELOX_HISTORY_MAX_BYTES=$value changes 1
  [ "$(versions)" = 1 ] || fail "KARVELOX_HISTORY_MAX_BYTES='$value' kept $(versions) versions"
  printf 'karvelox: warning: KARVELOX_HISTORY_MAX_BYTES="%s" is not a number of bytes with an optional K, M or G (such as 500M); the limit stays 100 MiB\n' \
    "$value" | cmp -s - "$TMP/err" || fail "KARVELOX_HISTORY_MAX_BYTES='$value': $(cat "$TMP/err")"
done

# below one board: the newest version stays, and each run says so once,
# naming the limit and the board's size; HISTORY lists that version
for value in 1K 0 1343; do
  fresh
  KARVELOX_HISTORY_MAX_BYTES=$value changes 3
  [ "$(versions)" = 1 ] || fail "a limit of $value below one board kept $(versions) versions, not 1"
  case $value in 1K) bytes=1024 ;; *) bytes=$value ;; esac
  want="karvelox: warning: the history's limit of $bytes bytes (KARVELOX_HISTORY_MAX_BYTES) is below the board's $size bytes; $H keeps only the newest version"
  [ "$(grep -cxF "$want" "$TMP/err")" = 3 ] && [ "$(wc -l <"$TMP/err" | tr -d ' ')" = 3 ] ||
    fail "a limit of $value below one board: $(cat "$TMP/err")"
  cp "$B/messages.old" "$TMP/newest"
  RA=$B "$BIN" HISTORY </dev/null >"$TMP/out" 2>&1
  [ "$(sed '1,3d' "$TMP/out" | wc -l | tr -d ' ')" = 1 ] || fail "HISTORY: $(cat "$TMP/out")"
  RA=$B KARVELOX_HISTORY_MAX_BYTES=$value "$BIN" UNDO 1 </dev/null >/dev/null 2>&1
  expect_same "$B/MESSAGES.RA" "$TMP/newest" "UNDO 1 with a limit of $value"
done
# exactly one board is within the limit: no warning
fresh
KARVELOX_HISTORY_MAX_BYTES=$size changes 2
[ "$(versions)" = 1 ] || fail "a limit of one board kept $(versions) versions"
[ -s "$TMP/err" ] && fail "a limit of exactly one board: $(cat "$TMP/err")"

finish
