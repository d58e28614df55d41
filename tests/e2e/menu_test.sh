#!/bin/sh
# Menu mode, the help pause and the closing screen in a real terminal: a
# private tmux server, one pane started with the binary, driven by
# send-keys and read back with capture-pane (-e where a colour matters).
# Operations chosen from the menu must change the board exactly as the
# same command line does. Arguments: $1 the binary, $2 the sample board.
BIN=$1 SAMPLE=$2
command -v tmux >/dev/null 2>&1 || { echo "SKIP: tmux not installed"; exit 0; }
infocmp tmux-256color >/dev/null 2>&1 || { echo "SKIP: no terminfo for tmux-256color"; exit 0; }
TMP=$(mktemp -d) || exit 1
T="tmux -L kvx-menu-$$ -f /dev/null"
trap '$T kill-server 2>/dev/null; rm -rf "$TMP"' EXIT
BOARD=$TMP/board REF=$TMP/ref
failures=0

fail() { echo "  FAIL: $*"; failures=$((failures + 1)); }

fresh_boards() {
  rm -rf "$BOARD" "$REF" && mkdir -p "$BOARD" "$REF"
  cp "$SAMPLE/MESSAGES.RA" "$BOARD/MESSAGES.RA" && cp "$SAMPLE/MESSAGES.RA" "$REF/MESSAGES.RA"
}

# start ROWS COLS [ENV=VALUE...] -- ARGS: the binary in a fresh pane; the
# pane stays after the program ends, with its exit code in $TMP/exit.
start() {
  rows=$1 cols=$2; shift 2
  envs=""
  while [ "$1" != "--" ]; do envs="$envs $1"; shift; done
  shift
  rm -f "$TMP/exit"
  $T kill-server 2>/dev/null
  $T new-session -d -s kvx -x "$cols" -y "$rows" \
    "env LC_ALL=C.UTF-8 TERM=tmux-256color RA='$BOARD'$envs '$BIN' $*; \
     echo \$? >'$TMP/exit'; exec sleep 600"
}
keys() { $T send-keys -t kvx "$@"; }
screen() { $T capture-pane -p -t kvx | sed 's/ *$//'; }
colours() { $T capture-pane -p -e -t kvx; }
# Row N of the screen (1-based).
row() { screen | sed -n "$1p"; }

# Polls (never a fixed wait) until the screen shows the text; false after
# about ten seconds.
wait_for() {
  i=0
  until screen | grep -qF -- "$1"; do
    i=$((i + 1)); [ $i -le 100 ] || { fail "never saw: $1"; screen | sed 's/^/    | /'; return 1; }
    sleep 0.1
  done
}
wait_gone() {
  i=0
  while screen | grep -qF -- "$1"; do
    i=$((i + 1)); [ $i -le 100 ] || { fail "still there: $1"; return 1; }
    sleep 0.1
  done
}
wait_exit() {
  i=0
  until [ -s "$TMP/exit" ]; do
    i=$((i + 1)); [ $i -le 100 ] || { fail "the program did not end"; return 1; }
    sleep 0.1
  done
  [ "$(cat "$TMP/exit")" = "$1" ] || fail "exit code $(cat "$TMP/exit"), expected $1"
}

# The row that carries the highlight bar: a cell run on a red background
# (or in reverse video, for the colourless terminal) holding the text.
bar_row() {
  colours | awk -v text="$1" -v sgr="${2:-41}" '
    { line = $0; n = split(line, parts, "\033\\[");
      for (i = 2; i <= n; i++) {
        p = parts[i]; m = index(p, "m"); codes = ";" substr(p, 1, m - 1) ";";
        if (index(codes, ";" sgr ";") && index(substr(p, m + 1), text) == 1) { print NR; exit }
      } }'
}
# Polls until the bar stands on the row (the screen row of a menu line).
wait_bar() {
  i=0
  until [ "$(bar_row "$2" "$3")" = "$1" ]; do
    i=$((i + 1))
    [ $i -le 100 ] || { fail "bar not on row $1 ($2), but on '$(bar_row "$2" "$3")'"; return 1; }
    sleep 0.1
  done
}

# The board in the pane and the reference board changed by the same command
# line must be the same, byte for byte; messages.old too.
same_as_command() {
  name=$1; shift
  RA="$REF" "$BIN" "$@" </dev/null >"$TMP/ref.out" 2>&1
  cmp -s "$REF/MESSAGES.RA" "$BOARD/MESSAGES.RA" || fail "$name: MESSAGES.RA differs from '$*'"
  cmp -s "$REF/messages.old" "$BOARD/messages.old" || fail "$name: messages.old differs"
  [ -e "$BOARD/messtemp.ra" ] && fail "$name: messtemp.ra left behind"
  cmp -s "$SAMPLE/MESSAGES.RA" "$BOARD/MESSAGES.RA" && fail "$name: nothing changed"
}

