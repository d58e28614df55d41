#!/bin/sh
# The real binary in plain mode on scratch boards: LIST and its CSV against
# the sample board, the dry run leaving the directory as it was, UNDO and
# its refusals, the audit log, and the alternate-group selection.
BIN=$1 BOARD=$2
HERE=$(cd "$(dirname "$0")" && pwd)
SAMPLE=$HERE/../../examples/sample-board.txt
# shellcheck source=tests/e2e/lib.sh
. "$HERE/lib.sh"
fresh() { copy_board "$BOARD/MESSAGES.RA" "$TMP/b"; }
run() { RA=$TMP/b "$BIN" "$@" </dev/null; }


# ---- LIST ------------------------------------------------------------------------

# The table of areas 5 to 10 of the sample board, exactly.
fresh
run LIST 5 10 0 >"$TMP/out"; rc=$?
check_rc $rc 0 "LIST 5 10 0"
{
  printf '%s\n' "$BANNER"
  cat <<'EOF'
Message Areas 5 through 10, all groups
Flags per bank A.B.C.D, flag 1 first: X on, O null, - off, ? both bits set
Toggles: E EchoInfo, C combined, F attaches, A aliases, H handles, D deletes

 Area Name                                     Type  Status   Group Age Toggle
   R read flags, banks A.B.C.D            W write flags, banks A.B.C.D
   S sysop flags, banks A.B.C.D          RdSec WrSec SySec Kill Rcvd Limit
-------------------------------------------------------------------------------
    5 Netmail                                  Net   Private      2   0 ECF
   R --X-----.--------.--------.--------  W --X-----.--------.--------.--------
   S X-------.--------.--------.--------    50    50   100   60   14  1000
    6 Trading Post                             Local Public       1  18 ECAD
   R --------.--------.--------.--------  W --------.--------.--------.--------
   S X-------.--------.--------.--------    20    20   100   14    7   200
    7 Adult Discussions                        Local Pvt/Pub      1  21 ECH
   R -----X--.--------.--------.--------  W -----X--.--------.--------.--------
   S X-------.--------.--------.--------    30    30   100   30    7   300
    8 [Unused]                                 Local Pvt/Pub      0   0 -
   R --------.--------.--------.--------  W --------.--------.--------.--------
   S --------.--------.--------.--------     0     0     0    0    0     0
    9 [Unused]                                 Local Pvt/Pub      0   0 -
   R --------.--------.--------.--------  W --------.--------.--------.--------
   S --------.--------.--------.--------     0     0     0    0    0     0
   10 Programmers Corner                       Local Pvt/Pub      3   0 ECFAD
   R --------.X-------.--------.--------  W --------.X-------.--------.--------
   S X-------.--------.--------.--------    10    10   100   45   14   400

6 Message Areas listed.




EOF
} >"$TMP/want"
expect_same "$TMP/want" "$TMP/out" "LIST 5 10 0 table"
awk 'length($0) > 79 { bad = 1 } END { exit bad }' "$TMP/out" || fail "a LIST line is wider than 79 columns"

# The CSV of the whole board against the board's own description.
awk -F'|' '
  function trim(s) { gsub(/^[ \t]+|[ \t]+$/, "", s); return s }
  function unused(n) { print n ",[Unused],Local,Pvt/Pub,0,0,0,0,0,0,0,0," e "," e "," e ",-,0 0 0,no" }
  # the alternate groups as three numbers joined by blanks, "*" as all_groups
  function alt(text,   i, k, m, w, g, all) {
    g[1] = g[2] = g[3] = 0; m = 0; all = "no"
    k = split(text, w, ",")
    for (i = 1; i <= k; i++) {
      w[i] = trim(w[i])
      if (w[i] == "*") all = "yes"; else if (w[i] != "" && m < 3) g[++m] = w[i] + 0
    }
    return g[1] " " g[2] " " g[3] "," all
  }
  BEGIN {
    e = "--------.--------.--------.--------"
    t["local"] = "Local"; t["netmail"] = "Net"; t["echomail"] = "Echo"
    s["pvt/pub"] = "Pvt/Pub"; s["private"] = "Private"; s["public"] = "Public"
    s["readonly"] = "ReadOnly"; s["noreply"] = "NoReply"
    print "area,name,type,status,group,age,read_security,write_security,sysop_security,days_kill,recv_kill,message_limit,read_flags,write_flags,sysop_flags,toggles,alt_groups,all_groups"
    next_area = 1
  }
  /^#/ || NF < 2 { next }
  {
    n = trim($1) + 0
    while (next_area < n) unused(next_area++)
    next_area = n + 1
    name = trim($2)
    if (name == "") { unused(n); next }
    if (index(name, ",") || index(name, "\"")) { gsub(/"/, "\"\"", name); name = "\"" name "\"" }
    line = n "," name "," t[trim($3)] "," s[trim($4)]
    for (i = 5; i <= 16; i++) line = line "," trim($i)
    print line "," alt($17)
  }' "$SAMPLE" >"$TMP/want"
