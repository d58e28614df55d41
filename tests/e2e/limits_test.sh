#!/bin/sh
# The limits at their edges, on boards made sparse with truncate: a
# MESSAGES.RA one record above 64 MiB is refused with nothing changed and
# one just below is taken; the default byte limit of the history (100 MiB,
# the variable unset) keeps three versions of a 33.6 MB board; a pass that
# changes nothing prunes nothing; versions named past nine digits are
# listed and pruned.
# Arguments: $1 the binary, $2 the sample board.
BIN=$1
# shellcheck shell=sh source=tests/e2e/lib.sh
. "$(dirname "$0")/lib.sh"
unset KARVELOX_HISTORY KARVELOX_HISTORY_MAX_BYTES

B=$TMP/board H=$TMP/board/karvelox.history
run() { RA=$B "$BIN" "$@" </dev/null >"$TMP/out" 2>"$TMP/err"; }
versions() { find "$H" -name '*.ra' 2>/dev/null | wc -l | tr -d ' '; }
# sparse N: B holds a MESSAGES.RA of N zero records, and nothing else.
sparse() { rm -rf "$B" && mkdir "$B" && truncate -s $(($1 * 224)) "$B/MESSAGES.RA"; }

# ---- 64 MiB ---------------------------------------------------------------------------

mib64=$((64 * 1024 * 1024))
over=$((mib64 / 224 + 1))  # the first whole number of records above 64 MiB
[ $((over * 224)) -gt $mib64 ] && [ $(((over - 1) * 224)) -le $mib64 ] || fail "the arithmetic"

sparse $over
snapshot "$B" >"$TMP/snap"
run READSEC 1 1 0 20
check_rc $? 1 "a board one record above 64 MiB"
grep -qxF "$FAILURE" "$TMP/out" || fail "above 64 MiB: $(cat "$TMP/out")"
grep -q "is $((over * 224)) bytes, more than the 64 MiB" "$TMP/err" || fail "above 64 MiB: $(cat "$TMP/err")"
snapshot "$B" | cmp -s - "$TMP/snap" || fail "a board above 64 MiB: the directory changed"

sparse $((over - 1))
run READSEC 1 1 0 20
check_rc $? 0 "a board one record below 64 MiB"
[ -s "$TMP/err" ] && fail "below 64 MiB: $(cat "$TMP/err")"
[ "$(u16 "$B/MESSAGES.RA" 1 52)" = 20 ] || fail "below 64 MiB: area 1 not changed"
[ "$(wc -c <"$B/MESSAGES.RA")" = $(((over - 1) * 224)) ] || fail "below 64 MiB: the size changed"
[ "$(versions)" = 1 ] || fail "below 64 MiB: $(versions) versions"
cmp -s -n 52 "$B/MESSAGES.RA" "$B/messages.old" && cmp -s -i 54 "$B/MESSAGES.RA" "$B/messages.old" ||
  fail "below 64 MiB: bytes other than area 1's read security changed"

# ---- the default byte limit of the history ---------------------------------------------

# 150,000 records are 33.6 MB: three versions fit in 100 MiB, four do not
sparse 150000
for v in 11 12 13 14; do
  run READSEC 1 1 0 $v
  check_rc $? 0 "READSEC to $v on a 33.6 MB board"
done
[ "$(versions)" = 3 ] || fail "four changes of a 33.6 MB board kept $(versions) versions, not 3"
[ -s "$TMP/err" ] && fail "the default limit: $(cat "$TMP/err")"
# the three newest: the boards before the changes to 12, 13 and 14
for f in "$H"/*.ra; do
  printf '%s ' "$(u16 "$f" 1 52)"
done >"$TMP/kept"
[ "$(cat "$TMP/kept")" = "11 12 13 " ] || fail "the versions kept hold $(cat "$TMP/kept")"

# ---- a pass that changes nothing prunes nothing ----------------------------------------

make_board "$B" 6 && rm -rf "$H" "$B/karvelox.log" "$B/messages.old"
for v in $(seq 21 40); do run READSEC 1 6 0 $v; done
[ "$(versions)" = 20 ] || fail "twenty changes kept $(versions) versions"
oldest=$(find "$H" -name '*.ra' | sort | head -1)
find "$H" -name '*.ra' | sort >"$TMP/before"
run READSEC 1 6 0 40
check_rc $? 0 "a change to the value every area holds"
[ -e "$oldest" ] || fail "a pass that changed nothing dropped the oldest version"
find "$H" -name '*.ra' | sort | cmp -s - "$TMP/before" || fail "a pass that changed nothing changed the history"

# ---- a version's name of any width --------------------------------------------------------

# after a version named with nine digits, the next ones take ten: each is
# listed, counted and pruned like the others
make_board "$B" 6 && rm -rf "$H" "$B/karvelox.log" "$B/messages.old"
run READSEC 1 6 0 1
mv "$H"/*.ra "$H/999999999-20260101T000000Z.ra"
for v in $(seq 2 26); do run READSEC 1 6 0 $v; done
[ "$(versions)" = 20 ] || fail "after a nine-digit name: $(versions) versions kept, not 20"
[ -e "$H/999999999-20260101T000000Z.ra" ] && fail "the nine-digit version was never pruned"
[ -n "$(find "$H" -name '1000000024-*.ra')" ] || fail "the newest version: $(find "$H" | sort | tail -1)"
run HISTORY
[ "$(sed '1,3d' "$TMP/out" | wc -l | tr -d ' ')" = 20 ] || fail "HISTORY after a nine-digit name: $(cat "$TMP/out")"

finish