PAUSE='>>>>>    Hit any Key to continue     <<<<'
# An operation chosen from the menu has run and reported; a key brings the
# menu back with the bar on the line chosen.
after_report() {
  wait_for "Message Areas Changed!" || return 1
  wait_for "$PAUSE" || return 1
  [ "$(row 22)" = "$PAUSE" ] || fail "pause line not on row 22: $(row 22)"
  keys x
  wait_for "SELECT OPTION FROM LIST"
  wait_gone "$PAUSE"
}

BANNER_1='│      KARVELOX; Remote Access Global Message Area Modifier,  Version 2.03      │'
BANNER_2='│      for Remote Access 2.0X,   by Quarn INC.                April 1994        │'
# The whole menu screen with the panel texts 1, 5 and 0.
cat >"$TMP/menu.want" <<EOF
┌──────────────────────────────────────────────────────────────────────────────┐
$BANNER_1
$BANNER_2
└──────────────────────────────────────────────────────────────────────────────┘

       SELECT OPTION FROM LIST
  ┌─────────────────────────────────┐            --» MENU MODE «--
  │ Group                           │
  │ Age                             │  ┌─────────────────────────────────────┐
  │ Security Levels                 │  │         KARVELOX Parameters         │
  │ Flag Settings                   │  │ Message Area to Start : 1░░░░░░░░░░░│
  │ # Days to Kill Messages         │  │ Message Area to End   : 5░░░░░░░░░░░│
  │ # Days to Kill Received Messages│  │ Group Number          : 0░░░░░░░░░░░│
  │ Maximum # Messages per area     │  │          "0" = All Groups           │
  │ Message Area Type (Local, Net..)│  └─────────────────────────────────────┘
  │ Message Area STATUS (Pub,Priv..)│
  │ Additional Toggles...........»> │
  └─────────────────────────────────┘






 <Arrow Keys, HOME, END> move Highlight bar, <RETURN> to Select, <ESC> to quit
EOF

