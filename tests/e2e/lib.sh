# Shared helpers for the terminal tests (sourced after BIN is set): a
# private tmux server, one pane that runs the program, its screen read back
# as text, and polling. PANE_ROWS, PANE_COLS, PANE_TERM, PANE_LANG and
# PANE_ENV (extra NAME=VALUE words) shape the next pane, PANE_STDERR=pane
# leaves standard error on the terminal (else it goes to $TMP/stderr); start
# takes the program's arguments.

if ! command -v tmux >/dev/null 2>&1; then
  echo "SKIP $(basename "$0"): tmux is not installed"
  exit 0
fi

TMP=$(mktemp -d) || exit 1
RUNS=0
T="tmux -L kvx-$$-0 -f /dev/null"
SOCKETS=${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/kvx-$$-
trap '$T kill-server 2>/dev/null; rm -rf "$TMP" "$SOCKETS"*' EXIT
trap 'exit 1' INT TERM HUP
case $BIN in /*) ;; *) BIN=$PWD/$BIN ;; esac
BOARD=
PANE_ROWS=25 PANE_COLS=80 PANE_TERM=tmux-256color PANE_LANG=C.UTF-8 PANE_ENV= PANE_STDERR=

# screen: the pane as text, trailing blanks trimmed; row N: one line of it.
screen() { $T capture-pane -p 2>/dev/null | sed 's/ *$//'; }
row() { screen | sed -n "${1}p"; }
# colours: the pane with its escape sequences (SGR, character set shifts).
colours() { $T capture-pane -p -e 2>/dev/null; }

fail() {
  printf 'FAIL %s: %s\n--- screen:\n' "$(basename "$0")" "$*" >&2
  screen >&2
  if [ -s "$TMP/stderr" ]; then
    echo '--- stderr:' >&2
    cat "$TMP/stderr" >&2
  fi
  exit 1
}

# new_server: ends the last server and names a new socket for the next one:
# a server still exiting must not take the next client.
new_server() {
  $T kill-server 2>/dev/null
  RUNS=$((RUNS + 1))
  T="tmux -L kvx-$$-$RUNS -f /dev/null"
}

# start ARGS: a fresh server whose pane runs the program; afterwards the
# pane writes the terminal modes to $TMP/stty, prints "[prompt]" where a
# shell prompt would stand, and puts the exit code in $TMP/exit.
start() {
  new_server
  rm -f "$TMP/exit" "$TMP/stty" "$TMP/pid" "$TMP/stderr"
  errors="2>'$TMP/stderr'"
  [ "$PANE_STDERR" = pane ] && errors=
  cat >"$TMP/run.sh" <<EOF
echo \$\$ >'$TMP/pid'
exec env LC_ALL='$PANE_LANG' TERM='$PANE_TERM' RA='$BOARD' $PANE_ENV '$BIN' $* $errors
EOF
  $T start-server \; set -g status off \; new-session -d -x "$PANE_COLS" -y "$PANE_ROWS" \
    "sh '$TMP/run.sh'; s=\$?; stty -a >'$TMP/stty' 2>&1; printf '[prompt]'; \
     echo \$s >'$TMP/exit.new'; mv '$TMP/exit.new' '$TMP/exit'; exec sleep 600" ||
    fail "tmux did not start"
}

# poll WHAT COMMAND...: runs COMMAND every 0.1 s until it succeeds; after
# 30 s the test fails with WHAT.
poll() {
  poll_what=$1
  shift
  i=0
  until "$@"; do
    i=$((i + 1))
    [ $i -le 300 ] || fail "$poll_what"
    sleep 0.1
  done
}

# on_screen TEXT: TEXT stands on the screen.
on_screen() { screen | grep -qF -- "$1"; }

# wait_for TEXT: polls the screen until TEXT shows on it.
wait_for() { poll "never saw: $1" on_screen "$1"; }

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

# make_board DIR N: MESSAGES.RA with N areas named "Area 1" ..., group 1,
# every other byte 0.
make_board() {
  : >"$1/MESSAGES.RA"
  n=1
  while [ $n -le "$2" ]; do
    name="Area $n"
    len=${#name}
    {
      head -c 4 /dev/zero
      printf "\\$(printf %03o "$len")%s" "$name"
      head -c $((40 - len + 206 - 45)) /dev/zero
      printf '\001\000'
      head -c 16 /dev/zero
    } >>"$1/MESSAGES.RA"
    n=$((n + 1))
  done
}

# new_board SAMPLE: BOARD becomes a scratch copy of the sample board, or a
# board of ten areas when the sample is missing or empty.
new_board() {
  BOARD=$TMP/board
  rm -rf "$BOARD"
  if [ -s "$1/MESSAGES.RA" ]; then
    cp -R "$1" "$BOARD"
  else
    mkdir -p "$BOARD"
    make_board "$BOARD" 10
  fi
}

# u16 FILE RECORD OFFSET: a little-endian 16-bit field of a record.
u16() {
  od -An -tu1 -j $((224 * ($2 - 1) + $3)) -N 2 "$1" | awk '{ print $1 + 256 * $2 }'
}
