#!/bin/sh
# karvelox.exe in a console under wine, in an 80 x 25 tmux pane: the menu
# screen read back and compared with the native build's, a change made
# through the menu (the same bytes as the native command line), the break,
# ESC out with exit 0, and the terminal given back.
#   terminal_test.sh KARVELOX.EXE NATIVE-KARVELOX SAMPLE-BOARD
EXE=$1 NATIVE=$2 SAMPLE=$3
case $EXE in /*) ;; *) EXE=$PWD/$EXE ;; esac
BIN=$EXE
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "$0")/../e2e/lib.sh"
# shellcheck source=tests/e2e/termlib.sh
. "$(dirname "$0")/../e2e/termlib.sh"

# The pane runs the exe through wine, in the run's prefix and server, with
# no TERM, as a Windows console has none.
BIN=$TMP/karvelox-wine
cat >"$BIN" <<EOF2
#!/bin/sh
export WINEPREFIX='$WINEPREFIX' WINEDEBUG=-all
unset TERM
exec '$WINE' '$EXE' "\$@"
EOF2
chmod +x "$BIN"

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
finish