# ---- the menu screen, the bar, wraparound --------------------------------
fresh_boards
start 25 80 -- MENU 1 5 0
if wait_for "SELECT OPTION FROM LIST"; then
  screen >"$TMP/menu.got"
  diff -u "$TMP/menu.want" "$TMP/menu.got" >"$TMP/diff" || { fail "menu screen"; cat "$TMP/diff"; }
  wait_bar 8 " Group"
  keys Down;  wait_bar 9 " Age"
  keys Up;    wait_bar 8 " Group"
  keys Up;    wait_bar 17 " Additional"      # Up on line 1 gives line 10
  keys Down;  wait_bar 8 " Group"            # Down on line 10 gives line 1
  keys End;   wait_bar 17 " Additional"
  keys Home;  wait_bar 8 " Group"
  keys P P;   wait_bar 10 " Security"         # plain letters move like arrows
  keys H;     wait_bar 9 " Age"
  keys p Left Down                              # lower case and Left do nothing
  wait_bar 10 " Security"
  keys Home
  wait_bar 8 " Group"

  # A bar move sends only what changed.
  rm -f "$TMP/pipe" "$TMP/pipe.done"
  $T pipe-pane -t kvx "cat >'$TMP/pipe'; touch '$TMP/pipe.done'"
  keys Down
  wait_bar 9 " Age"
  $T pipe-pane -t kvx
  i=0
  until [ -e "$TMP/pipe.done" ]; do i=$((i + 1)); [ $i -le 100 ] || break; sleep 0.1; done
  bytes=$(wc -c <"$TMP/pipe")
  if [ "$bytes" -eq 0 ] || [ "$bytes" -gt 200 ]; then fail "a bar move wrote $bytes bytes"; fi
  keys Up
  wait_bar 8 " Group"

  # ---- operations from the menu, each against the same command line -------
  keys Down Down Down Down Enter                           # line 5
  wait_for "Kill Messages after day #" && keys 4 5 Enter
  after_report && same_as_command "days to kill" DAYSKILL 1 5 0 45
  wait_bar 12 " # Days to Kill Messages"                   # the line chosen last

  keys Up Up Enter                                         # line 3: Security Set
  wait_for " Security Set" && keys Down Enter
  wait_for "WRITE security of :" && keys 7 7 Enter
  after_report && same_as_command "write security" WRITESEC 1 5 0 77
  wait_bar 10 " Security Levels"

  keys Down Enter                                          # line 4: Flag Settings
  wait_for "  Flag Settings  " && keys Enter
  wait_for "(e.g. A7):" && keys A 1 Enter
  wait_for "ON/OFF/NULL ? :" && keys O N Enter
  after_report && same_as_command "read flags" READFLAGS 1 5 0 A1 ON
  wait_bar 11 " Flag Settings"

  keys End Up Up Enter                                     # line 8: Area Types
  wait_for "  Area Types  " && keys End Enter
  after_report && same_as_command "area type" MESSAGETYPE 1 5 0 3
  wait_bar 15 " Message Area Type"

  keys Down Enter                                          # line 9: Message Status
  wait_for "  Message Status " && keys Down Down Down Enter
  after_report && same_as_command "area status" MESSAGESTAT 1 5 0 4
  wait_bar 16 " Message Area STATUS"

  keys Down Enter                                          # line 10: More Settings
  wait_for "   More Settings   " && keys Down Down Down Enter
  wait_for " YES  " && keys Down Enter                     # then NO
  after_report && same_as_command "allow deletes" ALLOWDELS 1 5 0 NO
  wait_bar 17 " Additional"

  keys Enter                                               # handles: no YES/NO
  wait_for "   More Settings   " && keys End Enter
  after_report && same_as_command "handles" HANDLES 1 5 0
  wait_bar 17 " Additional"

  # ESC in a submenu: the menu comes back at once, no pause, nothing runs.
  cp "$BOARD/MESSAGES.RA" "$TMP/before"
  keys Enter
  wait_for "   More Settings   " && keys Escape
  wait_gone "   More Settings   "
  wait_bar 17 " Additional"
  screen | grep -qF "$PAUSE" && fail "a pause after ESC in a submenu"
  keys Enter
  wait_for "   More Settings   " && keys Enter
  wait_for " YES  " && keys Escape                         # ESC in YES/NO
  wait_gone " YES  "
  wait_bar 17 " Additional"
  cmp -s "$TMP/before" "$BOARD/MESSAGES.RA" || fail "ESC in a submenu changed the board"

  # The panel: Right takes the bar in, RETURN types a field, Left goes back.
  keys Home Right
  wait_bar 11 " Message Area to Start"
  [ -z "$(bar_row " Group ")" ] || fail "the menu line kept its bar"
  keys Enter
  wait_bar 11 " Message Area to Start" 44                 # being typed: white on blue
  keys 3 Enter
  wait_bar 11 " Message Area to Start : 3"
  keys Down Enter 4 Enter
  wait_bar 12 " Message Area to End   : 4"
  keys Up Up
  wait_bar 13 " Group Number"                             # Up on the first: the group
  keys Left
  wait_bar 8 " Group"
  [ -z "$(bar_row " Group Number")" ] || fail "the panel kept its bar"
  screen | grep -qF "Message Area to End   : 4░" || fail "panel shows the typed area"
  keys Enter
  wait_for "group # " && keys 9 Enter
  after_report && same_as_command "group from the panel" GROUP 3 4 0 9

  # ESC on the main menu: the farewell line, the closing screen, exit 0.
  keys Escape
  wait_for "Hit any key to continue!"
  [ "$(row 5)" = "<ESC> entered, program terminated.. That\`s all folks!!" ] ||
    fail "farewell line: $(row 5)"
  screen | sed -n 8,23p >"$TMP/thanks.got"
  cat >"$TMP/thanks.want" <<'EOF'
         ┌───────────────────────────────────────────────────────────┐
         │        »░▒▓ Thank You for Using this Program ▓▒░«         │
         │                                                           │
         │  KARVELOX : The Global Message Area Modifier for RA 2.0   │
         │                                                           │
         │      If you found this program useful and wish            │
         │    to contribute toward future versions of this and       │
         │    other helpful utilities, Please send to:               │
         │                                                           │
         │          Quarn INC.                                       │
         │          c/o The Sysop Desk                               │
         │          P.O. Box 0000                                    │
         │          Anytown, ST 00000                                │
         │                                                           │
         │                           Hit any key to continue!        │
         └───────────────────────────────────────────────────────────┘
EOF
  diff -u "$TMP/thanks.want" "$TMP/thanks.got" >"$TMP/diff" || { fail "closing screen"; cat "$TMP/diff"; }
  [ "$(bar_row "        »░▒▓ Thank" 45)" = 9 ] || fail "heading not on magenta"
  [ -s "$TMP/exit" ] && fail "ended before the key"
  keys x
  wait_exit 0