run --csv LIST >"$TMP/out"; rc=$?
check_rc $rc 0 "--csv LIST"
expect_same "$TMP/want" "$TMP/out" "--csv LIST against the sample board text"
grep -q "$(printf '\r')" "$TMP/out" && fail "CSV has CR line ends"

# CSV quoting and UTF-8: area 1 renamed 'Cafe, "Bar"' with code page 437 e acute.
printf '\013Caf\202, "Bar"' | dd of="$TMP/b/MESSAGES.RA" bs=1 seek=4 conv=notrunc 2>/dev/null
run --csv LIST 1 1 >"$TMP/out"
case $(sed -n 2p "$TMP/out") in
  "$(printf '1,"Caf\303\251, ""Bar""",Local,')"*) ;;
  *) fail "CSV quoting or UTF-8: $(sed -n 2p "$TMP/out")" ;;
esac

# Missing or malformed numbers mean all areas and all groups, no prompt.
fresh
for args in "LIST" "LIST x y z" "LIST 0 0 -1" "LIST 1 99999"; do
  # shellcheck disable=SC2086
  run $args >"$TMP/out"; rc=$?
  check_rc $rc 0 "$args"
  grep -qxF '40 Message Areas listed.' "$TMP/out" || fail "$args: not every area listed"
done
run LIST x y z | grep -qxF 'Message Areas 1 through 32767, all groups' || fail "LIST heading for all areas"

# A missing board: the failure line, exit 1; with --csv too (and no banner).
RA=$TMP/nothing-here "$BIN" LIST </dev/null >"$TMP/out"; rc=$?
check_rc $rc 1 "LIST without a board"
printf '%s\n%s\n' "$BANNER" "$FAILURE" >"$TMP/want"
expect_same "$TMP/want" "$TMP/out" "LIST without a board"
RA=$TMP/nothing-here "$BIN" --csv LIST </dev/null >"$TMP/out"; rc=$?
check_rc $rc 1 "--csv LIST without a board"
printf '%s\n' "$FAILURE" >"$TMP/want"
expect_same "$TMP/want" "$TMP/out" "--csv LIST without a board"

# LIST takes no lock and writes nothing: it lists while another run holds
# the board, and leaves the directory as it was.
fresh
: >"$TMP/b/.karvelox.lock"  # the holder's lock file, there before and after
snapshot "$TMP/b" >"$TMP/before"
# shellcheck disable=SC2016
flock "$TMP/b/.karvelox.lock" sh -c 'RA=$1 KARVELOX_LOCK_WAIT=0 "$2" LIST </dev/null >"$3"' sh "$TMP/b" "$BIN" "$TMP/out"; rc=$?
check_rc $rc 0 "LIST while the board is locked"
grep -qxF '40 Message Areas listed.' "$TMP/out" || fail "LIST while locked"
snapshot "$TMP/b" >"$TMP/after"
expect_same "$TMP/before" "$TMP/after" "LIST changed the directory"
rm -f "$TMP/b/.karvelox.lock"
if command -v strace >/dev/null 2>&1; then
  RA=$TMP/b strace -f -qq -e trace=open,openat -o "$TMP/trace" "$BIN" LIST </dev/null >/dev/null
  grep 'MESSAGES.RA' "$TMP/trace" | grep -qE 'O_WRONLY|O_RDWR|O_CREAT' && fail "LIST opened MESSAGES.RA for writing"
else
  echo "  skip: no strace, LIST's opens not traced"
fi

# ---- the dry run -----------------------------------------------------------------

fresh
snapshot "$TMP/b" >"$TMP/before"
run -n READSEC 1 50 0 20 >"$TMP/out"; rc=$?
check_rc $rc 0 "-n READSEC"
snapshot "$TMP/b" >"$TMP/after"
expect_same "$TMP/before" "$TMP/after" "dry run changed the directory"
grep -qxF 'Changing Area # 1 : Sysop Announcements : 10 -> 20' "$TMP/out" || fail "dry run area line"
grep -qxF 'Changing Area # 6 : Trading Post : 20 -> 20' "$TMP/out" || fail "dry run line of an area that holds the value"
grep -qxF 'Changing Area # 8 : [Unused] : 0 -> 20' "$TMP/out" || fail "dry run line of an unused slot"
grep -qxF '37 areas would change, 3 already hold the value.' "$TMP/out" || fail "dry run summary"
grep -q 'Completed' "$TMP/out" && fail "dry run wrote the completion block"
for args in "--dry-run FILEATTACH 1 40 0 no" "-n ALLFLAGS 1 40 0 A1 NULL" "-n MESSAGETYPE 1 40 4 2"; do
  # shellcheck disable=SC2086
  run $args >"$TMP/out"; rc=$?
  check_rc $rc 0 "$args"
  snapshot "$TMP/b" >"$TMP/after"
  expect_same "$TMP/before" "$TMP/after" "$args changed the directory"
done
grep -qxF 'Changing Area # 14 : BBS Software Support : Echo Mail -> Net Mail' "$TMP/out" \
  || fail "dry run type names"
# Refused and locked: the refusal is the same as the real run's; no lock is taken.
run -n COUNTKILL 1 2 0 x >"$TMP/out"; rc=$?
check_rc $rc 1 "refused dry run"
[ "$(tail -n 1 "$TMP/out")" = "$FAILURE" ] || fail "refused dry run: failure line"
# shellcheck disable=SC2016
flock "$TMP/b/.karvelox.lock" sh -c 'RA=$1 KARVELOX_LOCK_WAIT=0 "$2" -n AGE 1 40 0 5 </dev/null >"$3"' sh "$TMP/b" "$BIN" "$TMP/out"; rc=$?
rm -f "$TMP/b/.karvelox.lock"
check_rc $rc 0 "dry run while the board is locked"
chmod 444 "$TMP/b/MESSAGES.RA"
snapshot "$TMP/b" >"$TMP/before"
run -n AGE 1 40 0 5 >"$TMP/out"; rc=$?
check_rc $rc 1 "dry run of a write-protected board"
[ "$(tail -n 1 "$TMP/out")" = "$FAILURE" ] || fail "dry run of a write-protected board: failure line"
snapshot "$TMP/b" >"$TMP/after"
expect_same "$TMP/before" "$TMP/after" "refused dry run changed the directory"

# ---- UNDO ---------------------------------------------------------------------------

fresh
cp "$TMP/b/MESSAGES.RA" "$TMP/original"
run READSEC 1 5 0 77 >/dev/null
cp "$TMP/b/MESSAGES.RA" "$TMP/changed"
inode() { stat -c %i "$1"; }
area_inode=$(inode "$TMP/b/MESSAGES.RA") backup_inode=$(inode "$TMP/b/messages.old")
run UNDO >"$TMP/out"; rc=$?
check_rc $rc 0 "UNDO"
printf '%s\n%s\n%s\n%s\n\n\n\n\n' "$BANNER" 'UNDO takes back TIME UTC READSEC 1 5 0 77 count=5' \
  '5 areas differ: 1 2 3 4 5' 'UNDO done.' >"$TMP/want"
sed 's/^\(UNDO takes back \)[0-9-]* [0-9:]* UTC/\1TIME UTC/' "$TMP/out" >"$TMP/out.timeless"
expect_same "$TMP/want" "$TMP/out.timeless" "UNDO transcript"
cmp -s "$TMP/b/MESSAGES.RA" "$TMP/original" || fail "UNDO did not put the old file back"
cmp -s "$TMP/b/messages.old" "$TMP/changed" || fail "UNDO did not keep the current file as messages.old"
if [ "$(inode "$TMP/b/MESSAGES.RA")" != "$backup_inode" ] || [ "$(inode "$TMP/b/messages.old")" != "$area_inode" ]; then
  fail "UNDO was not one exchange of the two names"
fi
[ -e "$TMP/b/messtemp.ra" ] && fail "UNDO left messtemp.ra"
run UNDO >/dev/null; rc=$?
check_rc $rc 0 "second UNDO"
cmp -s "$TMP/b/MESSAGES.RA" "$TMP/changed" || fail "second UNDO did not redo"
run UNDO >/dev/null
cmp -s "$TMP/b/MESSAGES.RA" "$TMP/original" || fail "third UNDO is not the file it started from"

# Refusals: exit 1, a clear line, nothing touched.
undo_refused() {  # expected line, what
  snapshot "$TMP/b" >"$TMP/before"
  RA=$TMP/b KARVELOX_LOCK_WAIT=0 "$BIN" UNDO </dev/null >"$TMP/out"; rc=$?
  check_rc $rc 1 "UNDO $2"
  [ "$(tail -n 1 "$TMP/out")" = "$1" ] || fail "UNDO $2: $(tail -n 1 "$TMP/out")"
  snapshot "$TMP/b" >"$TMP/after"
  expect_same "$TMP/before" "$TMP/after" "UNDO $2 changed the directory"
}
fresh
undo_refused 'No messages.old to undo with; nothing changed.' "without a backup"
head -c 300 "$BOARD/MESSAGES.RA" >"$TMP/b/messages.old"
undo_refused 'messages.old is not a whole number of records; nothing changed.' "with a torn backup"
cp "$BOARD/MESSAGES.RA" "$TMP/b/messages.old"
exec 9<>"$TMP/b/.karvelox.lock"
flock 9
undo_refused "$BUSY" "while the board is locked"
rm -f "$TMP/b/.karvelox.lock"
exec 9<&-
RA=$TMP/nothing-here "$BIN" UNDO </dev/null >"$TMP/out"; rc=$?
check_rc $rc 1 "UNDO without a board"
[ "$(tail -n 1 "$TMP/out")" = "$FAILURE" ] || fail "UNDO without a board: failure line"
# MESSAGES.RA missing: the backup is renamed back.
fresh
run AGE 1 1 0 3 >/dev/null
cp "$TMP/b/messages.old" "$TMP/want"
rm "$TMP/b/MESSAGES.RA"
run UNDO >"$TMP/out"; rc=$?
check_rc $rc 0 "UNDO without MESSAGES.RA"
grep -qxF 'MESSAGES.RA is missing; messages.old is put back as MESSAGES.RA.' "$TMP/out" || fail "UNDO missing-board line"
grep -qxF '40 areas differ: 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 32 33 34 35 36 37 38 39 40' "$TMP/out" \
  || fail "UNDO missing-board count"
cmp -s "$TMP/b/MESSAGES.RA" "$TMP/want" || fail "UNDO did not rename the backup back"
[ -e "$TMP/b/messages.old" ] && fail "UNDO left messages.old after renaming it back"

# ---- the audit log --------------------------------------------------------------------

STAMP='[0-9]\{4\}-[0-9]\{2\}-[0-9]\{2\} [0-9]\{2\}:[0-9]\{2\}:[0-9]\{2\} UTC user=[^ ][^ ]*'
fresh
run READSEC 1 3 0 20 >/dev/null
run WRITEFLAGS 20 23 0 a1 null >/dev/null
run UNDO >/dev/null
LOG=$TMP/b/karvelox.log
[ "$(wc -l <"$LOG")" -eq 13 ] || fail "log has $(wc -l <"$LOG") lines, expected 13"
sed -n 1p "$LOG" | grep -q "^$STAMP READSEC 1 3 0 20 count=3\$" || fail "log header: $(sed -n 1p "$LOG")"
sed -n 5p "$LOG" | grep -q "^$STAMP WRITEFLAGS 20 23 0 A1 NULL count=4\$" || fail "log header: $(sed -n 5p "$LOG")"
sed -n 10p "$LOG" | grep -q "^$STAMP UNDO count=3\$" || fail "log UNDO header: $(sed -n 10p "$LOG")"
# Area 22 held NULL already, so UNDO finds three areas that differ.
N='--------.--------.--------.--------' O='O-------.--------.--------.--------'
cat >"$TMP/want" <<EOF
  1 Sysop Announcements: 10 -> 20
  2 General Chatter: 10 -> 20
  3 New User Questions: 5 -> 20
  20 Hardware Help: OFF -> NULL
  21 Modems and Telecom: OFF -> NULL
  22 For Sale and Wanted: NULL -> NULL
  23 Local Politics: OFF -> NULL
  20 Hardware Help: write_flags $O -> $N
  21 Modems and Telecom: write_flags $O -> $N
  23 Local Politics: write_flags $O -> $N
EOF
grep '^  ' "$LOG" >"$TMP/out"
expect_same "$TMP/want" "$TMP/out" "log area lines"

# A refused run appends no block.
cp "$LOG" "$TMP/log"
run READSEC 1 3 0 x >/dev/null
run READFLAGS 1 3 0 Z9 ON >/dev/null
RA=$TMP/b KARVELOX_LOCK_WAIT=0 flock "$TMP/b/.karvelox.lock" "$BIN" AGE 1 2 0 5 </dev/null >/dev/null
rm -f "$TMP/b/.karvelox.lock"
expect_same "$TMP/log" "$LOG" "a refused run wrote to the log"

# KARVELOX_LOG=off writes none, a path writes there.
fresh
RA=$TMP/b KARVELOX_LOG=off "$BIN" AGE 1 2 0 5 </dev/null >"$TMP/quiet"
[ -e "$TMP/b/karvelox.log" ] && fail "KARVELOX_LOG=off wrote a log"
RA=$TMP/b KARVELOX_LOG=$TMP/elsewhere.log "$BIN" AGE 1 2 0 6 </dev/null >/dev/null
[ -e "$TMP/b/karvelox.log" ] && fail "KARVELOX_LOG=path wrote beside the board"
grep -q "^$STAMP AGE 1 2 0 6 count=2\$" "$TMP/elsewhere.log" || fail "KARVELOX_LOG=path: no block"

# An unwritable log: one warning on standard error; the edit and its report stand.
log_fails() {  # log path, what
  fresh
  RA=$TMP/b KARVELOX_LOG=$1 timeout 30 "$BIN" AGE 1 2 0 5 </dev/null >"$TMP/out" 2>"$TMP/err"; rc=$?
  check_rc $rc 0 "log $2"
  expect_same "$TMP/quiet" "$TMP/out" "log $2: standard output"
  if [ "$(wc -l <"$TMP/err")" -ne 1 ] || ! grep -q "^karvelox: warning: cannot write the audit log $1: " "$TMP/err"; then
    fail "log $2: warning $(cat "$TMP/err")"
  fi
  [ "$(field "$TMP/b/MESSAGES.RA" 1 144 1)" = 5 ] || fail "log $2: edit lost"
}
log_fails "$TMP/no/such/dir.log" "in a missing directory"
mkfifo "$TMP/fifo"
log_fails "$TMP/fifo" "that is a FIFO nobody reads"
[ -e /dev/full ] && log_fails /dev/full "on a full device"
# Past the file-size limit: no SIGXFSZ kill after the replacement.
fresh
head -c 65536 /dev/zero >"$TMP/big.log"
(ulimit -f 40; RA=$TMP/b KARVELOX_LOG=$TMP/big.log "$BIN" AGE 1 2 0 5 </dev/null >"$TMP/out" 2>"$TMP/err"); rc=$?
check_rc $rc 0 "log past the file-size limit"
expect_same "$TMP/quiet" "$TMP/out" "log past the file-size limit: standard output"
grep -q 'cannot write the audit log' "$TMP/err" || fail "log past the file-size limit: no warning"

# ---- --alt-groups -----------------------------------------------------------------------

csv_areas() { run "$@" | sed 1d | cut -d, -f1 | tr '\n' ' '; }
fresh
while read -r group plain alt; do
  [ "$(csv_areas --csv LIST 1 40 "$group")" = "$(echo "$plain" | tr , ' ') " ] \
    || fail "group $group without --alt-groups: $(csv_areas --csv LIST 1 40 "$group")"
  [ "$(csv_areas --alt-groups --csv LIST 1 40 "$group")" = "$(echo "$alt" | tr , ' ') " ] \
    || fail "group $group with --alt-groups: $(csv_areas --alt-groups --csv LIST 1 40 "$group")"
  run --alt-groups -n READSEC 1 40 "$group" 33 | sed -n 's/^Changing Area # \([0-9]*\) : .*/\1/p' | tr '\n' ' ' >"$TMP/out"
  [ "$(cat "$TMP/out")" = "$(echo "$alt" | tr , ' ') " ] || fail "group $group dry run with --alt-groups: $(cat "$TMP/out")"
done <<'EOF'
3 10,11,12,13,36 6,10,11,12,13,15,36
4 14,15,30,31 2,11,14,15,30,31
5 16,17,18 11,15,16,17,18
9 38,39,40 15,38,39,40
EOF
run --alt-groups LIST 1 40 5 | grep -qxF 'Message Areas 1 through 40 in Group # 5 (alternate groups too)' \
  || fail "LIST heading with --alt-groups"
# The change itself: only the selected areas get the value.
run --alt-groups READSEC 1 40 5 33 >/dev/null
changed=$(cmp -l "$BOARD/MESSAGES.RA" "$TMP/b/MESSAGES.RA" | awk '{ print int(($1 - 1) / 224) + 1 }' | sort -nu | tr '\n' ' ')
[ "$changed" = "11 15 16 17 18 " ] || fail "--alt-groups READSEC changed areas $changed"

finish
