# shellcheck shell=sh
# The terminal part of the end-to-end helpers, sourced after lib.sh: a
# private tmux server, one pane that runs the program, its screen read back
# as text, and waits on it. Without tmux the script is skipped. A failure
# here stops the script and shows the screen. PANE_ROWS, PANE_COLS,
# PANE_TERM, PANE_LANG and PANE_ENV (extra NAME=VALUE words) shape the next
# pane, PANE_STDERR=pane leaves standard error on the terminal (else it goes
# to $TMP/stderr); start takes the program's arguments.

command -v tmux >/dev/null 2>&1 || skip_all "tmux is not installed"

RUNS=0
T="tmux -L kvx-$$-0 -f /dev/null"
SOCKETS=${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/kvx-$$-
cleanup() {
  $T kill-server 2>/dev/null
  rm -rf "$TMP" "$SOCKETS"*
}
BOARD=
PANE_ROWS=25 PANE_COLS=80 PANE_TERM=tmux-256color PANE_LANG=C.UTF-8 PANE_ENV='' PANE_STDERR=''

# The banner as the terminal shows it, framed on rows 1 to 4.
BANNER_RULE=$(printf '%78s' '' | sed 's/ /─/g')
# shellcheck disable=SC2034  # used by the scripts that source this one
BANNER_TOP="┌${BANNER_RULE}┐" BANNER_BOTTOM="└${BANNER_RULE}┘"
# shellcheck disable=SC2034
BANNER_ROW1="│$(printf '%-78s' "$BANNER1")│" BANNER_ROW2="│$(printf '%-78s' "$BANNER2")│"

# screen: the pane as text, trailing blanks trimmed; row N: one line of it.
screen() { $T capture-pane -p 2>/dev/null | sed 's/ *$//'; }
row() { screen | sed -n "${1}p"; }
# colours: the pane with its escape sequences (SGR, character set shifts).
colours() { $T capture-pane -p -e 2>/dev/null; }
keys() { $T send-keys "$@"; }

# shellcheck disable=SC2034  # read by fail
FAIL_STOPS=yes
show_state() {
  echo '--- screen:'
  screen
  if [ -s "$TMP/stderr" ]; then
    echo '--- stderr:'
    cat "$TMP/stderr"
  fi
}

# new_server: ends the last server and names a new socket for the next one:
# a server still exiting must not take the next client.
new_server() {
  $T kill-server 2>/dev/null
  RUNS=$((RUNS + 1))
  T="tmux -L kvx-$$-$RUNS -f /dev/null"
}

# start_pane: a fresh server whose 80 x 25 (or PANE_COLS x PANE_ROWS) pane
# runs $TMP/run.sh as written; afterwards the pane writes the terminal modes
# to $TMP/stty, prints "[prompt]" where a shell prompt would stand, and puts
# the exit code in $TMP/exit.
start_pane() {
  new_server
  rm -f "$TMP/exit" "$TMP/stty" "$TMP/stderr"
  $T start-server \; set -g status off \; new-session -d -x "$PANE_COLS" -y "$PANE_ROWS" \
    "sh '$TMP/run.sh'; s=\$?; stty -a >'$TMP/stty' 2>&1; printf '[prompt]'; \
     echo \$s >'$TMP/exit.new'; mv '$TMP/exit.new' '$TMP/exit'; exec sleep 600" ||
    fail "tmux did not start"
}

# start ARGS: start_pane with the program given ARGS in the pane's
# environment; its process id goes to $TMP/pid.
start() {
  rm -f "$TMP/pid"
  errors="2>'$TMP/stderr'"
  [ "$PANE_STDERR" = pane ] && errors=
  cat >"$TMP/run.sh" <<EOF
echo \$\$ >'$TMP/pid'
exec env LC_ALL='$PANE_LANG' TERM='$PANE_TERM' RA='$BOARD' $PANE_ENV '$BIN' $* $errors
EOF
  start_pane
}

# on_screen TEXT: TEXT stands on the screen.
on_screen() { screen | grep -qF -- "$1"; }
off_screen() { ! on_screen "$1"; }

# wait_for TEXT: polls the screen until TEXT shows on it; wait_gone TEXT
# until it no longer does.
wait_for() { poll "never saw: $1" on_screen "$1"; }
wait_gone() { poll "still there: $1" off_screen "$1"; }

# wait_exit: polls until the program has ended; EXIT is its exit code.
wait_exit() {
  poll "the program did not end" test -s "$TMP/exit"
  EXIT=$(cat "$TMP/exit")
}

expect_exit() {
  wait_exit
  [ "$EXIT" = "$1" ] || fail "exit code $EXIT, expected $1"
}

# expect_row N TEXT: row N of the screen is exactly TEXT.
expect_row() {
  [ "$(row "$1")" = "$2" ] || fail "row $1 is '$(row "$1")', expected '$2'"
}

# expect_restored: the terminal modes after the program are the shell's.
expect_restored() {
  for mode in icanon echo isig icrnl; do
    grep -Eq "(^| )$mode( |\$)" "$TMP/stty" || fail "terminal left without $mode: $(cat "$TMP/stty")"
  done
}
