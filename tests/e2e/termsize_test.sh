#!/bin/sh
# A command-line run against the size of the terminal: one narrower than 80
# columns or shorter than 24 rows gets the plain transcript, exactly as a
# pipe gets it (no frame, no colour), and the change is made all the same;
# 80 x 24 and larger get the drawn screen with the banner box.
BIN=$1
SAMPLE=$2
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "$0")/lib.sh"
# shellcheck source=tests/e2e/termlib.sh
. "$(dirname "$0")/termlib.sh"

ESC=$(printf '\033')

# The transcript of the same run through a pipe, on a board of its own; the
# screen of a plain run is that text with the shell's prompt after it.
new_board "$SAMPLE"
mv "$BOARD" "$TMP/piped"
RA=$TMP/piped LC_ALL=$PANE_LANG "$BIN" READSEC 1 2 0 20 </dev/null >"$TMP/piped.out" 2>/dev/null ||
  fail "the piped run failed"
grep -qF '*****  Completed  *****' "$TMP/piped.out" || fail "the piped run did not complete"
{ cat "$TMP/piped.out"; echo '[prompt]'; } | sed 's/ *$//' >"$TMP/want"

# joined: the pane with wrapped lines joined, trailing blanks and empty
# rows after the prompt trimmed.
joined() { $T capture-pane -p -J | sed 's/ *$//' | sed '/^\[prompt\]$/q'; }

# rows, columns, what the run must look like
for shape in "25 79 plain" "23 80 plain" "24 79 plain" "23 79 plain" \
  "24 80 drawn24" "25 80 drawn" "30 100 drawn"; do
  # shellcheck disable=SC2086  # the three words
  set -- $shape
  rows=$1 cols=$2 look=$3
  # shellcheck disable=SC2034  # read by start
  PANE_ROWS=$rows PANE_COLS=$cols
  size="${cols} x ${rows}"
  new_board "$SAMPLE"
  start READSEC 1 2 0 20
  expect_exit 0
  wait_for "[prompt]"
  for n in 1 2; do
    [ "$(u16 "$BOARD/MESSAGES.RA" $n 52)" = 20 ] || fail "$size: area $n read security not 20"
  done
  case $look in
    plain)
      screen | grep -q -e '┌' -e '┐' -e '└' -e '┘' -e '│' -e '─' && fail "$size: a frame drawn"
      colours | grep -qF "${ESC}[" && fail "$size: escape sequences sent"
      joined >"$TMP/got"
      cmp -s "$TMP/got" "$TMP/want" ||
        fail "$size: not the plain transcript: $(diff "$TMP/want" "$TMP/got")" ;;
    drawn)
      expect_row 1 "$BANNER_TOP"
      expect_row 2 "$BANNER_ROW1"
      expect_row 4 "$BANNER_BOTTOM" ;;
    drawn24)  # 24 rows show screen rows 2 to 25
      expect_row 1 "$BANNER_ROW1"
      expect_row 3 "$BANNER_BOTTOM" ;;
  esac
  case $look in
    drawn*)
      for text in "First Message Base  : 1" "Changing Area # 2 : General Chatter" \
        "2 Message Areas Changed!"; do
        on_screen "$text" || fail "$size: missing: $text"
      done ;;
  esac
  expect_restored
done
finish
