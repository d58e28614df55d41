#!/bin/sh
# shellcheck disable=SC2317  # the predicates that poll runs
# Menu mode, the help pause and the closing screen in a real terminal
# (tmux, see termlib.sh): the screens read back with capture-pane, -e where a
# colour matters (the red bar). Every operation chosen from the menu must
# change the board exactly as the same command line does.
BIN=$1
SAMPLE=$2
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "$0")/lib.sh"
# shellcheck source=tests/e2e/termlib.sh
. "$(dirname "$0")/termlib.sh"
infocmp tmux-256color >/dev/null 2>&1 || skip_all "no tmux-256color terminfo"
REF=$TMP/ref

# BOARD (the pane's) and REF (changed by command lines), both the sample.
fresh_boards() {
  new_board "$SAMPLE"
  rm -rf "$REF" && cp -R "$BOARD" "$REF"
}

# start_sized ROWS COLS ARGS: as start, in a pane of that size.
start_sized() {
  PANE_ROWS=$1 PANE_COLS=$2
  shift 2
  start "$@"
  PANE_ROWS=25 PANE_COLS=80
}

# bar_row TEXT [BG]: the row on which TEXT starts on background BG (ANSI,
# 41 red by default; 7 for reverse video). The attributes are followed
# through each row's escape sequences, as capture-pane sends only changes.
bar_row() {
  colours | awk -v text="$1" -v want="${2:-41}" '
    { n = split($0, parts, "\033\\["); bg = 49; rev = 0
      for (i = 2; i <= n; i++) {
        m = index(parts[i], "m"); k = split(substr(parts[i], 1, m - 1), codes, ";")
        for (j = 1; j <= k; j++) {
          c = codes[j] + 0
          if (c == 0) { bg = 49; rev = 0 } else if (c == 7) rev = 1
          else if (c == 27) rev = 0
          else if ((c >= 40 && c <= 49) || (c >= 100 && c <= 107)) bg = c
        }
        rest = substr(parts[i], m + 1)
        if (index(rest, text) == 1 && (bg == want || (want == 7 && rev))) { print NR; exit }
      } }'
}

# bar_on ROW TEXT [BG]: the bar stands on that screen row; wait_bar polls
# until it does.
bar_on() { [ "$(bar_row "$2" "$3")" = "$1" ]; }
wait_bar() { poll "bar not on row $1 ($2)" bar_on "$@"; }

# same_as_command NAME ARGS: the pane's board and the reference board
# changed by the command line ARGS are the same, byte for byte.
same_as_command() {
  name=$1
  shift
  RA="$REF" "$BIN" "$@" </dev/null >"$TMP/ref.out" 2>&1
  cmp -s "$REF/MESSAGES.RA" "$BOARD/MESSAGES.RA" || fail "$name: MESSAGES.RA differs from '$*'"
  cmp -s "$REF/messages.old" "$BOARD/messages.old" || fail "$name: messages.old differs"
  [ -e "$BOARD/messtemp.ra" ] && fail "$name: messtemp.ra left behind"
  cmp -s "$SAMPLE/MESSAGES.RA" "$BOARD/MESSAGES.RA" && fail "$name: the board is unchanged"
  return 0
}

PAUSE='>>>>>    Hit any Key to continue     <<<<'
# The chosen operation has reported; the pause stands on row 22, and a key
# brings the menu back.
after_report() {
  wait_for "Message Areas Changed!"
  wait_for "$PAUSE"
  expect_row 22 "$PAUSE"
  keys x
  wait_for "SELECT OPTION FROM LIST"
  wait_gone "$PAUSE"
}

expect_screen() {
  screen | head -25 >"$TMP/got"
  diff -u "$1" "$TMP/got" >"$TMP/diff" || fail "$2: $(cat "$TMP/diff")"
}

# ESC on the main menu: the farewell line, the closing screen's key, exit 0.
leave_with_escape() {
  keys Escape
  wait_for "Hit any key to continue!"
  expect_row 5 "<ESC> entered, program terminated.. That\`s all folks!!"
  [ -s "$TMP/exit" ] && fail "ended before the key"
  keys x
  expect_exit 0
}

# The whole menu screen with the panel texts 1, 5 and 0.
cat >"$TMP/menu.want" <<EOF
┌──────────────────────────────────────────────────────────────────────────────┐
$BANNER_ROW1
$BANNER_ROW2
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

# The closing screen: the box on rows 8 to 23 under the farewell line.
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

# ---- the menu screen, the bar and its wraparound --------------------------
fresh_boards
start MENU 1 5 0
wait_for "SELECT OPTION FROM LIST"
expect_screen "$TMP/menu.want" "menu screen"
wait_bar 8 " Group"
keys Down;  wait_bar 9 " Age"
keys Up;    wait_bar 8 " Group"
keys Up;    wait_bar 17 " Additional"        # Up on line 1 gives line 10
keys Down;  wait_bar 8 " Group"              # Down on line 10 gives line 1
keys End;   wait_bar 17 " Additional"
keys Home;  wait_bar 8 " Group"
keys P P;   wait_bar 10 " Security"           # plain letters move like arrows
keys H;     wait_bar 9 " Age"
keys p Left Down                            # lower case and Left do nothing
wait_bar 10 " Security"
keys Home
wait_bar 8 " Group"