fi

# ---- ESC in the panel ends menu mode too ----------------------------------
fresh_boards
start 25 80 -- MENU
if wait_for "SELECT OPTION FROM LIST"; then
  screen | grep -qF "Message Area to Start : ░░░░░░░░░░░░" || fail "empty field without fill"
  keys Right
  wait_bar 11 " Message Area to Start"
  keys Escape
  wait_for "<ESC> entered, program terminated"
  wait_for "Hit any key to continue!" && keys Enter
  wait_exit 0
  cmp -s "$SAMPLE/MESSAGES.RA" "$BOARD/MESSAGES.RA" || fail "ESC changed the board"
fi

# ---- the help listing and its pause ---------------------------------------
start 25 80 -- '?'
if wait_for "Hit a key to continue..."; then
  [ "$(row 5)" = "KARVELOX -OPTION- [Parameter1] [Parameter2] etc" ] || fail "help line 1: $(row 5)"
  [ "$(row 22)" = "Hit a key to continue..." ] || fail "help pause row: $(row 22)"
  screen | grep -qF "MESSAGESTAT" && fail "help went on before the key"
  keys Down                                    # an extended key ends the pause too
  wait_for "will force the program to prompt each field!"
  wait_exit 0
  [ "$(row 5)" = "" ] || fail "help after the pause, row 5: $(row 5)"
  [ "$(row 6)" = "   MESSAGETYPE [First Area] [Last Area] [Group #] [1/2/3]" ] ||
    fail "help after the pause, row 6: $(row 6)"
  [ "$(row 20)" = "KARVELOX -OPTION-  will force the program to prompt each field!" ] ||
    fail "help last line: $(row 20)"
fi

# ---- without colours the bars are in reverse video -----------------------
start 25 80 NO_COLOR=1 -- MENU 1 5 0
if wait_for "SELECT OPTION FROM LIST"; then
  wait_bar 8 " Group" 7
  keys Down
  wait_bar 9 " Age" 7
  colours | grep -q '\[[0-9;]*4[1-7]m' && fail "colours sent with NO_COLOR"
  keys Escape
  wait_for "Hit any key to continue!" && keys Enter
  wait_exit 0
fi

# ---- a terminal of 24 rows shows screen rows 2 to 25 ----------------------
start 24 80 -- MENU 1 5 0
if wait_for "SELECT OPTION FROM LIST"; then
  [ "$(row 5)" = "       SELECT OPTION FROM LIST" ] || fail "24 rows: row 5 is $(row 5)"
  [ "$(row 24)" = " <Arrow Keys, HOME, END> move Highlight bar, <RETURN> to Select, <ESC> to quit" ] ||
    fail "24 rows: key help on $(row 24)"
  wait_bar 7 " Group"
  keys Up
  wait_bar 16 " Additional"
  keys Escape
  wait_for "Hit any key to continue!" && keys Enter
  wait_exit 0
fi

# ---- a larger terminal: the screen at the top left ------------------------
start 40 120 -- MENU 1 5 0
if wait_for "SELECT OPTION FROM LIST"; then
  screen | head -25 >"$TMP/menu.got"
  diff -u "$TMP/menu.want" "$TMP/menu.got" >"$TMP/diff" || { fail "menu screen, 120 x 40"; cat "$TMP/diff"; }
  keys Escape
  wait_for "Hit any key to continue!" && keys Enter
  wait_exit 0
fi

# ---- too small: the message, then a full redraw after the resize ----------
start 20 70 -- MENU 1 5 0
if wait_for "KARVELOX needs a terminal of at least 80 x 24"; then
  $T resize-window -t kvx -x 80 -y 25
  if wait_for "SELECT OPTION FROM LIST"; then
    screen >"$TMP/menu.got"
    diff -u "$TMP/menu.want" "$TMP/menu.got" >"$TMP/diff" || { fail "redraw after resize"; cat "$TMP/diff"; }
    wait_bar 8 " Group"
    keys Escape
    wait_for "Hit any key to continue!" && keys Enter
    wait_exit 0
  fi
fi

# Ctrl-C while waiting for the resize is the break.
start 20 70 -- MENU
if wait_for "KARVELOX needs a terminal of at least 80 x 24"; then
  keys C-c
  wait_exit 255
fi

[ "$failures" = 0 ] || { echo "menu_test: $failures failure(s)"; exit 1; }
exit 0
