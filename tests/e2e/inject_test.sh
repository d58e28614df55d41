#!/bin/sh
# Injected file faults: strace makes the N-th call of one kind fail with
# ENOSPC, EIO, EACCES, EROFS or EINTR, for each file call of a pass in turn.
# A failure while the board is being found and opened gives the failure
# line (exit 1, nothing touched); after that, the run-time error with the
# errno's number; never exit 0 after a failed write, flush, link, rename or
# removal; MESSAGES.RA always the old or the complete new board. EINTR is
# retried and never reported: exit 0 and the new board. SET and APPLY are
# failed the same way; APPLY's own file failing to read refuses the run
# with its reason, nothing touched. With the log on, a failure of the log's
# own calls is one warning, exit 0, the edit standing. With the history on
# (a change, UNDO N, UNDO), a failure while a version is kept is one
# warning and the edit stands.
# Arguments: $1 the binary, $2 the sample board; $3 "all" fails every call
# in turn (make faults), else a sample of each kind.
BIN=$1 BOARD=$2 MODE=${3:-sample}
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "$0")/lib.sh"

have_strace || skip_all "strace missing or not allowed to trace here: no injected faults"

# 2000 areas: eight blocks of the pass, and a transcript that is written out
# during the pass as well as at its end.
AREAS=2000
CALLS="openat read write fsync link linkat unlink unlinkat rename renameat renameat2
close newfstatat fchown fchmod flock getdents64 sync_file_range"
ERRORS="ENOSPC EIO EACCES EROFS EINTR"
# Calls whose failure is never harmless: a run that exits 0 after one of
# them failed has reported a failure as success.
MUST_FAIL=" write fsync link linkat rename renameat renameat2 unlink unlinkat "
B=$TMP/board
repeat_board "$BOARD/MESSAGES.RA" $AREAS "$TMP/old"
repeat_board "$BOARD/MESSAGES.RA" 3 "$TMP/older"

fresh() {
  copy_board "$TMP/old" "$B"
  cp "$TMP/older" "$B/messages.old"
  printf 'stale' >"$B/messtemp.ra"
}
# The run under test: the words of PASS_WORDS (no word holds a blank); the
# lines it writes for the areas it changes start with PASS_LINE; REFUSAL,
# when set, is the start of a reason that may refuse it before the board
# is opened (exit 1 without the failure line).
PASS_WORDS="READSEC 1 $AREAS 0 20"
PASS_LINE='Changing Area'
REFUSAL=
pass() {
  # shellcheck disable=SC2086
  RA=$B KARVELOX_LOG=off "$@" "$BIN" $PASS_WORDS </dev/null >"$TMP/out" 2>"$TMP/err"
  set -- $?
  drop_count_note "$TMP/err"
  return "$1"
}
number_of() {
  case $1 in
    ENOSPC) echo 101 ;; EIO) echo 162 ;; EACCES) echo 5 ;; EROFS) echo 150 ;; *) echo 0 ;;
  esac
}

