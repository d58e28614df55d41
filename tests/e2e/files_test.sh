#!/bin/sh
# Real file faults through the real binary in plain mode: a write-protected
# MESSAGES.RA, a board directory another user cannot write, a full disk, a
# truncated last record and a board held by another run. After each one
# MESSAGES.RA must be exactly as before and the exit code the documented one.
# Arguments: $1 the binary ($2, the sample board, is not used: the boards
# are built here).
BIN=$1
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "$0")/lib.sh"
chmod 0755 "$TMP"  # other users must reach the board for the nobody cases
B="$TMP/board"

# fresh N: a board of N areas in a fresh directory; the original kept as before.
fresh() {
  rm -rf "$B" && make_board "$B" "$1" && chmod 0755 "$B"
  cp "$B/MESSAGES.RA" "$TMP/before"
}
unchanged() {
  cmp -s "$B/MESSAGES.RA" "$TMP/before" || fail "$1: MESSAGES.RA changed"
  [ -e "$B/messages.old" ] && fail "$1: messages.old made"
}
run() { RA=$B KARVELOX_LOG=off "$BIN" READSEC 1 3 0 20 </dev/null >"$TMP/out" 2>"$TMP/err"; }

# Write-protected for everyone: refused like a missing file, even for root.
fresh 3
chmod 0444 "$B/MESSAGES.RA"
run; rc=$?
check_rc $rc 1 "read-only MESSAGES.RA"
grep -qxF "$FAILURE" "$TMP/out" || fail "read-only MESSAGES.RA: no failure line"
unchanged "read-only MESSAGES.RA"
[ -e "$B/messtemp.ra" ] && fail "read-only MESSAGES.RA: messtemp.ra made"

# The same refusal, and a board directory that cannot be written, as a user
# whom the permission bits bind.
as_nobody() {
  RA=$B KARVELOX_LOG=off setpriv --reuid=nobody --regid=nogroup --clear-groups \
    "$BIN" READSEC 1 3 0 20 </dev/null >"$TMP/out" 2>"$TMP/err"
}
if ! command -v setpriv >/dev/null 2>&1; then
  skip "setpriv missing: no cases as another user"
elif ! setpriv --reuid=nobody --regid=nogroup --clear-groups true 2>/dev/null; then
  skip "setpriv cannot switch to nobody here"
else
  fresh 3  # owned by root, 0644: nobody may read it, not write it
  as_nobody; rc=$?
  check_rc $rc 1 "MESSAGES.RA not writable by nobody"
  grep -qxF "$FAILURE" "$TMP/out" || fail "not writable by nobody: no failure line"
  unchanged "not writable by nobody"

  fresh 3
  chown nobody:nogroup "$B/MESSAGES.RA"  # the file is nobody's, the directory is not
  as_nobody; rc=$?
  # the lock file cannot be made there: the run-time error of the create,
  # with its reason, before anything is touched (the board itself may be
  # written, so it is no missing board)
  check_rc $rc 5 "read-only board directory"
  tail -n 1 "$TMP/out" | grep -q "^Runtime error 005 at 0003:0005\.$" \
    || fail "read-only board directory: $(cat "$TMP/out")"
  grep -qF "$FAILURE" "$TMP/out" && fail "read-only board directory: called a missing board"
  grep -q "^karvelox: cannot make the lock .*: Permission denied$" "$TMP/err" \
    || fail "read-only board directory: no reason: $(cat "$TMP/err")"
  unchanged "read-only board directory"
  [ -e "$B/messtemp.ra" ] && fail "read-only board directory: messtemp.ra made"
fi

# A full disk: a file-size limit of 4 KiB (8 blocks of 512 bytes; bash counts
# 1 KiB blocks, still below the board's 8960 bytes) falls inside messtemp.ra.
# SIGXFSZ ignored makes the write fail with EFBIG; standard output is a pipe,
# which the limit does not touch.
fresh 40
{
  RA=$B KARVELOX_LOG=off sh -c 'trap "" XFSZ; ulimit -f 8 && exec "$0" READSEC 1 3 0 20' \
    "$BIN" </dev/null 2>"$TMP/err"
  echo $? >"$TMP/rc"
} | cat >"$TMP/out"
check_rc "$(cat "$TMP/rc")" 101 "full disk"
grep -qxF 'Runtime error 101 at 0003:0003.' "$TMP/out" || fail "full disk: $(cat "$TMP/out")"
unchanged "full disk"
size=$(wc -c <"$B/messtemp.ra" 2>/dev/null || echo 0)
{ [ "$size" -gt 0 ] && [ "$size" -lt 8960 ]; } || fail "full disk: messtemp.ra holds $size bytes"

# A last record cut short: error 100 once the pass reaches it, nothing replaced.
fresh 3
head -c 600 "$TMP/before" >"$B/MESSAGES.RA"
cp "$B/MESSAGES.RA" "$TMP/before"
printf 'older' >"$B/messages.old"
run; rc=$?
check_rc $rc 100 "truncated last record"
grep -qxF 'Runtime error 100 at 0003:0004.' "$TMP/out" \
  || fail "truncated last record: $(cat "$TMP/out")"
cmp -s "$B/MESSAGES.RA" "$TMP/before" || fail "truncated last record: MESSAGES.RA changed"
[ "$(cat "$B/messages.old")" = older ] || fail "truncated last record: messages.old changed"

# Another run holds the board: the lock message after the (shortened) wait.
if command -v flock >/dev/null 2>&1; then
  fresh 3
  RA=$B KARVELOX_LOG=off KARVELOX_LOCK_WAIT=0.3 flock "$B/.karvelox.lock" "$BIN" READSEC 1 3 0 20 \
    </dev/null >"$TMP/out" 2>"$TMP/err"
  rc=$?
  rm -f "$B/.karvelox.lock"  # the test's holder leaves its file
  check_rc $rc 1 "board in use"
  grep -qxF "$BUSY" "$TMP/out" \
    || fail "board in use: $(cat "$TMP/out")"
  unchanged "board in use"
  run; rc=$?
  check_rc $rc 0 "board free again"
  cmp -s "$B/messages.old" "$TMP/before" || fail "board free again: messages.old"
else
  skip "flock missing: no lock case"
fi

finish
