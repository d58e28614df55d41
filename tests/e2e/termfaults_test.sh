#!/bin/sh
# shellcheck disable=SC2317  # the predicates that poll runs
# The terminal misbehaving under the program (tmux, see termlib.sh): resizes
# during menu mode and during a pass, a crash, the terminal closing (SIGHUP, the pane
# killed, the terminal gone under a waiting key read or a pass), standard
# input closed or at its end in menu mode, and standard output a closed
# pipe. Every time the board is the old or the new one, the next run
# completes, the exit code is the documented one and the terminal is given
# back in order. Passes that must be caught in the middle are slowed down
# by strace (each write waits 10 ms); without strace those cases are skipped.
# Arguments: $1 the binary, $2 the sample board.
BIN=$1
SAMPLE=$2
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "$0")/lib.sh"
# shellcheck source=tests/e2e/termlib.sh
. "$(dirname "$0")/termlib.sh"
infocmp tmux-256color >/dev/null 2>&1 || skip_all "no tmux-256color terminfo"
REALBIN=$BIN
AREAS=32767

# A 32767-area board in BOARD, its old and new content beside it.
big_board() {
  BOARD=$TMP/board
  rm -rf "$BOARD" && mkdir "$BOARD"
  [ -e "$TMP/old" ] || repeat_board "$SAMPLE/MESSAGES.RA" $AREAS "$TMP/old"
  cp "$TMP/old" "$BOARD/MESSAGES.RA"
  if [ ! -e "$TMP/new" ]; then
    RA=$BOARD KARVELOX_LOG=off "$REALBIN" READSEC 1 $AREAS 0 20 </dev/null >/dev/null 2>&1
    cp "$BOARD/MESSAGES.RA" "$TMP/new"
    cp "$TMP/old" "$BOARD/MESSAGES.RA"
    rm -f "$BOARD/messages.old"
  fi
}
# After a stop: the board whole, then a plain run that needs the lock at once.
board_whole_and_next_run() {
  whole_board "$1" "$BOARD" "$TMP/old" "$TMP/new" none || exit 1
  RA=$BOARD KARVELOX_LOG=off KARVELOX_LOCK_WAIT=0 "$REALBIN" READSEC 1 $AREAS 0 20 \
    </dev/null >"$TMP/next" 2>&1 || fail "$1: the next run: $(tail -2 "$TMP/next")"
  same "$BOARD/MESSAGES.RA" "$TMP/new" || fail "$1: the next run's board"
}
# A binary that writes slowly (10 ms a write), so a pass can be caught.
SLOW=
if have_strace; then
  SLOW=$TMP/slow.sh
  cat >"$SLOW" <<EOF
#!/bin/sh
exec strace -f -qq -o /dev/null -e trace=write -e inject=write:delay_exit=10000 '$REALBIN' "\$@"
EOF
  chmod +x "$SLOW"
fi
# The program's own process under the slow wrapper (strace's child).
program_pid() {
  p=$(cat "$TMP/pid")
  c=$(awk '{ print $1 }' "/proc/$p/task/$p/children" 2>/dev/null)
  echo "${c:-$p}"
}
gone() { ! kill -0 "$1" 2>/dev/null; }
age() { field "$BOARD/MESSAGES.RA" "$1" 144 1; }
# tty_size_is TTY "ROWS COLS": the terminal has that size.
tty_size_is() { [ "$(stty -F "$1" size 2>/dev/null)" = "$2" ]; }
# resize COLS ROWS: until the pane's terminal has that size (tmux sets it
# a moment after it answers), so keys sent next come after the resize.
resize() {
  $T resize-window -x "$1" -y "$2"
  tty=$($T display -p '#{pane_tty}')
  poll "the pane never got $1 x $2" tty_size_is "$tty" "$2 $1"
}
# screen_is FILE: the screen is exactly the one in FILE.
screen_is() { screen | cmp -s - "$1"; }
# wait_screen FILE WHAT: polls until it is.
wait_screen() { poll "$2: the screen is not drawn again" screen_is "$1"; }

# ---- resizes in menu mode ----------------------------------------------------

