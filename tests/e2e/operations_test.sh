#!/bin/sh
# The access-flag, type/status and toggle options through the real binary in
# plain mode: whole transcripts, exit codes, and the board files byte for
# byte (changed bytes only where the option writes, backups, refusals).
# operations_terminal_test.sh runs one of each family in a terminal.
# Arguments: $1 the binary, $2 the sample-board directory.
BIN=$1 SAMPLE=$2
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "$0")/lib.sh"
BOARD="$TMP/board"

# fresh FILL: a board of three areas (groups 1, 2, 1) whose other bytes are
# all FILL (octal).
fresh() {
  rm -rf "$BOARD" && mkdir -p "$BOARD"
  { record "Local Chat" 1 "$1"; record "Fido Net" 2 "$1"; record "" 1 "$1"; } \
    >"$BOARD/MESSAGES.RA"
  cp "$BOARD/MESSAGES.RA" "$TMP/before"
  cp "$BOARD/MESSAGES.RA" "$TMP/expected"
}
# Sets byte Offset of area N (1-based) in the expected file to octal Value.
# shellcheck disable=SC2059
expect_byte() {
  printf "\\$3" | dd of="$TMP/expected" bs=1 seek=$((($1 - 1) * 224 + $2)) conv=notrunc \
    2>/dev/null
}
# Runs the binary on the board with the given standard input.
run() {
  input=$1; shift
  printf '%b' "$input" | RA="$BOARD" "$BIN" "$@" >"$TMP/out" 2>"$TMP/err"
  echo $? >"$TMP/rc"
}
# The transcript (banner first) and exit code 0, the new file, the backup.
check_done() {
  name=$1
  { printf '%s\n' "$BANNER"; cat; } >"$TMP/want"
  diff -u "$TMP/want" "$TMP/out" >"$TMP/diff" || { fail "$name: transcript"; cat "$TMP/diff"; }
  [ "$(cat "$TMP/rc")" = 0 ] || fail "$name: exit code $(cat "$TMP/rc")"
  cmp "$TMP/expected" "$BOARD/MESSAGES.RA" || {
    fail "$name: MESSAGES.RA"; cmp -l "$TMP/expected" "$BOARD/MESSAGES.RA" | head; }
  if cmp -s "$TMP/before" "$BOARD/MESSAGES.RA"; then
    [ ! -e "$BOARD/messages.old" ] || fail "$name: no byte changed, yet messages.old made"
  else
    cmp -s "$TMP/before" "$BOARD/messages.old" || fail "$name: messages.old"
  fi
  [ ! -e "$BOARD/messtemp.ra" ] || fail "$name: messtemp.ra left"
}
# The failure line last, exit code 1, no file touched or created.
check_refused() {
  name=$1
  tail -n 1 "$TMP/out" >"$TMP/last"
  echo "$FAILURE" | cmp -s - "$TMP/last" || { fail "$name: no failure line"; cat "$TMP/out"; }
  [ "$(cat "$TMP/rc")" = 1 ] || fail "$name: exit code $(cat "$TMP/rc")"
  cmp -s "$TMP/before" "$BOARD/MESSAGES.RA" || fail "$name: MESSAGES.RA changed"
  [ ! -e "$BOARD/messages.old" ] || fail "$name: messages.old made"
  [ ! -e "$BOARD/messtemp.ra" ] || fail "$name: messtemp.ra made"
}

# ---- access flags -------------------------------------------------------------

fresh 000
expect_byte 1 54 100; expect_byte 2 54 100   # ReadFlags bank A, flag 7
run '' READFLAGS 1 2 0 a7 on
check_done "READFLAGS a7 on" <<'EOF'
Changing READ Flag Settings

First Message Base  : 1
Last Message Base   : 2
Group Number        : ALL GROUPS
Flag to be changed  : a7
Flag a7 will be set : on

Changing Area # 1 : Local Chat
Changing Area # 2 : Fido Net

*****  Completed  ***** 
2 Message Areas Changed!

Message Areas 1 through 2 has Read Flag A7 changed to ON



