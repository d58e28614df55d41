#!/bin/sh
# shellcheck disable=SC2317  # the predicates that poll runs
# Runs at the same time on one board: eight changes of different fields and
# ranges started together, and again started while another holds the lock
# and let go at once, and the same with SET and APPLY among them; at the
# end every change is in the file and the file and its backup are whole.
# Runs that cannot get the lock in time say so, exit 1 and change nothing.
# With the history on, every run keeps a whole version, UNDO 1 among
# changes too.
# Arguments: $1 the binary, $2 the sample board.
BIN=$1 BOARD=$2
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "$0")/lib.sh"
B=$TMP/board
AREAS=$(($(wc -c <"$BOARD/MESSAGES.RA") / 224))

# Eight changes: ReadSecurity over four ranges, four other fields over all.
# Each line: the command words, then the field's offset and width.
CHANGES="READSEC 1 10 0 101:52:2
READSEC 11 20 0 102:52:2
READSEC 21 30 0 103:52:2
READSEC 31 $AREAS 0 104:52:2
AGE 1 $AREAS 0 55:144:1
WRITESEC 1 $AREAS 0 66:62:2
DAYSKILL 1 $AREAS 0 77:48:1
COUNTKILL 1 $AREAS 0 888:50:2"

# values FILE OFFSET WIDTH: the field of every record, one a line.
values() {
  od -A n -v -t u1 -w224 "$1" | awk -v o="$2" -v w="$3" \
    '{ v = 0; for (i = o + w; i > o; i--) v = v * 256 + $i; print v }'
}
# The value area N must hold for the change on one line of CHANGES.
check_board() {
  while IFS=: read -r words off width; do
    # shellcheck disable=SC2086  # the words of a command
    set -- $words
    values "$B/MESSAGES.RA" "$off" "$width" | awk -v f="$2" -v l="$3" -v v="$5" -v r="$4" '
      { n = NR; if (n >= f && n <= l && $1 != v) { print "    area " n ": " $1 " not " v; bad = 1 } }
      END { exit bad }' || echo "$1 $2-$3 lost" >>"$TMP/lost"
  done <"$TMP/changes"
}

echo "$CHANGES" >"$TMP/changes"
# start_all [WORD...]: the eight runs, the words before the binary.
# shellcheck disable=SC2120
start_all() {
  i=0
  while IFS=: read -r words off width; do
    i=$((i + 1))
    # shellcheck disable=SC2086
    RA=$B KARVELOX_LOG=off "$@" "$BIN" $words </dev/null >"$TMP/out$i" 2>&1 9<&- &
    echo $! >>"$TMP/pids"
  done <"$TMP/changes"
}
wait_all() {
  while read -r pid; do
    wait "$pid" 2>/dev/null || echo "$pid" >>"$TMP/failed"
  done <"$TMP/pids"
}

round() {
  what=$1
  rm -rf "$TMP/pids" "$TMP/failed" "$TMP/lost" "$TMP"/out*
  copy_board "$BOARD/MESSAGES.RA" "$B"
}
# The end of a round: every run completed, every change present, the file
# and its backup whole (the backup is one change short of the file).
judge() {
  [ -e "$TMP/failed" ] && fail "$1: $(wc -l <"$TMP/failed") runs did not exit 0: $(cat "$TMP"/out* | grep -v 'Changing Area' | grep -iE 'error|use|not found' | head -3)"
  check_board
  [ -e "$TMP/lost" ] && fail "$1: changes lost: $(tr '\n' ';' <"$TMP/lost")"
  [ "$(wc -c <"$B/MESSAGES.RA")" = "$(wc -c <"$BOARD/MESSAGES.RA")" ] || fail "$1: MESSAGES.RA size"
  [ "$(wc -c <"$B/messages.old")" = "$(wc -c <"$BOARD/MESSAGES.RA")" ] || fail "$1: messages.old size"
  [ "$(cmp -l "$B/messages.old" "$B/MESSAGES.RA" | wc -l)" -gt 0 ] || fail "$1: messages.old is not the state before the last run"
  only_files "$1" "$B" MESSAGES.RA messages.old
  for f in "$TMP"/out*; do no_sanitizer_report "$f" "$1"; done
}

# The test itself holds the board's lock, as another run would: its lock
# file, and lets go as a run does, the name removed before the lock.
# Runs get "9<&-": a copy of the descriptor would keep the lock held.
hold() { exec 9<>"$B/.karvelox.lock" && flock 9; }
let_go() { rm -f "$B/.karvelox.lock"; exec 9<&-; }
# all_waiting: every run started sleeps between its tries for the lock (or
# has ended); true at once where the kernel does not name the wait.
all_waiting() {
  [ -r /proc/self/wchan ] || return 0
  while read -r pid; do
    [ -e "/proc/$pid" ] || continue
    grep -q sleep "/proc/$pid/wchan" 2>/dev/null || return 1
  done <"$TMP/pids"
}

