#!/bin/sh
# karvelox.exe in a console under wine, in an 80 x 25 tmux pane: the menu
# screen read back and compared with the native build's, a change made
# through the menu (the same bytes as the native command line), the break,
# ESC out with exit 0, and the terminal given back; a console too small for
# the menu and grown again; a typed answer in plain mode from the console.
#   terminal_test.sh KARVELOX.EXE NATIVE-KARVELOX SAMPLE-BOARD
EXE=$1 NATIVE=$2 SAMPLE=$3
case $EXE in /*) ;; *) EXE=$PWD/$EXE ;; esac
BIN=$EXE
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "$0")/../e2e/lib.sh"
# shellcheck source=tests/e2e/termlib.sh
. "$(dirname "$0")/../e2e/termlib.sh"

# shellcheck source=tests/windows/winelib.sh
. "$(dirname "$0")/winelib.sh"
BIN=$WINE_BIN

menu_screen() {
  wait_for "SELECT OPTION FROM LIST"
  wait_for "<ESC> to quit"
  screen | head -25 >"$1"
}

# The native build's menu screen, the one to match.
new_board "$SAMPLE"
REAL_BIN=$BIN
BIN=$NATIVE
start MENU 1 5 0
menu_screen "$TMP/native.screen"
keys Escape
wait_for "Hit any key to continue!"
keys x
expect_exit 0
BIN=$REAL_BIN

# The same screen from the Windows build.
new_board "$SAMPLE"
start MENU 1 5 0
menu_screen "$TMP/windows.screen"
diff -u "$TMP/native.screen" "$TMP/windows.screen" >"$TMP/diff" ||
  fail "the menu screen differs from the native build's: $(cat "$TMP/diff")"

# Line 5 (days to kill) through the menu: the file as the command line makes it.
keys Down Down Down Down Enter
wait_for "Kill Messages after day #"
keys 4 5 Enter
wait_for "Message Areas Changed!"
wait_for "Hit any Key to continue"
keys x
wait_for "SELECT OPTION FROM LIST"
copy_board "$SAMPLE/MESSAGES.RA" "$TMP/ref"
RA="$TMP/ref" "$NATIVE" DAYSKILL 1 5 0 45 </dev/null >/dev/null 2>&1
cmp -s "$TMP/ref/MESSAGES.RA" "$BOARD/MESSAGES.RA" ||
  fail "MESSAGES.RA after the menu's change differs from the native command line's"
cmp -s "$SAMPLE/MESSAGES.RA" "$BOARD/messages.old" || fail "messages.old is not the board as it was"
[ -e "$BOARD/messtemp.ra" ] && fail "messtemp.ra left behind"

# ESC out: the farewell, the closing box's key, exit 0, the terminal back.
keys Escape
wait_for "Hit any key to continue!"
expect_row 5 "<ESC> entered, program terminated.. That\`s all folks!!"
keys x
expect_exit 0
wait_for "[prompt]"
expect_restored

# Ctrl-C at a prompt is the break: "^C", exit 255, the board untouched.
new_board "$SAMPLE"
start READSEC
wait_for "Enter first message base to modify :"
keys C-c
expect_exit 255
on_screen "^C" || fail "no ^C on the screen after the break"
expect_restored
cmp -s "$SAMPLE/MESSAGES.RA" "$BOARD/MESSAGES.RA" || fail "the break changed MESSAGES.RA"

# A console smaller than 80 x 24: the wait's message, the screen the native
# build shows in a pane of that size; Ctrl-C in the wait is the break.
# small_screen FILE: the menu started in a 70 x 20 pane, its message read back.
small_screen() {
  new_board "$SAMPLE"
  PANE_COLS=70 PANE_ROWS=20
  start MENU 1 5 0
  PANE_COLS=80 PANE_ROWS=25
  wait_for "KARVELOX needs a terminal of at least 80 x 24"
  screen >"$1"
}
BIN=$NATIVE
small_screen "$TMP/native.small"
keys C-c
expect_exit 255
BIN=$REAL_BIN
small_screen "$TMP/windows.small"
diff -u "$TMP/native.small" "$TMP/windows.small" >"$TMP/diff" ||
  fail "the message of a small console differs from the native build's: $(cat "$TMP/diff")"
# Grown to 80 x 25, the menu is drawn again. wine's console in a terminal
# keeps the size it had at start and sends no size event, so under wine
# the message stays: then the test says so and the break ends the wait.
$T resize-window -x 80 -y 25
tries=0
until on_screen "SELECT OPTION FROM LIST" || [ $tries -ge 20 ]; do
  sleep 0.1
  tries=$((tries + 1))
done
if on_screen "SELECT OPTION FROM LIST"; then
  menu_screen "$TMP/windows.grown"
  diff -u "$TMP/native.screen" "$TMP/windows.grown" >"$TMP/diff" ||
    fail "the menu after growing the console differs: $(cat "$TMP/diff")"
  keys Escape
  wait_for "Hit any key to continue!"
  keys x
  expect_exit 0
else
  skip "wine's console keeps its starting size: the redraw after growing it is not shown"
  on_screen "KARVELOX needs a terminal of at least 80 x 24" || fail "the wait's message went away"
  keys C-c
  expect_exit 255
fi
expect_restored
cmp -s "$SAMPLE/MESSAGES.RA" "$BOARD/MESSAGES.RA" || fail "the wait changed MESSAGES.RA"

# Plain mode with the console as standard input (output to a file), the
# console on code page 1252: a typed answer reaches the program as UTF-8
# and is echoed as the native build echoes the same text, and the code
# page is the one it had before the run. (Under wine a byte read of the
# console would bring UTF-8 too: wine converts by the program's own code
# page, UTF-8 by its manifest, where Windows takes the console's.)
winpath() { printf 'Z:%s' "$1" | tr / '\\'; }
copy_board "$SAMPLE/MESSAGES.RA" "$TMP/typedref"
printf 'Café\n' | RA="$TMP/typedref" "$NATIVE" READSEC >"$TMP/typed.want" 2>/dev/null
BIN=$TMP/typed-wine
cat >"$BIN" <<EOF2
#!/bin/sh
export WINEPREFIX='$WINEPREFIX' WINEDEBUG=-all
unset TERM
exec '$WINE' cmd /c "chcp 1252 >nul & $(winpath "$EXE") \$* & chcp >$(winpath "$TMP/cp.after")"
EOF2
chmod +x "$BIN"
new_board "$SAMPLE"
start READSEC ">'$TMP/typed.raw'"
poll "no prompt in the output" grep -q 'first message base' "$TMP/typed.raw"
keys -l 'Café'
keys Enter
wait_exit
poll "no code page after the run" test -s "$TMP/cp.after"
tr -d '\r' <"$TMP/typed.raw" >"$TMP/typed.out"
same "$TMP/typed.want" "$TMP/typed.out" ||
  fail "a typed answer: $(diff "$TMP/typed.want" "$TMP/typed.out" | head -6)"
grep -q 1252 "$TMP/cp.after" || fail "the code page after the run: $(cat "$TMP/cp.after")"
BIN=$REAL_BIN
finish