EOF

# B3 NULL in all three sets of the group-1 areas, on a board with every bit set
fresh 377
for n in 1 3; do for off in 55 65 75; do expect_byte $n $off 373; done; done
run '' allflags 1 3 1 B3 null\\
check_done "ALLFLAGS B3 null" <<'EOF'
Changing READ/WRITE/SYSOP Flag Settings

First Message Base  : 1
Last Message Base   : 3
Group Number        : 1
Flag to be changed  : B3
Flag B3 will be set : null\

Changing Area # 1 : Local Chat
Changing Area # 3 : [Unused]

*****  Completed  ***** 
2 Message Areas Changed!

Message Areas 1 through 3 in Group # 1,  has Read, Write, and Sysop Flag B3 changed to NULL



EOF

# everything asked for: range, group, flag and setting
fresh 377
expect_byte 2 76 375; expect_byte 2 80 375   # SysopFlags/NotFlags bank C, flag 2: OFF
run '2\n2\n0\nc2\nOFF\n' SYSOPFLAGS
check_done "SYSOPFLAGS prompts" <<'EOF'
Changing SYSOP Flag Settings

Enter first message base to modify : 2
Enter last message base to modify  : 2
Enter Group Number you would like modify (0 for all) : 0
What Flag Setting do you wish to change (e.g. A7): c2
Set Flag c2 ON/OFF/NULL ? : OFF

Changing Area # 2 : Fido Net

*****  Completed  ***** 
1 Message Areas Changed!

Message Areas 2 through 2 has Sysop Flag C2 changed to OFF



EOF

for args in "A9 ON" "A0 ON" "A10 ON" "A7X ON" "E1 ON" "AX ON" "A7 ONN" "A7 YES"; do
  fresh 125
  # shellcheck disable=SC2086
  run '' WRITEFLAGS 1 3 0 $args
  check_refused "WRITEFLAGS $args"
done

# ---- area type and status -------------------------------------------------------

fresh 000
for n in 1 2 3; do expect_byte $n 45 001; done
run '' MESSAGETYPE 1 3 0 2
check_done "MESSAGETYPE 2" <<'EOF'
Changing the Type of Message Areas

First Message Base  : 1
Last Message Base   : 3
Group Number        : ALL GROUPS
Message Areas Type : Net Mail

Changing Area # 1 : Local Chat
Changing Area # 2 : Fido Net
Changing Area # 3 : [Unused]

*****  Completed  ***** 
3 Message Areas Changed!

Message Areas 1 through 3 is set to Net Mail




EOF

fresh 377
run '5\n4\n' MESSAGESTAT 0 3 2
# the range 5 to 3 selects nothing: no byte changes, nothing is written
check_done "MESSAGESTAT prompts" <<'EOF'
Changing the STATUS of Message Areas

Enter first message base to modify : 5
Last Message Base   : 3
Group Number        : 2

Change message areas 5 through 3 to what type?
  <1=Pvt/Pub, 2=Private, 3=Public, 4=Read Only, 5=No Replies> Select : 4


*****  Completed  ***** 
0 Message Areas Changed!

Message Areas 5 through 3 in Group # 2 is set to Read Only Status!




EOF
fresh 377
expect_byte 2 46 003
run '' MESSAGESTAT 1 3 2 4
if [ "$(cat "$TMP/rc")" != 0 ] || ! cmp -s "$TMP/expected" "$BOARD/MESSAGES.RA"; then
  fail "MESSAGESTAT 4 in group 2"
fi

for choice in 0 4 6 65537 x; do
  fresh 000
  run '' MESSAGETYPE 1 3 0 "$choice"
  check_refused "MESSAGETYPE $choice"
  tail -n 2 "$TMP/out" | head -n 1 | grep -qx 'Message Areas Type : ' ||
    fail "MESSAGETYPE $choice: echo line"
done
for choice in 0 6; do
  fresh 000
  run '' MESSAGESTAT 1 3 0 "$choice"
  check_refused "MESSAGESTAT $choice"