# The new board from a run that nobody disturbs, and the calls of a pass,
# counted; the loader's and the sanitizer's calls before main come first
# (up to the program's fcntl on descriptor 0).
undisturbed() {
  fresh
  pass
  check_rc $? 0 "undisturbed $PASS_WORDS"
  cp "$B/MESSAGES.RA" "$TMP/new"
  same "$TMP/old" "$TMP/new" && fail "the undisturbed $PASS_WORDS changed nothing"
  fresh
  pass strace -f -qq -o "$TMP/trace" -e trace="$(echo "$CALLS" | tr ' \n' ',,'),fcntl"
  own_calls "$TMP/trace"
}
count() {
  awk -v c="$1" -v stop="$2" 'stop && /fcntl\(0, F_GETFD/ { exit }
    { n = $2; sub(/\(.*/, "", n); if (n == c) k++ } END { print k + 0 }' "$TMP/trace"
}

# One injected fault and what it must leave.
judge() {
  what=$1 call=$2 err=$3 rc=$4
  no_sanitizer_report "$TMP/err" "$what"
  whole_board "$what" "$B" "$TMP/old" "$TMP/new" "$TMP/older" || return
  # Removing the lock's name as the lock is given back comes after the
  # board is done with: a name left behind holds no later run up.
  harmless=
  grep 'INJECTED' "$TMP/itrace" | grep -q 'unlinkat(.*"\.karvelox\.lock"' && harmless=yes
  # A note on standard error that cannot be written has nowhere to be
  # said, and the edit it notes stands.
  grep 'INJECTED' "$TMP/itrace" | grep -q '^[0-9]* *write(2,' && harmless=yes
  if [ "$err" = EINTR ] || [ "$rc" = 0 ]; then
    check_rc "$rc" 0 "$what (retried or harmless)"
    case $MUST_FAIL in *" $call "*) [ "$err" = EINTR ] || [ -n "$harmless" ] || fail "$what: exit 0 after a failed $call" ;; esac
    [ "$state" = new ] || fail "$what: exit 0 without the new board"
    [ "$backup" = old ] || fail "$what: exit 0 without the old board as messages.old"
    [ -n "$harmless" ] && rm -f "$B/.karvelox.lock"
    only_files "$what" "$B" MESSAGES.RA messages.old
  elif [ "$rc" = 1 ]; then
    if ! grep -qxF "$FAILURE" "$TMP/out"; then
      { [ -n "$REFUSAL" ] && grep -q "^$REFUSAL" "$TMP/err"; } ||
        fail "$what: exit 1 without the failure line"
    fi
    grep -q "^$PASS_LINE" "$TMP/out" && fail "$what: the failure line after the pass began"
    if [ "$state" != old ] || [ "$backup" != older ] || [ "$(cat "$B/messtemp.ra")" != stale ]; then
      fail "$what: the failure line, but a file was touched"
    fi
  else
    want=$(number_of "$err")
    check_rc "$rc" "$want" "$what"
    line=$(printf 'Runtime error %03d at ' "$want")
    # on standard output, or on standard error when that is what failed
    grep -q "^$line" "$TMP/out" || grep -q "^$line" "$TMP/err" ||
      fail "$what: no \"$line...\" line of its own"
  fi
}

runs=0
inject_all() {
  for call in $CALLS; do
    total=$(count "$call" "")
    early=$(count "$call" stop)
    if [ "$MODE" = all ]; then
      list=$(seq 1 $((total + 1)))
    elif [ "$total" -gt "$early" ]; then
      list=$(printf '%s\n' $((early + 1)) $(((early + total + 1) / 2)) "$total" $((total + 1)) | sort -n -u)
    else
      list=$((total + 1))  # a call the pass never makes: one run shows that
    fi
    for err in $ERRORS; do
      for n in $list; do
        [ "$MODE" != all ] && [ "$n" -gt "$total" ] && [ "$err" != EIO ] && continue
        runs=$((runs + 1))
        fresh
        pass strace -f -qq -o "$TMP/itrace" -e trace="$call" -e inject="$call:error=$err:when=$n"
        rc=$?
        what="$err at $call #$n"
        if ! grep -q 'INJECTED' "$TMP/itrace"; then
          check_rc $rc 0 "$what (not reached)"
          same "$B/MESSAGES.RA" "$TMP/new" || fail "$what (not reached): no new board"
        elif [ "$n" -le "$early" ]; then
          # before main: the loader may stop the start; the board stays whole
          if whole_board "$what" "$B" "$TMP/old" "$TMP/new" "$TMP/older"; then
            [ $rc = 0 ] || [ "$state" = old ] || fail "$what: before main, exit $rc"
          fi
        else
          judge "$PASS_WORDS: $what" "$call" "$err" $rc
        fi
      done
    done
  done
}
undisturbed
inject_all

