#!/bin/sh
# The program in a real terminal (tmux): the banner, a command-line run, a
# typed dialogue, the break, colours, small and line-drawing terminals, an
# unknown terminal type, and the terminal given back in order every time.
BIN=$1
SAMPLE=$2
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "$0")/lib.sh"
# shellcheck source=tests/e2e/termlib.sh
. "$(dirname "$0")/termlib.sh"

HINT="Nothing to do!! Type KARVELOX ? for list of options"

# No arguments: the banner box on rows 1-4, the hint on row 5; the cursor
# stays below it, so the prompt lands on row 6.
new_board "$SAMPLE"
start
expect_exit 0
wait_for "[prompt]"
expect_row 1 "$BANNER_TOP"
expect_row 2 "$BANNER_ROW1"
expect_row 3 "$BANNER_ROW2"
expect_row 4 "$BANNER_BOTTOM"
expect_row 5 "$HINT"
expect_row 6 "[prompt]"
expect_restored

# Colours: the frame yellow on blue, the banner text white on blue.
colours | sed -n 1p | grep -q -e '93m.*44m' -e '44m.*93m' || fail "frame not yellow on blue"
colours | sed -n 2p | grep -q '\[97m' || fail "banner text not white"
PANE_ENV="NO_COLOR=1"
start
expect_exit 0
colours | sed -n 1,5p | grep -q '\[[349][0-7]m' && fail "colour sent with NO_COLOR"
PANE_ENV=

# A full command-line run: dialogue, one line per area, completion (the
# report scrolls the heading away); the prompt comes after the report, not
# over it.
start READSEC 1 5 0 20
expect_exit 0
wait_for "[prompt]"
for text in "First Message Base  : 1" \
  "Last Message Base   : 5" "Group Number        : ALL GROUPS" "READ security of : 20" \
  "Changing Area # 5 : " "*****  Completed  *****" "5 Message Areas Changed!" \
  "Message Areas 1 through 5 set to READ security of : 20"; do
  screen | grep -qF -- "$text" || fail "missing: $text"
done
last=$(screen | grep -n 'Message Areas 1 through 5' | cut -d: -f1)
prompt=$(screen | grep -n '\[prompt\]' | cut -d: -f1)
[ "$prompt" -gt "$last" ] || fail "prompt on row $prompt, report ends on row $last"
expect_row "$prompt" "[prompt]"
for n in 1 2 3 4 5; do
  [ "$(u16 "$BOARD/MESSAGES.RA" $n 52)" = 20 ] || fail "area $n read security not 20"
done
expect_restored

# The same operation typed at its prompts.
start READSEC
wait_for "Enter first message base to modify :"
$T send-keys 1 Enter
wait_for "Enter last message base to modify  :"
$T send-keys 3 Enter
wait_for "Enter Group Number you would like modify (0 for all) :"
$T send-keys 0 Enter
wait_for "Change message areas 1 through 3 to READ security of :"
$T send-keys 7 Enter
expect_exit 0
wait_for "3 Message Areas Changed!"
screen | grep -qF "Enter first message base to modify : 1" || fail "typed answer not echoed"
[ "$(u16 "$BOARD/MESSAGES.RA" 3 52)" = 7 ] || fail "area 3 read security not 7"
[ "$(u16 "$BOARD/MESSAGES.RA" 4 52)" = 20 ] || fail "area 4 changed"

# Ctrl-C at a prompt: ^C, exit 255, the terminal given back.
start READSEC
wait_for "Enter first message base to modify :"
$T send-keys 4
wait_for "Enter first message base to modify : 4"
$T send-keys C-c
expect_exit 255
screen | grep -qF "Enter first message base to modify : 4^C" || fail "no ^C at the prompt"
expect_restored

# Ctrl-C in the menu, where the cursor is hidden: it shows again, and as
# text stands on the last row, the terminal scrolls so the prompt comes
# below the hint line.
HINTBAR=" <Arrow Keys, HOME, END> move Highlight bar, <RETURN> to Select, <ESC> to quit"
start MENU
wait_for "SELECT OPTION FROM LIST"
[ "$($T display -p '#{cursor_flag}')" = 0 ] || fail "cursor shown in the menu"
$T send-keys C-c
expect_exit 255
wait_for "[prompt]"
[ "$($T display -p '#{cursor_flag}')" = 1 ] || fail "cursor left hidden"
expect_row 24 "$HINTBAR"
expect_row 25 "[prompt]"
expect_row 1 "$BANNER_ROW1"
expect_restored

# SIGTERM while it waits: 128 + 15, the terminal given back.
start READSEC
wait_for "Enter first message base to modify :"
kill -TERM "$(cat "$TMP/pid")"
expect_exit 143
expect_restored

# A terminal of 24 rows shows screen rows 2 to 25.
PANE_ROWS=24
start
expect_exit 0
expect_row 1 "$BANNER_ROW1"
expect_row 3 "$BANNER_BOTTOM"
expect_row 4 "$HINT"
PANE_ROWS=25

# No UTF-8 locale on a VT100: the frame in its line-drawing set.
PANE_TERM=vt100 PANE_LANG=C
start
expect_exit 0
colours | sed -n 1p | grep -q "$(printf '\016')lqqqq*k" || fail "top of frame not in line drawing"
expect_row 2 "x$(printf '%-78s' '      KARVELOX; Remote Access Global Message Area Modifier,  Version 2.03')x"
screen | sed -n 1,4p | grep -q '?' && fail "unknown characters in the banner box"
PANE_TERM=tmux-256color PANE_LANG=C.UTF-8

# An unknown terminal type: a message on standard error, then plain output.
PANE_TERM=nosuchterm
start
expect_exit 0
grep -qx "karvelox: unknown terminal type, plain output" "$TMP/stderr" ||
  fail "no unknown-terminal message: $(cat "$TMP/stderr")"
expect_row 1 "      KARVELOX; Remote Access Global Message Area Modifier,  Version 2.03"
expect_row 3 "$HINT"
PANE_TERM=tmux-256color
finish
