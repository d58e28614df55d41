#!/bin/sh
# Crash consistency: the program is killed with SIGKILL at system calls of a
# pass over a 32767-area board (strace stops it as it enters the N-th call)
# and at random moments during such a pass. After every kill MESSAGES.RA is
# byte for byte the old or the complete new board, messages.old is the
# backup from before or the old board, and the next run completes: neither
# a stale messtemp.ra, the backup's temporary link nor the directory lock
# of the killed run stops it. SET over every area, APPLY of a full CSV and
# UNDO are killed the same way; so are a change, UNDO N and UNDO with the
# history on, whose versions are never cut. With the audit log on, a kill
# from the rename on never leaves a block for a board that kept its old
# bytes.
# Arguments: $1 the binary, $2 the sample board; $3 "all" kills at every
# call in turn and 200 random moments (make faults), else at a sample.
BIN=$1 BOARD=$2 MODE=${3:-sample}
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "$0")/lib.sh"

AREAS=32767
CALLS="openat write fsync link linkat unlink unlinkat rename renameat renameat2 close"
B=$TMP/board
repeat_board "$BOARD/MESSAGES.RA" $AREAS "$TMP/old"
repeat_board "$BOARD/MESSAGES.RA" 3 "$TMP/older"

fresh() { copy_board "$TMP/old" "$B" && cp "$TMP/older" "$B/messages.old"; }
# The pass under test, after the command words given (strace and its options):
# the words of PASS_WORDS (no word holds a blank).
PASS_WORDS="READSEC 1 $AREAS 0 20"
pass() {
  # shellcheck disable=SC2086
  RA=$B KARVELOX_LOG=off "$@" "$BIN" $PASS_WORDS </dev/null >"$TMP/out" 2>"$TMP/err"
}

# The new board, from a run that nobody disturbs.
fresh
pass
check_rc $? 0 "undisturbed pass"
cp "$B/MESSAGES.RA" "$TMP/new"
cmp -l "$TMP/old" "$TMP/new" | awk '{ o = ($1 - 1) % 224; if (o != 52 && o != 53) bad++ } END { exit bad > 0 }' ||
  fail "the undisturbed pass changed bytes outside ReadSecurity"
same "$TMP/old" "$TMP/new" && fail "the undisturbed pass changed nothing"

kills=0 olds=0 news=0
# After a kill: the board whole, then a run that needs the lock at once.
after_kill() {
  kills=$((kills + 1))
  whole_board "$1" "$B" "$TMP/old" "$TMP/new" "$TMP/older" || return
  if [ "$state" = old ]; then olds=$((olds + 1)); else news=$((news + 1)); fi
  cp "$B/MESSAGES.RA" "$TMP/before-next"
  # A board the kill left new makes the next run change no byte: it keeps
  # the backup there is.
  if [ "$state" = old ]; then cp "$B/MESSAGES.RA" "$TMP/backup-next"
  elif [ "$backup" = kept ]; then cp "$kept" "$TMP/backup-next"
  else cp "$B/messages.old" "$TMP/backup-next"; fi
  KARVELOX_LOCK_WAIT=0 pass
  rc=$?
  check_rc $rc 0 "$1: the next run"
  [ $rc = 0 ] || { sed 's/^/    /' "$TMP/out" | tail -3; return; }
  same "$B/MESSAGES.RA" "$TMP/new" || fail "$1: the next run did not write the new board"
  same "$B/messages.old" "$TMP/backup-next" || fail "$1: the next run's backup"
  only_files "$1: the next run" "$B" MESSAGES.RA messages.old
}