# Eight at once, nobody holding the board.
round "eight at once"
start_all
wait_all
judge "eight at once"

# Eight that find the board held and all wait; the holder lets go and they
# take it one after another.
if command -v flock >/dev/null 2>&1; then
  round "eight waiting"
  hold
  start_all
  poll "the runs never waited for the lock" all_waiting
  let_go
  wait_all
  judge "eight waiting"

  # Three that cannot get the lock within a second: the message, exit 1,
  # nothing touched; a dry run still reads the board (it takes no lock).
  round "held too long"
  hold
  for i in 1 2 3; do
    RA=$B KARVELOX_LOG=off KARVELOX_LOCK_WAIT=1 "$BIN" READSEC 1 $i 0 9 </dev/null >"$TMP/out$i" 2>&1 9<&- &
    echo $! >>"$TMP/pids"
  done
  while read -r pid; do
    wait "$pid"
    check_rc $? 1 "held too long"
  done <"$TMP/pids"
  for i in 1 2 3; do
    [ "$(tail -1 "$TMP/out$i")" = "$BUSY" ] || fail "held too long: last line $(tail -1 "$TMP/out$i")"
    grep -q 'Changing Area' "$TMP/out$i" && fail "held too long: the pass began"
  done
  RA=$B "$BIN" --dry-run READSEC 1 2 0 9 </dev/null >"$TMP/dry" 2>&1
  check_rc $? 0 "dry run while held"
  grep -q 'areas would change' "$TMP/dry" || fail "dry run while held: $(tail -2 "$TMP/dry")"
  let_go
  same "$B/MESSAGES.RA" "$BOARD/MESSAGES.RA" || fail "held too long: MESSAGES.RA changed"
  only_files "held too long" "$B" MESSAGES.RA
else
  skip "flock missing: no cases with the board held"
fi

