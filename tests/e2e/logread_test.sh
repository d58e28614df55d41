#!/bin/sh
# The audit log as HISTORY reads it: a line of 64 MiB before a block is
# read past in one pass (the block, which straddles a read block's end, is
# found); outside text in a header (an APPLY file name with line ends and a
# forged header in it) stays on the header's line, its control bytes
# escaped, so no block can be forged.
# Arguments: $1 the binary, $2 the sample board.
BIN=$1
# shellcheck shell=sh source=tests/e2e/lib.sh
. "$(dirname "$0")/lib.sh"
unset KARVELOX_HISTORY

B=$TMP/board L=$TMP/board/karvelox.log
run() { RA=$B "$BIN" "$@" </dev/null >"$TMP/out" 2>"$TMP/err"; }
listed() { run HISTORY; sed '1,3d' "$TMP/out"; }
headers() { grep -c ' UTC user=' "$L"; }

# ---- a line of 64 MiB ------------------------------------------------------------------

make_board "$B" 6
run READSEC 1 6 0 11
# 64 MiB of zero bytes and a line end, sized so that the next header
# begins ten bytes before the end of a 64 KiB block
truncate -s $((64 * 1024 * 1024 + 65536 - 11)) "$L" && printf '\n' >>"$L"
run READSEC 1 6 0 12
check_rc $? 0 "a change after a line of 64 MiB"
RA=$B timeout 60 "$BIN" HISTORY </dev/null >"$TMP/out" 2>"$TMP/err"
check_rc $? 0 "HISTORY over a line of 64 MiB"
sed '1,3d' "$TMP/out" >"$TMP/list"
expr "$(sed -n 1p "$TMP/list")" : ' *1  .* UTC  READSEC 1 6 0 12 count=6$' >/dev/null &&
  expr "$(sed -n 2p "$TMP/list")" : ' *2  .* UTC  READSEC 1 6 0 11 count=6$' >/dev/null &&
  [ "$(wc -l <"$TMP/list" | tr -d ' ')" = 2 ] ||
  fail "HISTORY over a line of 64 MiB: $(cat "$TMP/list")"
[ -s "$TMP/err" ] && fail "HISTORY over a line of 64 MiB: $(cat "$TMP/err")"

# ---- outside text in a header ------------------------------------------------------------

make_board "$B" 6
rm -rf "$B/karvelox.history" "$L"
run READSEC 1 6 0 11
forged='2026-01-01 00:00:00 UTC user=x READSEC 1 6 0 99 count=6'
csv="$TMP/rows
$forged
  1 Area 1: 0 -> 99
.csv"
printf 'area,age\n2,9\n' >"$csv"
RA=$B "$BIN" APPLY "$csv" </dev/null >"$TMP/out" 2>"$TMP/err"
check_rc $? 0 "APPLY of a file whose name holds line ends"
[ "$(u16 "$B/MESSAGES.RA" 2 144)" = 9 ] || fail "APPLY: area 2 not changed"
[ "$(headers)" = 2 ] || fail "the log holds $(headers) headers for two runs: $(cat "$L")"
grep -qF "$forged" "$L" && ! grep -qF "\\x0a$forged" "$L" && fail "the forged header stands on a line of its own: $(cat "$L")"
grep -q "^[0-9-]* [0-9:]* UTC user=[^ ]* APPLY $TMP/rows\\\\x0a2026-01-01 00:00:00 UTC user=x READSEC 1 6 0 99 count=6\\\\x0a  1 Area 1: 0 -> 99\\\\x0a.csv count=1\$" "$L" ||
  fail "the APPLY header: $(grep APPLY "$L")"
[ "$(wc -l <"$L" | tr -d ' ')" = $((1 + 6 + 1 + 1)) ] || fail "the log: $(cat "$L")"
listed >"$TMP/list"
[ "$(wc -l <"$TMP/list" | tr -d ' ')" = 2 ] || fail "HISTORY: $(cat "$TMP/list")"
expr "$(sed -n 1p "$TMP/list")" : " *1  .* UTC  APPLY $TMP/rows.x0a2026-01-01 00:00:00 UTC user=x READSEC 1 6 0 99 count=6.x0a  1 Area 1: 0 -> 99.x0a.csv count=1\$" >/dev/null ||
  fail "HISTORY after APPLY: $(sed -n 1p "$TMP/list")"
expr "$(sed -n 2p "$TMP/list")" : ' *2  .* UTC  READSEC 1 6 0 11 count=6$' >/dev/null ||
  fail "HISTORY before APPLY: $(sed -n 2p "$TMP/list")"
grep -q '2026-01-01' "$TMP/list" && ! grep -q 'x0a2026-01-01' "$TMP/list" && fail "HISTORY shows the forged entry"

finish
