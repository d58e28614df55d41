#!/bin/sh
# BROWSE on a terminal: the list, moving, finding, filtering (and a refused
# filter), tagging, a column's editor with a bad value, ESC and F1, the
# pending count, the write with its question (the same bytes and log block
# as the SET command it stands for), leaving with pending edits, UNDO and a
# history restore, another program's edit while browsing, a board that
# cannot be written, a resize, and a larger terminal.
BIN=$1
SAMPLE=$2
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "$0")/lib.sh"

# Without a terminal it refuses, as MENU does.
new_board "$SAMPLE"
RA=$BOARD "$BIN" BROWSE </dev/null >"$TMP/out" 2>"$TMP/err"
check_rc $? 1 "BROWSE without a terminal"
grep -q "karvelox: BROWSE needs a terminal" "$TMP/err" || fail "no reason without a terminal: $(cat "$TMP/err")"
RA=$BOARD "$BIN" -n BROWSE </dev/null >"$TMP/out" 2>"$TMP/err"
check_rc $? 1 "BROWSE with --dry-run"

# shellcheck source=tests/e2e/termlib.sh
. "$(dirname "$0")/termlib.sh"

# row_of TEXT: the number of the first row that holds TEXT.
row_of() { screen | grep -nF -- "$1" | head -1 | cut -d: -f1; }
# csv COLUMN AREA: the column of an area as LIST --csv writes it.
csv() {
  RA=$BOARD "$BIN" --csv LIST --columns "area,$1" --areas "$2" | sed -n 2p | cut -d, -f2
}
# log_block FILE: the log without its times.
log_block() { sed -E 's/^[0-9-]{10} [0-9:]{8} UTC user=[^ ]* /TIME /' "$1"; }
type_text() { keys -l -- "$1"; }

new_board "$SAMPLE"
cp -R "$BOARD" "$TMP/pristine"
start BROWSE
wait_for "36 of 40 areas shown, 0 tagged"
on_screen "writable" || fail "the header does not say the board can be written"
[ "$(row_of 'Sysop Announcements')" = 3 ] || fail "area 1 is not on row 3"
off_screen "[Unused]" || fail "unused areas are shown"
expect_row 25 " F1 keys  Tab cols  Space tag  Enter edit  f filter  w write  u undo  Esc quit"
row 2 | grep -q "Age  Read Write Sysop" || fail "the security columns are not shown: $(row 2)"
row 1 | grep -q "\[security 1/5\]" || fail "no column set named"

# Moving: the pane names the area under the bar.
keys Down Down
wait_for "Area 3 New User Questions: no pending change"
keys End
wait_for "Area 40 Last Area (Sysop Notes)"
keys Home
wait_for "Area 1 Sysop Announcements"
keys PageDown
wait_for "Area 21 Modems and Telecom"
keys PageUp
wait_for "Area 1 Sysop Announcements"
keys Tab
poll "Tab shows no kill columns" sh -c "$T capture-pane -p | sed -n 2p | grep -q 'Days Recv Limit'"
keys BTab
poll "Shift-Tab does not go back" sh -c "$T capture-pane -p | sed -n 2p | grep -q 'Age  Read'"
keys a
wait_for "40 of 40 areas shown"
on_screen "[Unused]" || fail "a does not show the unused areas"
keys a
wait_for "36 of 40 areas shown"
keys F1
wait_for "tag or untag the area under the bar"
keys x
wait_gone "tag or untag the area under the bar"

# Every column's editor: a bad value keeps it open with the reason, ESC
# closes it and adds nothing.
for set in 1 2 3 4 5; do
  for col in 1 2 3 4; do
    [ "$set" != 1 ] && [ "$col" = 4 ] && continue
    keys Enter
    wait_for " of area 1 ["
    type_text "#zz!"
    keys Enter
    poll "no reason for a bad value in set $set, column $col" sh -c \
      "$T capture-pane -p | sed -n 24p | grep -q 'SET: '"
    on_screen " of area 1 [" || fail "a bad value closed the editor (set $set, column $col)"
    keys Escape
    wait_gone " of area 1 ["
    keys Right
  done
  keys Tab
done
off_screen "edit pending" || fail "a refused or cancelled editor left an edit pending"
keys Home

# Left of the first column is the name; d discards after asking.
keys Tab BTab Left Enter
wait_for "name of area 1 [Sysop Announcements]:"
type_text "Fido Lounge"
keys Enter
wait_for "name Sysop Announcements -> Fido Lounge"
[ "$(row 3 | cut -c9-19)" = "Fido Lounge" ] || fail "the new name is not shown in place: $(row 3)"
keys d
wait_for "Discard 1 edit pending"
keys y
wait_for "the pending edits were discarded"
keys Right