# Smaller and back while the menu waits for a key (the smaller terminal
# cut the rows off): the whole menu comes back at once, with no key.
new_board "$SAMPLE"
start MENU 1 5 0
wait_for "SELECT OPTION FROM LIST"
wait_for "<RETURN> to Select"
screen >"$TMP/menu"
resize 60 10
resize 80 25
wait_screen "$TMP/menu" "smaller and back while idle"
# Smaller, then a key: the key is kept, the message shows, and after the
# resize back the whole menu is drawn and goes on with that key (Down: Age).
resize 70 20
$T send-keys Down
wait_for "KARVELOX needs a terminal of at least 80 x 24"
resize 80 25
wait_for "SELECT OPTION FROM LIST"
$T send-keys Enter
wait_for "Change message areas 1 through 5 to age of :"
# larger while an operation asks: nothing to wait for
resize 100 30
$T send-keys 9 Enter
wait_for "Hit any Key to continue"
resize 80 25
$T send-keys x
wait_for "SELECT OPTION FROM LIST"
# smaller with a submenu open: it comes back with the rest
$T send-keys Home Down Down Enter
wait_for "Security Set"
resize 60 10
$T send-keys Down
wait_for "KARVELOX needs a terminal of at least 80 x 24"
resize 80 25
wait_for "Security Set"
wait_for "SELECT OPTION FROM LIST"
$T send-keys Enter
wait_for "to WRITE security of :"
$T send-keys 7 Enter
wait_for "Hit any Key to continue"
$T send-keys x
wait_for "SELECT OPTION FROM LIST"
$T send-keys Escape
wait_for "Hit any key to continue!"
$T send-keys x
expect_exit 0
expect_restored
for n in 1 5; do
  [ "$(age "$n")" = 9 ] || fail "resizes: area $n age is $(age "$n"), not 9"
  [ "$(u16 "$BOARD/MESSAGES.RA" "$n" 62)" = 7 ] || fail "resizes: area $n write security not 7"
done

# ---- a crash ------------------------------------------------------------------

# The terminal is given back before the signal's own action ends the
# program (as a crash would: SIGSEGV, SIGBUS, SIGABRT; or SIGQUIT).
new_board "$SAMPLE"
for crash in SEGV:139 BUS:135 ABRT:134 QUIT:131; do
  sig=${crash%:*}
  start MENU
  wait_for "SELECT OPTION FROM LIST"
  kill -"$sig" "$(cat "$TMP/pid")"
  wait_exit
  # (in a sanitizer build its handler reports the signal and exits 1)
  [ "$EXIT" = "${crash#*:}" ] || { [ "$EXIT" = 1 ] && grep -q Sanitizer "$TMP/stderr"; } ||
    fail "SIG$sig in menu mode: exit code $EXIT"
  expect_restored
done
same "$BOARD/MESSAGES.RA" "$SAMPLE/MESSAGES.RA" || fail "a crash in menu mode changed the board"

# ---- resizes and the terminal closing during a pass ---------------------------

if [ -z "$SLOW" ]; then
  skip "strace missing or not allowed to trace: no cases in the middle of a pass"
else
  BIN=$SLOW
  # Resizes all through a pass: it runs to its end.
  big_board
  start READSEC 1 $AREAS 0 20
  wait_for "Changing Area # "
  for size in "70 20" "100 40" "80 25" "40 10" "80 25" "81 26" "80 25"; do
    # shellcheck disable=SC2086  # two numbers
    set -- $size
    $T resize-window -x "$1" -y "$2"
  done
  expect_exit 0
  expect_restored
  same "$BOARD/MESSAGES.RA" "$TMP/new" || fail "resizes during a pass: no new board"

  # SIGHUP, as the terminal closing sends it: 129, the terminal restored.
  big_board
  start READSEC 1 $AREAS 0 20
  wait_for "Changing Area # "
  kill -HUP "$(program_pid)"
  expect_exit 129
  expect_restored
  board_whole_and_next_run "SIGHUP during a pass"

  # A crash in the middle of a pass: the terminal given back, the board whole.
  big_board
  start READSEC 1 $AREAS 0 20
  wait_for "Changing Area # "
  kill -SEGV "$(program_pid)"
  wait_exit
  expect_restored
  board_whole_and_next_run "SIGSEGV during a pass"

  # The pane killed: the terminal is gone for good (SIGHUP, failing writes).
  big_board
  start READSEC 1 $AREAS 0 20
  wait_for "Changing Area # "
  pid=$(program_pid)
  $T kill-pane
  poll "process $pid did not end" gone "$pid"
  board_whole_and_next_run "pane killed during a pass"
  BIN=$REALBIN