# Every system call of the pass, or a sample of each: the first calls after
# start-up, one in the middle and the last ones. The counts come from a
# traced run; calls before main (the loader, the sanitizer) count from 1.
kill_at_calls() {
  if ! have_strace; then
    skip "strace missing or not allowed to trace here: no kills at system calls"
    return
  fi
  fresh
  traced=$(echo "$CALLS" | tr ' ' ',')
  pass strace -f -qq -o "$TMP/trace" -e trace="$traced,fcntl"
  own_calls "$TMP/trace"
  for call in $CALLS; do
    total=$(awk -v c="$call" '{ n = $2; sub(/\(.*/, "", n); if (n == c) k++ } END { print k + 0 }' "$TMP/trace")
    # calls made before the program's first own one (fcntl on descriptor 0)
    early=$(awk -v c="$call" '/fcntl\(0, F_GETFD/ { exit } { n = $2; sub(/\(.*/, "", n); if (n == c) k++ } END { print k + 0 }' "$TMP/trace")
    if [ "$MODE" = all ]; then
      list=$(seq 1 $((total + 1)))
    else
      mid=$(((early + total + 1) / 2))
      list=$(printf '%s\n' $((early + 1)) $((early + 2)) $mid $((total - 1)) "$total" $((total + 1)) |
        awk -v lo=$((early + 1)) '$1 >= lo' | sort -n -u)
    fi
    for n in $list; do
      fresh
      # in a subshell: the shell's own "Killed" goes nowhere
      (pass strace -f -qq -o /dev/null -e trace="$call" -e inject="$call:signal=SIGKILL:when=$n") 2>/dev/null
      rc=$?
      if [ "$n" -gt "$total" ]; then
        # one past the last call: the pass runs to its end
        check_rc $rc 0 "$call #$n (no such call)"
        same "$B/MESSAGES.RA" "$TMP/new" || fail "$call #$n: no new board"
        continue
      fi
      if [ $rc != 137 ]; then
        fail "$call #$n: exit code $rc, expected a kill"
        continue
      fi
      after_kill "$PASS_WORDS killed at $call #$n"
    done
  done
}

# Random moments: kill -9 after a random delay of up to 60 ms, about the
# length of the pass itself (some runs die at start, some finish first).
kill_at_random() {
  rounds=12
  [ "$MODE" = all ] && rounds=200
  i=0
  while [ $i -lt $rounds ]; do
    i=$((i + 1))
    fresh
    delay=$(random_below 60)
    (
      # shellcheck disable=SC2086
      RA=$B KARVELOX_LOG=off "$BIN" $PASS_WORDS </dev/null >"$TMP/out" 2>"$TMP/err" &
      pid=$!
      sleep "$(printf '0.%03d' "$delay")"
      kill -9 $pid
      wait $pid
    ) 2>/dev/null
    after_kill "$PASS_WORDS: kill -9 after ${delay} ms"
  done
}

kill_at_calls
kill_at_random