# The audit log's own calls (on karvelox.log, after the rename): a failed
# write, flush or close is one warning and the edit stands, exit 0.
logged() {
  RA=$B "$@" "$BIN" READSEC 1 $AREAS 0 20 </dev/null >"$TMP/out" 2>"$TMP/err"
  set -- $?
  drop_count_note "$TMP/err"
  return "$1"
}
fresh
logged strace -f -qq -y -o "$TMP/trace" -e trace=write,fsync,close
own_calls "$TMP/trace"
for call in write fsync close; do
  list=$(awk -v c="$call" '{ n = $2; sub(/\(.*/, "", n); if (n == c) { k++; if ($2 ~ /karvelox\.log>/) print k } }' "$TMP/trace")
  [ -n "$list" ] || fail "no $call on karvelox.log in a logged pass"
  [ "$MODE" = all ] || list=$(printf '%s\n' $list | sed -n '1p;$p' | sort -n -u)
  for err in EIO ENOSPC; do
    for n in $list; do
      runs=$((runs + 1))
      fresh
      rm -f "$B/karvelox.log"
      logged strace -f -qq -o /dev/null -e trace="$call" -e inject="$call:error=$err:when=$n"
      rc=$?
      what="$err at the log's $call #$n"
      check_rc $rc 0 "$what"
      whole_board "$what" "$B" "$TMP/old" "$TMP/new" "$TMP/older" || continue
      [ "$state" = new ] && [ "$backup" = old ] || fail "$what: the edit did not stand"
      grep -q '^karvelox: warning: cannot write the audit log ' "$TMP/err" && [ "$(wc -l <"$TMP/err")" = 1 ] ||
        fail "$what: not one warning: $(cat "$TMP/err")"
    done
  done
done

