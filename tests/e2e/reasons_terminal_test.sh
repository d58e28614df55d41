#!/bin/sh
# Reasons and warnings on a terminal: standard error is the screen the
# program draws, so they wait until the terminal is given back and then
# stand below the program's last text, as a shell command's message would;
# the screens themselves do not change.
BIN=$1
SAMPLE=$2
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "$0")/lib.sh"
# shellcheck source=tests/e2e/termlib.sh
. "$(dirname "$0")/termlib.sh"

# row_of TEXT: the number of the first row that holds TEXT.
row_of() { screen | grep -nF -- "$1" | head -1 | cut -d: -f1; }

PANE_STDERR=pane
new_board "$SAMPLE"
cp "$BOARD/MESSAGES.RA" "$TMP/before"
start AGE 1 3 0 300
expect_exit 1
wait_for "[prompt]"
reason="karvelox: AGE takes 0 to 255, not 300"
on_screen "$reason" || fail "no reason on the screen"
[ "$(row_of "$reason")" -gt "$(row_of "$FAILURE")" ] || fail "the reason stands above the failure line"
[ "$(row_of "[prompt]")" -gt "$(row_of "$reason")" ] || fail "the reason is not the last text before the prompt"
screen | sed -n 1p | grep -q '┌' || fail "the banner is gone"
cmp -s "$TMP/before" "$BOARD/MESSAGES.RA" || fail "a refused run changed the board"
expect_restored

# A log warning on a completed change stands below the report's last line.
new_board "$SAMPLE"
mkdir "$BOARD/karvelox.log"
start READSEC 1 2 0 20
expect_exit 0
wait_for "[prompt]"
warning="karvelox: warning: cannot write the audit log"
on_screen "$warning" || fail "no log warning on the screen"
[ "$(row_of "$warning")" -gt "$(row_of "Message Areas 1 through 2 set to")" ] ||
  fail "the warning stands above the report"
expect_restored

# The note of how many areas really changed waits as the other reasons do:
# below the report, never inside the screen of the run.
new_board "$SAMPLE"
start READSEC 1 2 0 10
expect_exit 0
wait_for "[prompt]"
note="karvelox: nothing written: every selected area already held the value"
on_screen "$note" || fail "no note on the screen"
[ "$(row_of "$note")" -gt "$(row_of "Message Areas 1 through 2 set to")" ] ||
  fail "the note stands above the report"
expect_restored
finish