# Finding and going to an area.
keys /
wait_for "Find name:"
type_text "pascal"
keys Enter
wait_for "Area 12 Pascal Programming"
keys /
type_text "programm"
keys Enter
wait_for "Area 10 Programmers Corner"
keys n
wait_for "Area 12 Pascal Programming"
keys g
type_text "5"
keys Enter
wait_for "Area 5 Netmail"

# A filter, a refused one (the prompt stays), and none again.
keys f
wait_for "Filter (selection flags, empty for none):"
type_text "--group 3"
keys Enter
wait_for "5 of 40 areas shown"
keys f
keys BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace
type_text "--where 'read_secruity<5'"
keys Enter
wait_for "did you mean read_security"
on_screen "Filter (selection flags" || fail "a refused filter closed the prompt"
keys Escape
wait_gone "Filter (selection flags"
on_screen "5 of 40 areas shown" || fail "ESC changed the filter"
keys f
keys BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace
keys Enter
wait_for "36 of 40 areas shown"

# Tags, then the editor of read_security over the two tagged areas.
keys Home Space Space
wait_for "36 of 40 areas shown, 2 tagged"
keys Home Tab BTab Right
keys Enter
wait_for "read_security of 2 areas [10 (2 areas)]:"
type_text "abc"
keys Enter
wait_for "read_security takes"
on_screen "read_security of 2 areas" || fail "a bad value closed the editor"
keys F1
wait_for "The same from the command line: karvelox SET read_security=20"
keys BSpace BSpace BSpace
type_text "20"
keys Enter
wait_for "1 edit pending: 2 areas would change, 0 already hold the values"
on_screen "Area 1 Sysop Announcements: read_security 10 -> 20" ||
  on_screen "read_security 10 -> 20" || fail "the pane shows no pending change"
[ "$(csv read_security 1)" = 10 ] || fail "an edit was written before w"
# ESC in the editor adds nothing.
keys Enter
wait_for "read_security of 2 areas [20 (2 areas)]:"
type_text "30"
keys Escape
wait_for "1 edit pending"
# Write, saying no first.
keys w
wait_for "Write 2 areas? Y/N"
keys n
wait_gone "Write 2 areas? Y/N"
keys w
wait_for "Write 2 areas? Y/N"
keys y
wait_for "2 areas changed, 0 already held the values"
[ "$(csv read_security 1)" = 20 ] || fail "area 1 not written"
[ "$(csv read_security 2)" = 20 ] || fail "area 2 not written"
off_screen "edit pending" || fail "edits still pending after the write"

# The same change through SET on the pristine copy: the same files.
(cd "$TMP" && RA=$TMP/pristine "$BIN" SET read_security=20 --areas 1-2 >/dev/null 2>&1)
expect_same "$TMP/pristine/MESSAGES.RA" "$BOARD/MESSAGES.RA" "BROWSE and SET wrote different boards"
expect_same "$TMP/pristine/messages.old" "$BOARD/messages.old" "BROWSE and SET kept different backups"
log_block "$TMP/pristine/karvelox.log" >"$TMP/set.log"
log_block "$BOARD/karvelox.log" >"$TMP/browse.log"
expect_same "$TMP/set.log" "$TMP/browse.log" "BROWSE and SET logged differently"

# UNDO takes the write back after saying what it takes back.
keys u
wait_for "Take back"
on_screen "SET --areas 1-2 read_security=20" || fail "UNDO does not name the change"
keys y
wait_for "taken back"
[ "$(csv read_security 1)" = 10 ] || fail "UNDO did not take the write back"

# Leaving with a pending edit asks; S stays, D discards and leaves.
keys Home Tab BTab Right Enter
wait_for "read_security of 2 areas"
type_text "+=5"
keys Enter
wait_for "1 edit pending: 2 areas would change"
keys Escape
wait_for "W write, D discard, S stay"
keys s
wait_gone "W write, D discard, S stay"
on_screen "1 edit pending" || fail "S lost the edit"
keys Escape
wait_for "W write, D discard, S stay"
keys d
expect_exit 0
[ "$(csv read_security 1)" = 10 ] || fail "a discarded edit was written"
expect_restored

