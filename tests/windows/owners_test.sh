#!/bin/sh
# karvelox.exe trusts a companion of the board only by its owner SID, as the
# native build trusts one only by its owner: another user's messages.old is
# never put back by UNDO, another user's karvelox.log neither written nor
# read by HISTORY, another user's version never listed. A read-only
# messages.old of ours (a copy tool's, attrib +r) is our own backup: its
# attribute is cleared and it is replaced; another user's is refused. Under wine a file
# of another Unix user is owned by another SID; the files are planted as
# uid 65534 (root only).
#   owners_test.sh KARVELOX.EXE NATIVE-KARVELOX SAMPLE-BOARD
EXE=$1 NATIVE=$2 SAMPLE=$3
case $EXE in /*) ;; *) EXE=$PWD/$EXE ;; esac
# shellcheck disable=SC2034  # lib.sh takes the program from BIN
BIN=$EXE
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "$0")/../e2e/lib.sh"
[ "$(id -u)" = 0 ] || skip_all "planting another user's files needs root"
run() { RA=$(printf 'Z:%s' "$BOARD" | tr / '\\') "$WINE" "$EXE" "$@" </dev/null; }
plant() { chown 65534:65534 "$1" && chmod 0666 "$1"; }

# Another user's messages.old: UNDO refuses it, naming its owner.
new_board "$SAMPLE"
cp "$BOARD/MESSAGES.RA" "$TMP/before"
cp "$BOARD/MESSAGES.RA" "$BOARD/messages.old"
RA="$BOARD" "$NATIVE" SET read_security=77 --areas 1 </dev/null >/dev/null 2>&1
cp "$BOARD/MESSAGES.RA" "$TMP/changed"
plant "$BOARD/messages.old"
KARVELOX_LOG=off run UNDO >"$TMP/out" 2>"$TMP/err"
check_rc $? 1 "UNDO of another user's messages.old"
grep -q "messages.old belongs to" "$TMP/err" || fail "no owner in the reason: $(cat "$TMP/err")"
same "$BOARD/MESSAGES.RA" "$TMP/changed" || fail "another user's messages.old was put back"

# Another user's karvelox.log: the change stands, the log is not written.
new_board "$SAMPLE"
: >"$BOARD/karvelox.log"
plant "$BOARD/karvelox.log"
run READSEC 1 2 0 20 >"$TMP/out" 2>"$TMP/err"
check_rc $? 0 "a change beside another user's log"
grep -q "karvelox.log" "$TMP/err" && grep -q "belongs to" "$TMP/err" ||
  fail "no warning naming the log's owner: $(cat "$TMP/err")"
[ -s "$BOARD/karvelox.log" ] && fail "another user's log was written"

# Another user's version in the history is not listed.
new_board "$SAMPLE"
RA="$BOARD" KARVELOX_HISTORY=on "$NATIVE" AGE 1 2 0 18 </dev/null >/dev/null 2>&1
for v in "$BOARD"/karvelox.history/*; do plant "$v"; done
KARVELOX_LOG=off run HISTORY >"$TMP/out" 2>"$TMP/err"
check_rc $? 0 "HISTORY beside another user's version"
tr -d '\r' <"$TMP/out" | grep -q "No versions kept in karvelox.history." ||
  fail "another user's version was listed: $(cat "$TMP/out")"
# A read-only messages.old of ours: cleared and replaced, the dry run too.
new_board "$SAMPLE"
cp "$BOARD/MESSAGES.RA" "$BOARD/messages.old"
cp "$BOARD/MESSAGES.RA" "$TMP/before"
chmod 0444 "$BOARD/messages.old"  # under wine the read-only attribute
KARVELOX_LOG=off run -n READSEC 1 5 0 3 >"$TMP/out" 2>"$TMP/err"
check_rc $? 0 "the dry run over our read-only messages.old"
grep -q "would stop" "$TMP/err" && fail "the dry run refuses our read-only messages.old: $(cat "$TMP/err")"
KARVELOX_LOG=off run READSEC 1 5 0 3 >"$TMP/out" 2>"$TMP/err"
check_rc $? 0 "a change over our read-only messages.old"
same "$BOARD/messages.old" "$TMP/before" || fail "messages.old is not the board as it was"
[ "$(u16 "$BOARD/MESSAGES.RA" 1 52)" = 3 ] || fail "the change did not land"
[ -e "$BOARD/messtemp.ra" ] && fail "messtemp.ra left behind"
# Another user's read-only messages.old stays refused, error 5.
new_board "$SAMPLE"
cp "$BOARD/MESSAGES.RA" "$BOARD/messages.old"
cp "$BOARD/MESSAGES.RA" "$TMP/before"
chown 65534:65534 "$BOARD/messages.old" && chmod 0444 "$BOARD/messages.old"
KARVELOX_LOG=off run READSEC 1 5 0 3 >"$TMP/out" 2>"$TMP/err"
check_rc $? 5 "a change over another user's read-only messages.old"
grep -q "write-protected" "$TMP/err" || fail "no reason: $(cat "$TMP/err")"
same "$BOARD/MESSAGES.RA" "$TMP/before" || fail "the board changed"
finish