# ---- with the history on ------------------------------------------------------
# The eight at once again with the history kept (elsewhere it is off): each
# run keeps the board it replaced, so the folder ends with eight versions,
# each a whole board, the newest the backup, and HISTORY lists them; then
# four changes and four UNDO 1 at once: every run completes (an UNDO 1 that
# finds the board already that version changes nothing), the board and
# every version whole.
H=$B/karvelox.history
hist_versions_whole() {
  size=$(wc -c <"$BOARD/MESSAGES.RA")
  for v in "$H"/*.ra; do
    [ "$(wc -c <"$v")" = "$size" ] || fail "$1: version $(basename "$v") is $(wc -c <"$v") bytes"
  done
}
# judge, with the folder set aside for its look at the directory's names
hist_judge() {
  mv "$H" "$TMP/history" && judge "$1" && mv "$TMP/history" "$H"
  grep -l 'warning' "$TMP"/out* >/dev/null 2>&1 && fail "$1: $(cat "$TMP"/out* | grep warning | head -2)"
  hist_versions_whole "$1"
}
export KARVELOX_HISTORY=on
round "eight at once, history on"
start_all
wait_all
hist_judge "eight at once, history on"
n=$(find "$H" -name '*.ra' | wc -l | tr -d ' ')
[ "$n" = 8 ] || fail "eight at once, history on: $n versions"
newest=$(find "$H" -name '*.ra' | sort | tail -1)
same "$newest" "$B/messages.old" || fail "eight at once, history on: the newest version is not the backup"
[ "$(RA=$B "$BIN" HISTORY </dev/null | sed '1,3d' | wc -l | tr -d ' ')" = 8 ] ||
  fail "eight at once, history on: HISTORY does not list eight"
rm -f "$TMP/pids" "$TMP/failed" "$TMP"/out*
sed -n '1,4p' "$TMP/changes" >"$TMP/four" && mv "$TMP/four" "$TMP/changes"
start_all
for i in 1 2 3 4; do
  RA=$B KARVELOX_LOG=off "$BIN" UNDO 1 </dev/null >"$TMP/outu$i" 2>&1 9<&- &
  echo $! >>"$TMP/pids"
done
wait_all
[ -e "$TMP/failed" ] && fail "changes and UNDO 1 at once: $(wc -l <"$TMP/failed") runs did not exit 0"
[ "$(wc -c <"$B/MESSAGES.RA")" = "$(wc -c <"$BOARD/MESSAGES.RA")" ] || fail "changes and UNDO 1: MESSAGES.RA size"
grep -l 'warning' "$TMP"/out* >/dev/null 2>&1 && fail "changes and UNDO 1: $(cat "$TMP"/out* | grep warning | head -2)"
hist_versions_whole "changes and UNDO 1 at once"
echo "$CHANGES" >"$TMP/changes"
export KARVELOX_HISTORY=off

# ---- SET and APPLY among the others --------------------------------------------------
# Eight runs at once, five of them SET and APPLY, once with nobody holding
# the board and once started while it is held: every change is in the file.
# Each line: the run's words (no word holds a blank), then what it sets in
# the form of CHANGES (first and last area, value, offset and width).
keyword_round() {
  what="SET and APPLY among the others${1:+, }$1"
  round "$what"
  { echo area,days_kill; seq 1 "$AREAS" | sed 's/$/,77/'; } >"$TMP/days.csv"
  { echo area,recv_kill; seq 21 "$AREAS" | sed 's/$/,5/'; } >"$TMP/recv.csv"
  cat >"$TMP/runs" <<EOF_RUNS
SET --all age=55|X 1 $AREAS 0 55:144:1
SET --areas 1-10 write_security=66|X 1 10 0 66:62:2
SET --areas 11-20 sysop_security=99|X 11 20 0 99:72:2
SET --all group=3|X 1 $AREAS 0 3:206:2
APPLY $TMP/days.csv|X 1 $AREAS 0 77:48:1
APPLY $TMP/recv.csv|X 21 $AREAS 0 5:49:1
READSEC 1 $AREAS 0 101|X 1 $AREAS 0 101:52:2
COUNTKILL 1 $AREAS 0 888|X 1 $AREAS 0 888:50:2
EOF_RUNS
  cut -d'|' -f2 "$TMP/runs" >"$TMP/changes"
  [ -n "$1" ] && hold
  i=0
  while IFS='|' read -r words _; do
    i=$((i + 1))
    # shellcheck disable=SC2086  # the words of a command
    RA=$B KARVELOX_LOG=off "$BIN" $words </dev/null >"$TMP/out$i" 2>&1 9<&- &
    echo $! >>"$TMP/pids"
  done <"$TMP/runs"
  if [ -n "$1" ]; then
    poll "$what: the runs never waited for the lock" all_waiting
    let_go
  fi
  wait_all
  judge "$what"
  echo "$CHANGES" >"$TMP/changes"
}
keyword_round
if command -v flock >/dev/null 2>&1; then
  keyword_round "started while the board is held"
fi

# A holder that gives the lock back the way a run does and takes it again at
# once: while strace delays the run's first flock, the holder removes the
# lock's name, locks a new file of that name and closes the old. The run's
# flock then takes the old file, which no name leads to any longer: it must
# see that and wait for the new one, finishing only after the holder lets
# go.
if have_strace && command -v python3 >/dev/null 2>&1; then
  copy_board "$BOARD/MESSAGES.RA" "$B"
  rm -f "$TMP/swapped" "$TMP/released"
  python3 - "$B/.karvelox.lock" "$TMP" <<'EOF_HOLDER' &
import fcntl, os, sys, time
lock, tmp = sys.argv[1], sys.argv[2]
old = os.open(lock, os.O_RDWR | os.O_CREAT, 0o600)
fcntl.flock(old, fcntl.LOCK_EX)
open(tmp + "/held", "w").close()
time.sleep(0.4)                       # the run has opened the old file by now
os.unlink(lock)
new = os.open(lock, os.O_RDWR | os.O_CREAT | os.O_EXCL, 0o600)
fcntl.flock(new, fcntl.LOCK_EX)
os.close(old)
open(tmp + "/swapped", "w").close()
time.sleep(1.5)
open(tmp + "/released", "w").close()
os.unlink(lock)
os.close(new)
EOF_HOLDER
  holder=$!
  poll "the swapping holder never held the lock" test -e "$TMP/held"
  RA=$B KARVELOX_LOG=off KARVELOX_LOCK_WAIT=8 strace -f -qq -o /dev/null -e trace=flock \
    -e inject=flock:delay_enter=800000:when=1 "$BIN" READSEC 1 3 0 66 </dev/null >"$TMP/out" 2>&1
  rc=$?
  [ -e "$TMP/released" ] || fail "a lock whose name was made anew: the run went on while the holder held the new lock"
  wait $holder
  check_rc $rc 0 "a lock whose name was made anew"
  [ "$(field "$B/MESSAGES.RA" 3 52 2)" = 66 ] || fail "a lock whose name was made anew: the change is not in the board"
fi

finish