# Another program edits the board while an edit waits: the write is
# refused, the board read again, the edit kept over the new values.
new_board "$SAMPLE"
start BROWSE
wait_for "36 of 40 areas shown"
keys Tab BTab Right Enter
wait_for "read_security of area 1"
type_text "+=1"
keys Enter
wait_for "1 edit pending"
RA=$BOARD "$BIN" SET read_security=50 --areas 1 >/dev/null 2>&1
keys w
wait_for "Write 1 area? Y/N"
keys y
wait_for "another program changed MESSAGES.RA"
on_screen "read_security 50 -> 51" || fail "the kept edit is not shown over the new value"
[ "$(csv read_security 1)" = 50 ] || fail "the refused write changed the board"
keys w
wait_for "Write 1 area? Y/N"
keys y
wait_for "1 area changed"
[ "$(csv read_security 1)" = 51 ] || fail "the second write did not land"
keys q
expect_exit 0

# The history: h lists the versions, Enter puts one back.
new_board "$SAMPLE"
PANE_ENV='KARVELOX_HISTORY=on'
RA=$BOARD KARVELOX_HISTORY=on "$BIN" AGE 1 2 0 18 >/dev/null 2>&1
start BROWSE
wait_for "36 of 40 areas shown"
keys h
wait_for "AGE 1 2 0 18"
keys Enter
wait_for "Put back version 1"
keys y
wait_for "version 1 put back"
[ "$(csv age 1)" = 0 ] || fail "the version was not put back"
keys q
expect_exit 0
PANE_ENV=''

# A board that cannot be written: browsing works, writing says why.
new_board "$SAMPLE"
chmod 0444 "$BOARD/MESSAGES.RA"
start BROWSE
wait_for "read only:"
keys Tab BTab Right Enter
type_text "20"
keys Enter
wait_for "1 edit pending"
keys w
wait_for "the board cannot be written"
keys Escape
wait_for "W write, D discard, S stay"
keys d
expect_exit 0
chmod 0644 "$BOARD/MESSAGES.RA"

# A folder that cannot be written, for a second user who may write the
# board itself: read only, with the folder's reason.
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null 2>&1; then
  chmod 0755 "$TMP"
  mkdir "$TMP/locked" && cp "$SAMPLE/MESSAGES.RA" "$TMP/locked/" && chmod 0666 "$TMP/locked/MESSAGES.RA"
  cp "$BIN" "$TMP/karvelox" && chmod 0755 "$TMP/karvelox"
  printf '#!/bin/sh\nexec setpriv --reuid=65534 --regid=65534 --clear-groups %s "$@"\n' \
    "$TMP/karvelox" >"$TMP/as-other" && chmod 0755 "$TMP/as-other"
  REAL_BIN=$BIN BIN=$TMP/as-other BOARD=$TMP/locked
  start BROWSE
  wait_for "read only:"
  keys w
  wait_for "no pending edit to write"
  keys q
  expect_exit 0
  BIN=$REAL_BIN
else
  skip "a folder that cannot be written needs root and setpriv"
fi

# A resize lays the screen out again; too small says so and waits.
new_board "$SAMPLE"
start BROWSE
wait_for "36 of 40 areas shown"
$T resize-window -x 132 -y 43
poll "no relayout at 132 x 43" sh -c "$T capture-pane -p | sed -n 43p | grep -q 'F1 keys'"
$T resize-window -x 70 -y 20
wait_for "KARVELOX needs a terminal of at least 80 x 24"
$T resize-window -x 80 -y 25
wait_for "36 of 40 areas shown"
expect_row 25 " F1 keys  Tab cols  Space tag  Enter edit  f filter  w write  u undo  Esc quit"
keys q
expect_exit 0

# The bar in colour, and in reverse video with NO_COLOR.
new_board "$SAMPLE"
start BROWSE
wait_for "36 of 40 areas shown"
colours | sed -n 3p | grep -q "$(printf '\033')\[41m" || fail "the bar is not on red: $(colours | sed -n 3p | cat -v)"
keys q
expect_exit 0
PANE_ENV='NO_COLOR=1'
start BROWSE
wait_for "36 of 40 areas shown"
colours | sed -n 3p | grep -q "$(printf '\033')\[7m" || fail "NO_COLOR: the bar is not in reverse video"
colours | grep -q "$(printf '\033')\[4[0-7]m" && fail "NO_COLOR: a colour was sent"
keys q
expect_exit 0
PANE_ENV=''

# 132 x 43 from the start: the flag sets side by side.
PANE_ROWS=43 PANE_COLS=132
new_board "$SAMPLE"
start BROWSE --group 3
wait_for "5 of 40 areas shown"
on_screen "filter: --group 3" || fail "the command line's selection is not the filter"
keys Tab Tab
poll "the flag sets do not stand side by side at 132 columns" \
  sh -c "$T capture-pane -p | sed -n 2p | grep -q 'Read flags.*Write flags.*Sysop flags'"
expect_row 43 " F1 keys  Tab cols  Space tag  Enter edit  f filter  w write  u undo  Esc quit"
keys q
expect_exit 0
finish
