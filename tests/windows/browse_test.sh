#!/bin/sh
# BROWSE of karvelox.exe in a console under wine, in an 80 x 25 tmux pane:
# the list as the native build shows it (all but the folder in the first
# row), tagging, an edit and its preview, the write with its question (the
# same bytes as the native SET it stands for), and leaving.
#   browse_test.sh KARVELOX.EXE NATIVE-KARVELOX SAMPLE-BOARD
EXE=$1 NATIVE=$2 SAMPLE=$3
case $EXE in /*) ;; *) EXE=$PWD/$EXE ;; esac
BIN=$EXE
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "$0")/../e2e/lib.sh"
# shellcheck source=tests/e2e/termlib.sh
. "$(dirname "$0")/../e2e/termlib.sh"

# shellcheck source=tests/windows/winelib.sh
. "$(dirname "$0")/winelib.sh"

# list_screen FILE: the screen once the list stands, without its first row.
list_screen() {
  wait_for "36 of 40 areas shown"
  wait_for "Esc quit"
  screen | sed -n '2,25p' >"$1"
}

new_board "$SAMPLE"
BIN=$NATIVE
start BROWSE
list_screen "$TMP/native.screen"
keys q
expect_exit 0

BIN=$WINE_BIN
new_board "$SAMPLE"
cp -R "$BOARD" "$TMP/ref"
start BROWSE
list_screen "$TMP/windows.screen"
diff -u "$TMP/native.screen" "$TMP/windows.screen" >"$TMP/diff" ||
  fail "the list differs from the native build's: $(cat "$TMP/diff")"
keys Space Space Tab
wait_for "[kill 2/5]"
keys Enter
wait_for "days_kill of 2 areas [30 (1 area), 60 (1 area)]:"
keys -l '45'
keys Enter
wait_for "1 edit pending: 2 areas would change, 0 already hold the values"
keys w
wait_for "Write 2 areas? Y/N"
keys y
wait_for "2 areas changed, 0 already held the values"
RA="$TMP/ref" "$NATIVE" SET days_kill=45 --areas 1-2 </dev/null >/dev/null 2>&1
cmp -s "$TMP/ref/MESSAGES.RA" "$BOARD/MESSAGES.RA" ||
  fail "MESSAGES.RA after BROWSE's write differs from the native SET's"
cmp -s "$SAMPLE/MESSAGES.RA" "$BOARD/messages.old" || fail "messages.old is not the board as it was"
keys q
expect_exit 0
expect_restored
finish