# ---- with the history on ------------------------------------------------------
# The history kept beside the board (elsewhere it is off): a change into a
# folder whose byte limit drops the older version, UNDO N and UNDO, each
# with the last calls of every kind failed in turn, where the history is
# kept, and one in the middle (all of them for make faults). A failure of the history's step is one warning and the edit stands
# (exit 0, the new board); any other is judged as above; the folder never
# holds a cut version.
HCALLS="openat linkat unlinkat renameat renameat2 fsync mkdirat getdents64 newfstatat fchmod close"
HERRORS="ENOSPC EIO EINTR"
H=$B/karvelox.history
HWARN='karvelox: warning: cannot keep the history in'
hist_setup() {
  fresh
  case $1 in
    change) mkdir "$H" && ln "$B/messages.old" "$H/000001-20261224T000000Z.ra" ;;
    undo-n) cp "$TMP/new" "$B/MESSAGES.RA" && cp "$TMP/old" "$B/messages.old" && mkdir "$H" &&
      cp "$TMP/older" "$H/000001-20261224T000000Z.ra" &&
      ln "$B/messages.old" "$H/000002-20261224T000001Z.ra" ;;
    undo) cp "$TMP/new" "$B/MESSAGES.RA" && cp "$TMP/old" "$B/messages.old" && mkdir "$H" &&
      ln "$B/messages.old" "$H/000001-20261224T000000Z.ra" ;;
  esac
}
hist_run() {  # SCENARIO [WORDS before the binary]
  hist_how=$1
  shift
  case $hist_how in change) set -- "$@" "$BIN" READSEC 1 $AREAS 0 20 ;;
    undo-n) set -- "$@" "$BIN" UNDO 2 ;; undo) set -- "$@" "$BIN" UNDO ;; esac
  RA=$B KARVELOX_LOG=off KARVELOX_HISTORY=on KARVELOX_HISTORY_MAX_BYTES=$(wc -c <"$TMP/old") \
    "$@" </dev/null >"$TMP/out" 2>"$TMP/err"
  set -- $?
  drop_count_note "$TMP/err"
  return "$1"
}
hist_judge() {  # SCENARIO CALL ERR RC WHAT
  what=$5
  no_sanitizer_report "$TMP/err" "$what"
  case $1 in
    change) whole_board "$what" "$B" "$TMP/old" "$TMP/new" "$TMP/older" || return ;;
    undo-n) whole_board "$what" "$B" "$TMP/new" "$TMP/older" "$TMP/old" || return ;;
    undo) whole_board "$what" "$B" "$TMP/new" "$TMP/old" "$TMP/old" || return ;;
  esac
  for v in "$H"/[0-9]*.ra; do
    [ -e "$v" ] || [ -L "$v" ] || continue
    same "$v" "$TMP/older" || same "$v" "$TMP/old" || same "$v" "$TMP/new" ||
      fail "$what: version $(basename "$v") is no board that was"
  done
  warnings=$(grep -c "$HWARN" "$TMP/err")
  lock_only=
  grep 'INJECTED' "$TMP/itrace" | grep -q 'unlinkat(.*"\.karvelox\.lock"' && lock_only=yes
  if [ "$4" = 0 ]; then
    [ "$state" = new ] && [ "$backup" = old ] || fail "$what: exit 0 without the edit"
    [ "$warnings" -le 1 ] || fail "$what: $warnings history warnings"
    [ "$(grep -vc "$HWARN" "$TMP/err")" = 0 ] || fail "$what: $(grep -v "$HWARN" "$TMP/err")"
    case $MUST_FAIL in *" $2 "*)
      [ "$3" = EINTR ] || [ -n "$lock_only" ] || [ "$warnings" = 1 ] ||
        fail "$what: exit 0 after a failed $2 without the warning" ;;
    esac
    [ "$3" = EINTR ] && [ "$warnings" != 0 ] && fail "$what: EINTR gave a warning"
  elif [ "$4" = 1 ]; then
    [ "$state" = old ] && [ "$backup" = older ] || fail "$what: refused, but a file was touched"
    [ "$warnings" = 0 ] || fail "$what: refused with a history warning"
  else
    want=$(number_of "$3")
    check_rc "$4" "$want" "$what"
  fi
}
for how in change undo-n undo; do
  hist_setup $how
  hist_run $how strace -f -qq -o "$TMP/trace" -e trace="$(echo "$HCALLS" | tr ' ' ','),fcntl"
  own_calls "$TMP/trace"
  for call in $HCALLS; do
    total=$(count "$call" "")
    early=$(count "$call" stop)  # the loader's, before the program's own
    [ "$total" -gt "$early" ] || continue
    if [ "$MODE" = all ]; then
      list=$(seq $((early + 1)) "$total")
    else
      list=$(printf '%s\n' $(((early + total + 1) / 2)) $((total - 2)) $((total - 1)) "$total" |
        awk -v lo=$((early + 1)) '$1 >= lo' | sort -n -u)
    fi
    for err in $HERRORS; do
      for n in $list; do
        runs=$((runs + 1))
        hist_setup $how
        hist_run $how strace -f -qq -o "$TMP/itrace" -e trace="$call" -e inject="$call:error=$err:when=$n"
        rc=$?
        hist_judge $how "$call" "$err" $rc "history, $how: $err at $call #$n"
      done
    done
  done
done

# ---- SET and APPLY ------------------------------------------------------------------
# SET of several fields over every area, and APPLY of a full LIST --csv
# file with a cell changed in every row, failed call by call as above.
PASS_LINE='  [0-9]'
PASS_WORDS="SET --all read_security=20 age=9 toggles=ECF"
undisturbed
inject_all
fresh
RA=$B "$BIN" LIST --csv </dev/null 2>/dev/null | awk -F, -v OFS=, 'NR > 1 { $8 = 44 } { print }' >"$TMP/apply.csv"
PASS_WORDS="APPLY $TMP/apply.csv"
REFUSAL="karvelox: $TMP/apply.csv: "
undisturbed
inject_all

echo "  $runs injected faults"
finish