# A bar move sends only what changed: at most 200 bytes.
rm -f "$TMP/pipe" "$TMP/pipe.done"
$T pipe-pane "cat >'$TMP/pipe'; touch '$TMP/pipe.done'"
keys Down
wait_bar 9 " Age"
$T pipe-pane
poll "pipe-pane did not finish" test -e "$TMP/pipe.done"
bytes=$(wc -c <"$TMP/pipe")
echo "bar move: $bytes bytes"; if [ "$bytes" -eq 0 ] || [ "$bytes" -gt 200 ]; then fail "a bar move wrote $bytes bytes"; fi
keys Up
wait_bar 8 " Group"

# ---- each operation from the menu, against the same command line ----------
keys Down Down Down Down Enter                   # line 5: no submenu
wait_for "Kill Messages after day #"
keys 4 5 Enter
after_report
same_as_command "days to kill" DAYSKILL 1 5 0 45
wait_bar 12 " # Days to Kill Messages"           # the line chosen last

keys Up Up Enter                                 # line 3: Security Set
wait_for " Security Set"
wait_bar 11 "  Read        "
keys Down Enter
wait_for "WRITE security of :"
keys 7 7 Enter
after_report
same_as_command "write security" WRITESEC 1 5 0 77
wait_bar 10 " Security Levels"

keys Down Enter                                  # line 4: Flag Settings
wait_for "  Flag Settings  "
keys Enter
wait_for "(e.g. A7):"
keys A 1 Enter
wait_for "ON/OFF/NULL ? :"
keys O N Enter
after_report
same_as_command "read flags" READFLAGS 1 5 0 A1 ON
wait_bar 11 " Flag Settings"

keys End Up Up Enter                             # line 8: Area Types
wait_for "  Area Types  "
keys End Enter
after_report
same_as_command "area type" MESSAGETYPE 1 5 0 3
wait_bar 15 " Message Area Type"

keys Down Enter                                  # line 9: Message Status
wait_for "  Message Status "
keys Down Down Down Enter
after_report
same_as_command "area status" MESSAGESTAT 1 5 0 4
wait_bar 16 " Message Area STATUS"

keys Down Enter                                  # line 10: More Settings
wait_for "   More Settings   "
keys Down Down Down Enter
wait_bar 18 " YES  "
keys Down Enter                                  # NO
after_report
same_as_command "allow deletes" ALLOWDELS 1 5 0 NO
wait_bar 17 " Additional"

keys Enter                                       # handles only: no YES/NO
wait_for "   More Settings   "
keys End Enter
after_report
same_as_command "handles" HANDLES 1 5 0
wait_bar 17 " Additional"

# ESC in a submenu: the menu comes back at once, no pause, nothing runs.
cp "$BOARD/MESSAGES.RA" "$TMP/before"
keys Enter
wait_for "   More Settings   "
keys Escape
wait_gone "   More Settings   "
wait_bar 17 " Additional"
screen | grep -qF "$PAUSE" && fail "a pause after ESC in a submenu"
keys Enter
wait_for "   More Settings   "
keys Enter
wait_bar 18 " YES  "
keys Escape                                      # ESC in YES/NO
wait_gone " YES  "
wait_bar 17 " Additional"
cmp -s "$TMP/before" "$BOARD/MESSAGES.RA" || fail "ESC in a submenu changed the board"

# The panel: Right takes the bar in, RETURN types a field, Left goes back.
keys Home Right
wait_bar 11 " Message Area to Start"
[ -z "$(bar_row " Group ")" ] || fail "the menu line kept its bar"
keys Enter
wait_bar 11 " Message Area to Start" 44          # being typed: white on blue
keys 1 2
wait_for "Message Area to Start : 12"
keys Escape                                      # erases the typing, stays
wait_for "Message Area to Start :   ░"
keys 3 Enter
wait_bar 11 " Message Area to Start : 3"
keys Down Enter 4 Enter
wait_bar 12 " Message Area to End   : 4"
keys Up Up
wait_bar 13 " Group Number"                      # Up on the first: the group
keys Left
wait_bar 8 " Group"
[ -z "$(bar_row " Group Number")" ] || fail "the panel kept its bar"
keys Enter
wait_for "to group #"
keys 9 Enter
after_report
same_as_command "group from the panel" GROUP 3 4 0 9

# ESC on the main menu: the farewell line, the closing screen, exit 0.
keys Escape
wait_for "Hit any key to continue!"
screen | sed -n 8,23p >"$TMP/got"
diff -u "$TMP/thanks.want" "$TMP/got" >"$TMP/diff" || fail "closing screen: $(cat "$TMP/diff")"
[ "$(bar_row "        »░▒▓ Thank" 45)" = 9 ] || fail "heading not on magenta"
colours | sed -n 9p | grep -q '\[93m' || fail "heading not yellow"
expect_row 5 "<ESC> entered, program terminated.. That\`s all folks!!"
[ -s "$TMP/exit" ] && fail "ended before the key"
keys x
expect_exit 0
wait_for "[prompt]"
expect_row 24 "[prompt]"                         # below the box, which stays
expect_row 23 "         └───────────────────────────────────────────────────────────┘"
expect_restored

