#!/bin/sh
# shellcheck disable=SC2317  # the predicates that poll runs
# Signals and a reader that goes away, in plain mode, during a pass over a
# 32767-area board: SIGHUP (the terminal closing), SIGTERM and SIGINT (the
# break) at random moments, and standard output a pipe whose reader is
# gone. Each run ends with its clear exit code (128 + the signal, 255 for
# the break, the error number on standard error for the pipe), or 0 when it
# finished first; MESSAGES.RA is the old or the complete new board; the
# next run completes.
# Arguments: $1 the binary, $2 the sample board.
BIN=$1 BOARD=$2
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "$0")/lib.sh"

AREAS=32767
B=$TMP/board
repeat_board "$BOARD/MESSAGES.RA" $AREAS "$TMP/old"
fresh() { copy_board "$TMP/old" "$B"; }
pass() { RA=$B KARVELOX_LOG=off "$BIN" READSEC 1 $AREAS 0 20 </dev/null; }
fresh
pass >/dev/null 2>&1
cp "$B/MESSAGES.RA" "$TMP/new"

# after WHAT: the board whole, then a run that needs the lock at once.
after() {
  no_sanitizer_report "$TMP/err" "$1"
  whole_board "$1" "$B" "$TMP/old" "$TMP/new" none || return
  KARVELOX_LOCK_WAIT=0 pass >"$TMP/out2" 2>&1
  check_rc $? 0 "$1: the next run"
  same "$B/MESSAGES.RA" "$TMP/new" || fail "$1: the next run's board"
  only_files "$1: the next run" "$B" MESSAGES.RA messages.old
}

# handles_signals PID: the program handles SIGHUP, SIGINT and SIGTERM
# (bits 0, 1 and 14 of SigCgt), or is gone already (or there is no /proc).
# A signal before that meets the default action, which is not what is
# under test (a slow start-up under load).
handles_signals() {
  m=$(sed -n 's/^SigCgt:[[:space:]]*//p' "/proc/$1/status" 2>/dev/null)
  [ -n "$m" ] || return 0
  low=$((0x$(printf '%s' "$m" | tail -c 4)))
  [ $((low & 16387)) -eq 16387 ]
}
# The signals come at random moments of a pass: the wait for the handlers
# must not eat into them.
POLL_STEP=0.01

for sig in HUP TERM INT; do
  case $sig in HUP) code=129 ;; TERM) code=143 ;; INT) code=255 ;; esac
  i=0
  while [ $i -lt 6 ]; do
    i=$((i + 1))
    fresh
    delay=$(random_below 50)
    # the binary itself in the background, not a function (a subshell)
    RA=$B KARVELOX_LOG=off "$BIN" READSEC 1 $AREAS 0 20 </dev/null >"$TMP/out" 2>"$TMP/err" &
    pid=$!
    poll "SIG$sig: no signal handlers" handles_signals $pid
    sleep "$(printf '0.%03d' "$delay")"
    kill -$sig $pid 2>/dev/null
    wait $pid 2>/dev/null
    rc=$?
    what="SIG$sig after $delay ms"
    [ $rc = 0 ] || [ $rc = "$code" ] || fail "$what: exit code $rc, expected $code (or 0)"
    # the break writes ^C where the cursor stands, then ends the line
    [ $rc = 255 ] && { tail -1 "$TMP/out" | grep -q '\^C$' || fail "$what: no ^C at the end"; }
    [ $rc = 0 ] && ! same "$B/MESSAGES.RA" "$TMP/new" && fail "$what: exit 0 without the new board"
    after "$what"
  done
done

# The reader of standard output gone before anything is written: the pass's
# lines are written out before the replacement, so the run stops there with
# error 162 on standard error, on a line of its own, and the board as it was.
copy_board "$BOARD/MESSAGES.RA" "$B"
reader_gone env RA="$B" KARVELOX_LOG=off "$BIN" READSEC 1 40 0 20 </dev/null 2>"$TMP/err"
check_rc $? 162 "reader gone"
grep -qx 'Runtime error 162 at 0001:0001.' "$TMP/err" || fail "reader gone: $(cat "$TMP/err")"
same "$B/MESSAGES.RA" "$BOARD/MESSAGES.RA" || fail "reader gone: the board changed"
only_files "reader gone" "$B" MESSAGES.RA

# The reader goes after a few bytes, in the middle of a long pass: the
# transcript is written during the pass, so the stop comes before the
# replacement and the board stays old.
fresh
{
  pass 2>"$TMP/err"
  echo $? >"$TMP/rc"
} | head -c 10 >/dev/null
check_rc "$(cat "$TMP/rc")" 162 "reader gone mid-pass"
grep -qx 'Runtime error 162 at 0001:0001.' "$TMP/err" || fail "reader gone mid-pass: $(cat "$TMP/err")"
whole_board "reader gone mid-pass" "$B" "$TMP/old" "$TMP/new" none
[ "$state" = old ] || fail "reader gone mid-pass: the board was replaced"
after "reader gone mid-pass"

finish
