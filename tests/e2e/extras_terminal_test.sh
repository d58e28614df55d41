#!/bin/sh
# shellcheck disable=SC2317  # the predicates that poll runs
# LIST and the dry run in a real terminal (tmux): LIST pages the work window
# one screen at a time (any key for more, ESC stops); a dry run lists old
# and new values and leaves the board as it was.
BIN=$1
SAMPLE=$2
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "$0")/lib.sh"
# shellcheck source=tests/e2e/termlib.sh
. "$(dirname "$0")/termlib.sh"

PROMPT="-- More: any key, ESC stops --"
HEADER=" Area Name                                     Type  Status   Group Age Toggle"

# Page 1: heading, legend and column heads, areas 1 to 4, the prompt on the
# last row. An arrow key (an extended key) is one key: page 2 has the heads
# again and areas 5 to 9. Any further key pages on to the end.
new_board "$SAMPLE"
start LIST
wait_for "$PROMPT"
expect_row 5 "Message Areas 1 through 32767, all groups"
expect_row 9 "$HEADER"
expect_row 13 "    1 Sysop Announcements                      Local Public       1   0 ECD"
expect_row 24 "   S X-------.--------.--------.--------    10    10   100   90   30   100"
expect_row 25 "$PROMPT"
$T send-keys Down
wait_for "    5 Netmail"
expect_row 5 "$HEADER"
expect_row 9 "    5 Netmail                                  Net   Private      2   0 ECF"
expect_row 21 "    9 [Unused]                                 Local Pvt/Pub      0   0 -"
expect_row 25 "$PROMPT"
screen_changed() { ! screen | cmp -s - "$TMP/page"; }
pages=0
until on_screen "40 Message Areas listed."; do
  pages=$((pages + 1))
  [ $pages -le 20 ] || fail "LIST never reached its end"
  screen >"$TMP/page"
  keys Space
  poll "the page stays after a key" screen_changed
done
expect_exit 0
screen | grep -qF -- "$PROMPT" && fail "a prompt stands after the last page"
screen | grep -qF "   40 Last Area (Sysop Notes)" || fail "area 40 not on the last page"
expect_restored

# ESC at the prompt stops the table: the page stays, the prompt goes, and
# the shell's prompt takes the free last row.
start LIST
wait_for "$PROMPT"
$T send-keys Escape
expect_exit 0
wait_for "[prompt]"
expect_row 24 "   S X-------.--------.--------.--------    10    10   100   90   30   100"
expect_row 25 "[prompt]"
screen | grep -qF "Message Areas listed." && fail "the count after ESC"
expect_restored

# --csv LIST on a terminal is plain output: no banner, no screen drawn.
start --csv LIST 1 2
expect_exit 0
wait_for "[prompt]"
# (the terminal wraps the long rows; -J joins them again)
$T capture-pane -p -J | sed -n 1p | grep -qx "area,name,type,status,group,age,read_security,write_security,sysop_security,days_kill,recv_kill,message_limit,read_flags,write_flags,sysop_flags,toggles,alt_groups,all_groups" \
  || fail "CSV header row"
$T capture-pane -p -J | grep -q "^2,General Chatter,Local,Pvt/Pub,1,0,10,10,100,30,7,500," || fail "CSV row of area 2"
screen | grep -qF "KARVELOX;" && fail "a banner before the CSV"
expect_restored

# A dry run: the per-area lines with old and new value, the count instead
# of the completion block, nothing written beside the board.
cp "$BOARD/MESSAGES.RA" "$TMP/before"
start -n READSEC 1 5 0 20
expect_exit 0
wait_for "[prompt]"
for text in "Changing Area # 1 : Sysop Announcements : 10 -> 20" \
  "Changing Area # 5 : Netmail : 50 -> 20" "5 areas would change, 0 already hold the value."; do
  screen | grep -qxF -- "$text" || fail "missing: $text"
done
screen | grep -qF "Completed" && fail "a dry run showed the completion block"
cmp -s "$BOARD/MESSAGES.RA" "$TMP/before" || fail "the dry run changed MESSAGES.RA"
for name in messages.old messtemp.ra karvelox.log; do
  [ -e "$BOARD/$name" ] && fail "the dry run wrote $name"
done
expect_restored
finish