fi

# ---- menu mode without a usable terminal -----------------------------------------

# Standard input closed or at its end, standard output elsewhere: exit 1 and
# the reason names which one is not a terminal. A terminal type that cannot
# draw keeps the size message.
new_board "$SAMPLE"
for redirect in "<&-" "</dev/null" ">/dev/null" "</dev/null >/dev/null"; do
  case $redirect in
    *"<"*">"*) why="neither standard input nor standard output is one" ;;
    ">"*) why="standard output is not one" ;;
    *) why="standard input is not one" ;;
  esac
  start MENU "$redirect"
  expect_exit 1
  grep -qx "karvelox: MENU needs a terminal: $why" "$TMP/stderr" ||
    fail "MENU $redirect: $(cat "$TMP/stderr")"
  expect_restored
  same "$BOARD/MESSAGES.RA" "$SAMPLE/MESSAGES.RA" || fail "MENU $redirect: the board changed"
done
PANE_TERM=dumb
start MENU
expect_exit 1
grep -qx "karvelox: MENU needs a terminal of at least 80 x 24" "$TMP/stderr" ||
  fail "MENU with TERM=dumb: $(cat "$TMP/stderr")"
PANE_TERM=tmux-256color

# The terminal gone while menu mode waits for a key, with no SIGHUP (a
# terminal that is not the controlling one): the key read meets the end of
# input, error 162, at once and without spinning.
if ! command -v python3 >/dev/null 2>&1; then
  skip "python3 missing: no case of a terminal gone without SIGHUP"
else
  PTYCLOSE="python3 $(dirname "$0")/ptyclose.py"
  $PTYCLOSE "SELECT OPTION FROM LIST" env LC_ALL=C.UTF-8 TERM=tmux-256color RA="$BOARD" \
    "$REALBIN" MENU >"$TMP/pty" 2>"$TMP/stderr"
  read -r code cpu <"$TMP/pty"
  [ "$code" = 162 ] || fail "terminal gone in menu mode: $(cat "$TMP/pty"), expected 162"
  awk -v c="$cpu" 'BEGIN { exit !(c < 5) }' || fail "terminal gone in menu mode: $cpu s of CPU"
  grep -q '^Runtime error 162 at ' "$TMP/stderr" || fail "terminal gone in menu mode: no error line"
  same "$BOARD/MESSAGES.RA" "$SAMPLE/MESSAGES.RA" || fail "terminal gone in menu mode: the board changed"
  if [ -n "$SLOW" ]; then
    big_board
    $PTYCLOSE "Changing Area # " env LC_ALL=C.UTF-8 TERM=tmux-256color RA="$BOARD" KARVELOX_LOG=off \
      "$SLOW" READSEC 1 $AREAS 0 20 >"$TMP/pty" 2>"$TMP/stderr"
    read -r code cpu <"$TMP/pty"
    [ "$code" = 162 ] || fail "terminal gone during a pass: $(cat "$TMP/pty"), expected 162"
    board_whole_and_next_run "terminal gone during a pass"
  fi
fi

# ---- standard output a closed pipe, standard input the terminal -------------------

# Plain mode (standard output is no terminal): the terminal is not touched;
# the pass's lines are written out before the replacement and that write
# fails: error 162 on standard error, the board as it was.
new_board "$SAMPLE"
# (the pane's shell takes reader_gone from lib.sh; its exit code is the run's)
cat >"$TMP/run.sh" <<EOF
. '$E2E/lib.sh'
reader_gone env RA='$BOARD' KARVELOX_LOG=off '$REALBIN' READSEC 1 40 0 20 2>'$TMP/stderr'
EOF
start_pane
expect_exit 162
grep -qx 'Runtime error 162 at 0001:0001.' "$TMP/stderr" || fail "closed pipe: $(cat "$TMP/stderr")"
expect_restored
same "$BOARD/MESSAGES.RA" "$SAMPLE/MESSAGES.RA" || fail "closed pipe: the board changed"
[ -e "$BOARD/messages.old" ] && fail "closed pipe: messages.old made"
finish