# ---- ESC in the panel ends menu mode too ----------------------------------
fresh_boards
start MENU
wait_for "SELECT OPTION FROM LIST"
screen | grep -qF "Message Area to Start : ░░░░░░░░░░░░" || fail "empty field without its fill"
keys Down Down Enter                             # a submenu left with ESC: nothing
wait_for " Security Set"                         # runs, the texts come back as
keys Escape                                      # the loop converted them
wait_for "Group Number          : -1░"
screen | grep -qF "Message Area to Start : 0░" || fail "empty area text not shown as 0"
keys Home Right
wait_bar 11 " Message Area to Start"
leave_with_escape
cmp -s "$SAMPLE/MESSAGES.RA" "$BOARD/MESSAGES.RA" || fail "ESC changed the board"

# ---- the help listing and its pause ---------------------------------------
start "'?'"
wait_for "Hit a key to continue..."
expect_row 5 "KARVELOX -OPTION- [Parameter1] [Parameter2] etc"
expect_row 21 "   ALLFLAGS [First Area] [Last Area] [Group #] [Which Flag] [ON/OFF/NULL]"
expect_row 22 "Hit a key to continue..."
screen | grep -qF "MESSAGESTAT" && fail "the listing went on before the key"
keys Down                                        # an extended key ends it too
wait_for "will force the program to prompt each field!"
expect_exit 0
expect_row 5 ""
expect_row 6 "   MESSAGETYPE [First Area] [Last Area] [Group #] [1/2/3]"
expect_row 20 "KARVELOX -OPTION-  will force the program to prompt each field!"

# ---- without colours the bars are in reverse video -----------------------
PANE_ENV="NO_COLOR=1"
start MENU 1 5 0
wait_for "SELECT OPTION FROM LIST"
wait_bar 8 " Group" 7
keys Down
wait_bar 9 " Age" 7
colours | grep -q '\[4[0-7]m' && fail "a background colour sent with NO_COLOR"
leave_with_escape
PANE_ENV=

# ---- a terminal of 24 rows shows screen rows 2 to 25 ----------------------
PANE_ROWS=24
start MENU 1 5 0
wait_for "SELECT OPTION FROM LIST"
sed 1d "$TMP/menu.want" >"$TMP/menu24.want"
expect_screen "$TMP/menu24.want" "menu screen in 24 rows"
wait_bar 7 " Group"
keys Up
wait_bar 16 " Additional"
keys Escape
wait_for "Hit any key to continue!"
expect_row 4 "<ESC> entered, program terminated.. That\`s all folks!!"
keys x
expect_exit 0
# shellcheck disable=SC2034 # read by termlib.sh's start
PANE_ROWS=25

# ---- a larger terminal: the screen at the top left ------------------------
start_sized 40 120 MENU 1 5 0
wait_for "SELECT OPTION FROM LIST"
expect_screen "$TMP/menu.want" "menu screen in 120 x 40"
wait_bar 8 " Group"
leave_with_escape

# ---- a refusal in menu mode: its reason on the row above the pause -------
fresh_boards
start MENU 1 5 0
wait_for "SELECT OPTION FROM LIST"
keys Down Down Down Down Enter                   # line 5: # Days to Kill Messages
wait_for "Kill Messages after day #"
keys 3 0 0 Enter
wait_for "$PAUSE"
pause_row=$(screen | grep -nF -- "$PAUSE" | head -1 | cut -d: -f1)
reason_row=$(screen | grep -nF -- "karvelox: DAYSKILL takes 0 to 255, not 300" | head -1 | cut -d: -f1)
failure_row=$(screen | grep -nF -- "MESSAGES.RA not found!!" | head -1 | cut -d: -f1)
[ -n "$reason_row" ] || fail "menu mode: no reason on the screen: $(screen | sed -n 15,24p)"
[ "$reason_row" = $((pause_row - 1)) ] || fail "menu mode: the reason is on row $reason_row, the pause on $pause_row"
[ "$failure_row" = $((reason_row - 1)) ] || fail "menu mode: the failure line is on row $failure_row, the reason on $reason_row"
cmp -s "$SAMPLE/MESSAGES.RA" "$BOARD/MESSAGES.RA" || fail "menu mode: a refused value changed the board"
keys x
wait_for "SELECT OPTION FROM LIST"
leave_with_escape

# ---- too small: the message, then the whole screen after the resize ------
start_sized 20 70 MENU 1 5 0
wait_for "KARVELOX needs a terminal of at least 80 x 24"
$T resize-window -x 80 -y 25
wait_for "SELECT OPTION FROM LIST"
expect_screen "$TMP/menu.want" "redraw after the resize"
wait_bar 8 " Group"
keys Down
wait_bar 9 " Age"
leave_with_escape

# Ctrl-C while it waits for the resize is the break.
start_sized 20 70 MENU
wait_for "KARVELOX needs a terminal of at least 80 x 24"
keys C-c
expect_exit 255
finish