done
fresh 000
run '\n' MESSAGETYPE 1 3 0
check_refused "MESSAGETYPE empty answer"

# ---- attribute toggles -----------------------------------------------------------

fresh 000
for n in 1 2 3; do expect_byte $n 47 001; done
run '' ECHOINFO 1 3 0 yes
check_done "ECHOINFO yes" <<'EOF'
Setting the Echoinfo option

First Message Base  : 1
Last Message Base   : 3
Group Number        : ALL GROUPS

Changing Area # 1 : Local Chat
Changing Area # 2 : Fido Net
Changing Area # 3 : [Unused]

*****  Completed  ***** 
3 Message Areas Changed!

Message Areas 1 through 3 EchoInfo set to YES



EOF

fresh 377
expect_byte 1 47 373; expect_byte 3 47 373   # bit 2 cleared
run 'No\\\n' FILEATTACH 1 3 1
check_done "FILEATTACH prompt" <<'EOF'
Setting the File Attatch option

First Message Base  : 1
Last Message Base   : 3
Group Number        : 1

Allow File Attatches for areas 1 through 3? YES/NO: No\

Changing Area # 1 : Local Chat
Changing Area # 3 : [Unused]

*****  Completed  ***** 
2 Message Areas Changed!

Message Areas 1 through 3 in Group # 1 has  Allow File Attatches set to NO



EOF

# both naming bits set before: exactly the pair of the mode after
fresh 377
for n in 1 2 3; do expect_byte $n 47 367; done   # bit 3 clear, bit 5 set
run '' HANDLES 1 3 0 NO
check_done "HANDLES" <<'EOF'
Setting the Handles Only Option

First Message Base  : 1
Last Message Base   : 3
Group Number        : ALL GROUPS

Changing Area # 1 : Local Chat
Changing Area # 2 : Fido Net
Changing Area # 3 : [Unused]

*****  Completed  ***** 
3 Message Areas Changed!

Message Areas 1 through 3 are set to Handles Only!



EOF

for value in Y N 1 0 ON; do
  fresh 000
  run '' COMBINED 1 3 0 "$value"
  check_refused "COMBINED $value"
done

# ---- the sample board: only the byte of the option changes ------------------------

if [ -s "$SAMPLE/MESSAGES.RA" ]; then
  # option, parameters, offset of the one byte (in each record) it may change
  for run in "ALLOWDELS 1 32767 0 no:47" "PICKALIAS 1 32767 0:47" \
              "MESSAGESTAT 1 32767 0 3:46" "MESSAGETYPE 1 32767 3 1:45"; do
    args=${run%:*} off=${run##*:}
    copy_board "$SAMPLE/MESSAGES.RA" "$BOARD"
    # shellcheck disable=SC2086
    RA="$BOARD" "$BIN" $args </dev/null >"$TMP/out" 2>&1 || fail "sample $args: exit code"
    cmp -s "$SAMPLE/MESSAGES.RA" "$BOARD/messages.old" || fail "sample $args: messages.old"
    cmp -l "$SAMPLE/MESSAGES.RA" "$BOARD/MESSAGES.RA" |
      awk -v off="$off" '($1 - 1) % 224 != off { bad = 1 } END { exit bad }' ||
      fail "sample $args: a byte outside offset $off changed"
  done
  copy_board "$SAMPLE/MESSAGES.RA" "$BOARD"
  RA="$BOARD" "$BIN" ALLFLAGS 1 32767 0 D8 ON </dev/null >"$TMP/out" 2>&1 ||
    fail "sample ALLFLAGS: exit code"
  cmp -l "$SAMPLE/MESSAGES.RA" "$BOARD/MESSAGES.RA" |
    awk '{ o = ($1 - 1) % 224 } o != 57 && o != 61 && o != 67 && o != 71 && o != 77 &&
         o != 81 { bad = 1 } END { exit bad }' ||
    fail "sample ALLFLAGS: a byte outside bank D changed"
else
  skip "no sample board at $SAMPLE"
fi

finish