# The audit log never records a change that did not happen: with the log
# on, killed at each call from the first rename on (where the log is
# written, flushed and closed), a block in karvelox.log means the new board.
logged() { RA=$B "$@" "$BIN" READSEC 1 $AREAS 0 20 </dev/null >"$TMP/out" 2>"$TMP/err"; }
log_claims() { grep -q " UTC user=[^ ]* READSEC 1 $AREAS 0 20 count=$AREAS\$" "$B/karvelox.log" 2>/dev/null; }
if have_strace; then
  fresh
  logged strace -f -qq -o "$TMP/trace" -e trace="$(echo "$CALLS" | tr ' ' ',')"
  own_calls "$TMP/trace"
  log_claims || fail "a logged pass left no block"
  # the calls of each kind made before the backup's rename, and in all
  first=$(awk '/^[0-9]+ +rename/ { print NR; exit }' "$TMP/trace")
  for call in $CALLS; do
    counts=$(awk -v c="$call" -v f="$first" '{ n = $2; sub(/\(.*/, "", n); if (n == c) { k++; if (NR < f) b++ } }
      END { print b + 0, k + 0 }' "$TMP/trace")
    before=${counts% *} total=${counts#* }
    [ "$total" -gt "$before" ] || continue
    if [ "$MODE" = all ]; then
      list=$(seq $((before + 1)) "$total")
    else
      list=$(printf '%s\n' $((before + 1)) $((before + 2)) "$total" | awk -v t="$total" '$1 <= t' | sort -n -u)
    fi
    for n in $list; do
      fresh
      rm -f "$B/karvelox.log"
      (logged strace -f -qq -o /dev/null -e trace="$call" -e inject="$call:signal=SIGKILL:when=$n") 2>/dev/null
      kills=$((kills + 1))
      whole_board "logged, killed at $call #$n" "$B" "$TMP/old" "$TMP/new" "$TMP/older" || continue
      if log_claims && [ "$state" != new ]; then
        fail "logged, killed at $call #$n: the log has the block, the board is old"
      fi
    done
  done
fi

# UNDO: MESSAGES.RA and messages.old change places in one step, or, where
# the exchange is refused (here by strace: EINVAL), by the safe replacement
# with a copy. Killed at each call, the pair is the one before or the one
# after, and the next UNDO exchanges it again.
undo() { RA=$B KARVELOX_LOG=off "$@" "$BIN" UNDO </dev/null >"$TMP/out" 2>"$TMP/err"; }
undo_board() { copy_board "$TMP/new" "$B" && cp "$TMP/old" "$B/messages.old"; }
after_undo_kill() {
  kills=$((kills + 1))
  # before UNDO: new with old beside it; after: old with new beside it
  whole_board "$1" "$B" "$TMP/new" "$TMP/old" "$TMP/old" || return
  cp "$B/MESSAGES.RA" "$TMP/before-next"
  cp "$B/messages.old" "$TMP/before-next-old"
  KARVELOX_LOCK_WAIT=0 undo
  check_rc $? 0 "$1: the next UNDO"
  if ! same "$B/MESSAGES.RA" "$TMP/before-next-old" || ! same "$B/messages.old" "$TMP/before-next"; then
    fail "$1: the next UNDO did not exchange the pair"
  fi
}
if have_strace; then
  for how in exchange copy; do
    refuse=
    [ $how = copy ] && refuse="-e inject=renameat2:error=EINVAL"
    for call in $CALLS; do
      undo_board
      # shellcheck disable=SC2086
      undo strace -f -qq -o "$TMP/trace" -e trace="$call" $refuse
      own_calls "$TMP/trace"
      total=$(awk -v c="$call" '{ n = $2; sub(/\(.*/, "", n); if (n == c) k++ } END { print k + 0 }' "$TMP/trace")
      if [ "$MODE" = all ]; then
        list=$(seq 1 "$total")
      else
        list=$(printf '%s\n' $((total / 2)) "$total" | awk '$1 >= 1' | sort -n -u)
      fi
      for n in $list; do
        undo_board
        # shellcheck disable=SC2086
        (undo strace -f -qq -o /dev/null -e trace="$call" $refuse \
          -e inject="$call:signal=SIGKILL:when=$n") 2>/dev/null
        rc=$?
        [ $rc = 137 ] || { fail "UNDO ($how) $call #$n: exit code $rc, expected a kill"; continue; }
        after_undo_kill "UNDO ($how) killed at $call #$n"
      done
    done
  done
fi

# ---- with the history on ------------------------------------------------------
# The history kept beside the board (elsewhere it is off): a change (into a
# folder to be made, and into one whose byte limit drops the older version),
# UNDO N, UNDO and UNDO without MESSAGES.RA (which puts a copy of a shared
# messages.old back), each killed at the calls of its last steps, where the
# history is kept. MESSAGES.RA stays whole, old or new; every name the
# folder holds as a version is byte for byte a board that was, never a cut
# one; the next run completes without a warning.
HCALLS="openat linkat unlinkat renameat fsync mkdirat getdents64 newfstatat"
H=$B/karvelox.history
versions_whole() {
  for v in "$H"/[0-9]*.ra; do
    [ -e "$v" ] || [ -L "$v" ] || continue
    same "$v" "$TMP/older" || same "$v" "$TMP/old" || same "$v" "$TMP/new" ||
      fail "$1: version $(basename "$v") is no board that was"
  done
}
# Boards as a run of ours leaves them: the newest version is a second name
# of messages.old.
hist_setup() {
  case $1 in
    change-new) fresh ;;
    change) fresh && mkdir "$H" && ln "$B/messages.old" "$H/000001-20261224T000000Z.ra" ;;
    undo-n)
      undo_board && mkdir "$H" && cp "$TMP/older" "$H/000001-20261224T000000Z.ra" &&
        ln "$B/messages.old" "$H/000002-20261224T000001Z.ra" ;;
    undo) undo_board && mkdir "$H" && ln "$B/messages.old" "$H/000001-20261224T000000Z.ra" ;;
    undo-missing) undo_board && rm "$B/MESSAGES.RA" && mkdir "$H" &&
      ln "$B/messages.old" "$H/000001-20261224T000000Z.ra" ;;
  esac
}
hist_run() {  # SCENARIO [WORDS before the binary]
  hist_how=$1
  shift
  case $hist_how in change*) set -- "$@" "$BIN" READSEC 1 $AREAS 0 20 ;;
    undo-n) set -- "$@" "$BIN" UNDO 2 ;; undo*) set -- "$@" "$BIN" UNDO ;; esac
  RA=$B KARVELOX_LOG=off KARVELOX_HISTORY=on KARVELOX_HISTORY_MAX_BYTES=$(wc -c <"$TMP/old") \
    "$@" </dev/null >"$TMP/out" 2>"$TMP/err"
}
# After a kill: the board whole, the versions whole, the next run clean.
hist_judge() {  # SCENARIO WHAT
  kills=$((kills + 1))
  case $1 in
    change*) whole_board "$2" "$B" "$TMP/old" "$TMP/new" "$TMP/older" || return ;;
    undo-n) whole_board "$2" "$B" "$TMP/new" "$TMP/older" "$TMP/old" || return ;;
    undo) whole_board "$2" "$B" "$TMP/new" "$TMP/old" "$TMP/old" || return ;;
    undo-missing)
      # messages.old not yet put back, or MESSAGES.RA its copy (messages.old
      # gone, or not yet)
      if [ -e "$B/MESSAGES.RA" ]; then
        same "$B/MESSAGES.RA" "$TMP/old" || { fail "$2: MESSAGES.RA is not messages.old"; return; }
        [ ! -e "$B/messages.old" ] || same "$B/messages.old" "$TMP/old" || fail "$2: messages.old torn"
      else
        same "$B/messages.old" "$TMP/old" || { fail "$2: neither MESSAGES.RA nor messages.old"; return; }
      fi ;;
  esac
  versions_whole "$2"
  case $1 in undo-n) next=change ;; *) next=$1 ;; esac
  # once messages.old is put back there is none to undo with: a change next
  [ $1 = undo-missing ] && [ ! -e "$B/messages.old" ] && next=change
  KARVELOX_LOCK_WAIT=0 hist_run $next
  check_rc $? 0 "$2: the next run"
  drop_count_note "$TMP/err"
  [ -s "$TMP/err" ] && fail "$2: the next run: $(cat "$TMP/err")"
  versions_whole "$2: the next run"
}
if have_strace; then
  for how in change-new change undo-n undo undo-missing; do
    hist_setup $how
    hist_run $how strace -f -qq -o "$TMP/trace" -e trace="$(echo "$HCALLS" | tr ' ' ',')"
    own_calls "$TMP/trace"
    for call in $HCALLS; do
      total=$(awk -v c="$call" '{ n = $2; sub(/\(.*/, "", n); if (n == c) k++ } END { print k + 0 }' "$TMP/trace")
      [ "$total" -gt 0 ] || continue
      if [ "$MODE" = all ]; then
        list=$(seq 1 "$total")
      else
        list=$(printf '%s\n' $((total - 2)) $((total - 1)) "$total" | awk '$1 >= 1' | sort -n -u)
      fi
      for n in $list; do
        rm -rf "$H"
        hist_setup $how
        (hist_run $how strace -f -qq -o /dev/null -e trace="$call" \
          -e inject="$call:signal=SIGKILL:when=$n") 2>/dev/null
        rc=$?
        [ $rc = 137 ] || { fail "history, $how: $call #$n: exit code $rc, expected a kill"; continue; }
        hist_judge $how "history, $how: killed at $call #$n"
      done
    done
    rm -rf "$H"
  done
fi

# ---- SET and APPLY ------------------------------------------------------------------
# SET of several fields over every area and APPLY of a full LIST --csv file
# with a cell changed in every row, killed as the pass above: the new board
# is each one's own, from an undisturbed run.
keyword_kills() {
  PASS_WORDS=$*
  fresh
  pass
  check_rc $? 0 "undisturbed $PASS_WORDS"
  cp "$B/MESSAGES.RA" "$TMP/new"
  same "$TMP/old" "$TMP/new" && fail "undisturbed $PASS_WORDS changed nothing"
  kill_at_calls
  kill_at_random
}
keyword_kills SET --all read_security=20 age=9 toggles=ECF
fresh
RA=$B "$BIN" LIST --csv </dev/null 2>/dev/null | awk -F, -v OFS=, 'NR > 1 { $8 = 44 } { print }' >"$TMP/apply.csv"
keyword_kills APPLY "$TMP/apply.csv"

echo "  $kills kills: $olds left the old board, $news the new one"
finish
