#!/bin/sh
# One run of each family of operations_test.sh in a real terminal (tmux):
# the flags with both texts typed at their prompts and the whole report,
# the status chosen at its prompt, a toggle answered in mixed case for one
# group, and a refused value; the board byte for byte, the terminal given
# back every time.
# Arguments: $1 the binary, $2 the sample-board directory (not used: the
# board is built here).
BIN=$1
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "$0")/lib.sh"
# shellcheck source=tests/e2e/termlib.sh
. "$(dirname "$0")/termlib.sh"
BOARD=$TMP/board

# fresh: three areas "Area 1" to "Area 3", the original kept as before.
fresh() {
  rm -rf "$BOARD" && make_board "$BOARD" 3 && cp "$BOARD/MESSAGES.RA" "$TMP/before"
}
shows() { screen | grep -qxF -- "$1" || fail "missing line: $1"; }

# Flags: both texts typed at their prompts, the whole report row by row.
fresh
start WRITEFLAGS 1 2 0
wait_for "What Flag Setting do you wish to change (e.g. A7):"
$T send-keys d8 Enter
wait_for "Set Flag d8 ON/OFF/NULL ? :"
$T send-keys null Enter
expect_exit 0
wait_for "[prompt]"
screen | sed -n 5,19p >"$TMP/rows"
cat >"$TMP/want" <<'EOF'
Changing WRITE Flag Settings

First Message Base  : 1
Last Message Base   : 2
Group Number        : ALL GROUPS
What Flag Setting do you wish to change (e.g. A7): d8
Set Flag d8 ON/OFF/NULL ? : null

Changing Area # 1 : Area 1
Changing Area # 2 : Area 2

*****  Completed  *****
2 Message Areas Changed!

Message Areas 1 through 2 has Write Flag D8 changed to NULL
EOF
diff -u "$TMP/want" "$TMP/rows" || fail "flag report"
for n in 1 2; do
  [ "$(field "$BOARD/MESSAGES.RA" $n 71 1)" = 128 ] || fail "area $n: WriteNotFlags D8 not set"
done
[ "$(field "$BOARD/MESSAGES.RA" 3 71 1)" = 0 ] || fail "area 3 changed"
expect_restored

# Status: the choice typed at the prompt.
fresh
start MESSAGESTAT 1 3 0
wait_for "5=No Replies> Select :"
$T send-keys 5 Enter
expect_exit 0
shows "Message Areas 1 through 3 is set to No Replies Status!"
for n in 1 2 3; do
  [ "$(field "$BOARD/MESSAGES.RA" $n 46 1)" = 4 ] || fail "area $n: status not 4"
done
expect_restored

# Toggles: YES typed in mixed case, one group.
fresh
start ALLOWDELS 2 3 1
wait_for "Allow Message Deleting for areas 2 through 3? YES/NO:"
$T send-keys Yes Enter
expect_exit 0
shows "Message Areas 2 through 3 in Group # 1 has  Allow Message Deletes set to YES"
[ "$(field "$BOARD/MESSAGES.RA" 1 47 1)" = 0 ] || fail "area 1 changed"
for n in 2 3; do
  [ "$(field "$BOARD/MESSAGES.RA" $n 47 1)" = 64 ] || fail "area $n: deletes not allowed"
done
expect_restored

# A refused value on the terminal: the failure line, exit 1, no file touched.
fresh
start ECHOINFO 1 3 0 maybe
expect_exit 1
shows "$FAILURE"
cmp -s "$TMP/before" "$BOARD/MESSAGES.RA" || fail "refused run changed MESSAGES.RA"
if [ -e "$BOARD/messages.old" ] || [ -e "$BOARD/messtemp.ra" ]; then
  fail "refused run made a file"
fi
expect_restored
finish
