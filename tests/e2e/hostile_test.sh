#!/bin/sh
# shellcheck disable=SC2317  # the predicates that poll runs
# A second user's regular files and another program's edits against a run
# of root's, through the real binary:
# - another user's messages.old is never put live by UNDO, nor another
#   user's versions counted or restored, nor a planted karvelox.log
#   written or read by HISTORY; a second name of MESSAGES.RA or
#   messages.old in another case refuses the run, naming both and owners;
# - names that user re-creates in a loop at the old fixed temporary names
#   or at messtemp.ra stop no run, and a folder at messtemp.ra is refused
#   with its name;
# - a link in a shared folder on RA's own path is not followed; a
#   KARVELOX_LOG planted there is not written;
# - a same-size edit that keeps MESSAGES.RA's time (a coarse or lazy file
#   system) while a run waits is kept: before the check it refuses the run,
#   between the check and the rename it is found in messages.old and said;
#   on a loop-mounted ext4 with one-second times too; and a program that
#   edits in place every 30 ms while runs follow one another loses no edit
#   unsaid;
# - a messages.old above 64 MiB is refused by UNDO.
# Arguments: $1 the binary, $2 the sample board.
BIN=$1 BOARD=$2
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "$0")/lib.sh"
chmod 0755 "$TMP"  # uid 65534 must reach the boards below
# The other users read the sample board and run the program from here: the
# build may stand in a folder only its owner can enter.
mkdir "$TMP/sample" && cp "$BOARD/MESSAGES.RA" "$TMP/sample/" && chmod 0644 "$TMP/sample/MESSAGES.RA" &&
  cp "$BIN" "$TMP/karvelox" && chmod 0755 "$TMP/karvelox" || skip_all "cannot copy the board and the program"
BOARD=$TMP/sample BIN=$TMP/karvelox
unset RA KARVELOX_LOCK_WAIT KARVELOX_HISTORY KARVELOX_HISTORY_MAX_BYTES
SHARED="1777:0 0777:0 0775:65534"
OTHER_WORDS="setpriv --reuid=65534 --regid=65534 --clear-groups"
# shellcheck disable=SC2086  # the words of a command
other() { $OTHER_WORDS "$@" </dev/null; }
[ "$(id -u)" = 0 ] || skip_all "not root: no cases with a second user"
command -v setpriv >/dev/null 2>&1 && other true 2>/dev/null ||
  skip_all "setpriv cannot switch to uid 65534 here"

newdir() {  # DIR MODE GROUP
  rm -rf "$1" && mkdir "$1" && chown "0:$3" "$1" && chmod "$2" "$1"
}
board() { cp "$BOARD/MESSAGES.RA" "$1/${2:-MESSAGES.RA}" && chmod 0644 "$1/${2:-MESSAGES.RA}"; }
# kx DIR WORDS...: one run of root's, output in out and err, exit code in rc.
kx() {
  kx_dir=$1
  shift
  RA=$kx_dir timeout 30 "$BIN" "$@" </dev/null >"$TMP/out" 2>"$TMP/err"
  rc=$?
}
said() {  # WHAT TEXT: standard error holds TEXT
  grep -qF -- "$2" "$TMP/err" || fail "$1: standard error lacks \"$2\": $(cat "$TMP/err")"
}
refused() {  # WHAT: the failure line, exit 1
  check_rc "$rc" 1 "$1"
  grep -qxF "$FAILURE" "$TMP/out" || fail "$1: no failure line: $(tail -2 "$TMP/out")"
}
D=$TMP/shared

for kind in $SHARED; do
  mode=${kind%:*} group=${kind#*:}
  in="in a $mode folder"

  # another user's messages.old, where the board has none: never put live
  newdir "$D" "$mode" "$group"
  board "$D"
  cp "$D/MESSAGES.RA" "$TMP/before"
  other sh -c "head -c 448 /dev/zero >'$D/messages.old' && chmod 0666 '$D/messages.old'"
  kx "$D" UNDO
  refused "another user's messages.old $in"
  said "another user's messages.old $in" "messages.old belongs to user 65534"
  same "$D/MESSAGES.RA" "$TMP/before" || fail "another user's messages.old $in: put live"
  [ "$(find "$D" -user 65534 | wc -l)" = 1 ] || fail "$in: files of uid 65534 made: $(find "$D" -user 65534)"

  # a second MESSAGES.RA in the exact case beside the real messages.ra
  newdir "$D" "$mode" "$group"
  board "$D" messages.ra
  other cp "$BOARD/MESSAGES.RA" "$D/MESSAGES.RA"
  cp "$D/messages.ra" "$TMP/before"
  kx "$D" READSEC 1 3 0 20
  refused "MESSAGES.RA beside messages.ra $in"
  said "MESSAGES.RA beside messages.ra $in" "$D/MESSAGES.RA (user 65534)"
  said "MESSAGES.RA beside messages.ra $in" "$D/messages.ra (user 0)"
  same "$D/messages.ra" "$TMP/before" && same "$D/MESSAGES.RA" "$TMP/before" ||
    fail "MESSAGES.RA beside messages.ra $in: a board changed"

  # MESSAGES.OLD planted beside root's messages.old: UNDO picks neither
  newdir "$D" "$mode" "$group"
  board "$D"
  kx "$D" READSEC 1 3 0 20
  cp "$D/MESSAGES.RA" "$TMP/before"
  other cp "$BOARD/MESSAGES.RA" "$D/MESSAGES.OLD"
  kx "$D" UNDO
  refused "MESSAGES.OLD beside messages.old $in"
  said "MESSAGES.OLD beside messages.old $in" "$D/MESSAGES.OLD (user 65534)"
  same "$D/MESSAGES.RA" "$TMP/before" || fail "MESSAGES.OLD beside messages.old $in: undone"

  # an empty karvelox.log of that user's: not written; its lines not shown
  newdir "$D" "$mode" "$group"
  board "$D"
  other sh -c ": >'$D/karvelox.log' && chmod 0666 '$D/karvelox.log'"
  kx "$D" READSEC 1 3 0 20
  check_rc "$rc" 0 "a planted karvelox.log $in"
  said "a planted karvelox.log $in" "karvelox: warning: cannot write the audit log"
  [ -s "$D/karvelox.log" ] && fail "a planted karvelox.log $in: written"
  other sh -c "printf '2026-01-01 00:00:00 UTC user=root FORGED 1 3 0 9 count=3\n' >>'$D/karvelox.log'"
  kx "$D" HISTORY
  grep -q FORGED "$TMP/out" && fail "a planted karvelox.log $in: HISTORY shows its lines"
done

# A version planted in the history (the folder takes the 0666 board's
# classes, so others may write it): neither listed, counted nor restored.
newdir "$D" 0755 0
board "$D"
chmod 0666 "$D/MESSAGES.RA"
kx "$D" READSEC 1 3 0 21
other cp "$BOARD/MESSAGES.RA" "$D/karvelox.history/999999999-20260101T000000Z.ra"
for v in 22 23 24; do kx "$D" READSEC 1 3 0 $v; done
kx "$D" HISTORY
[ "$(grep -c ' UTC ' "$TMP/out")" = 4 ] || fail "a planted version: HISTORY lists $(cat "$TMP/out")"
# shellcheck disable=SC2012  # the names here are plain
[ "$(ls "$D/karvelox.history" | grep -c '^00000[1-4]-')" = 4 ] ||
  fail "a planted version: the next versions are numbered after it: $(ls "$D/karvelox.history")"
kx "$D" UNDO 5
check_rc "$rc" 1 "UNDO of a planted version"

# Names re-created in a loop by the other user: none stops a run.
newdir "$D" 1777 0
board "$D"
other sh -c "while :; do for n in .karvelox-backup.tmp messtemp.ra .karvelox-version.tmp .karvelox-draft.tmp; do
  : 2>/dev/null >'$D/'\$n; done; done" 2>/dev/null &
loop=$!
failed=0
i=0
while [ $i -lt 100 ]; do
  i=$((i + 1))
  RA=$D KARVELOX_LOG=off KARVELOX_HISTORY=off "$BIN" READSEC 1 3 0 $((i % 50 + 1)) </dev/null >"$TMP/out" 2>"$TMP/err" ||
    { failed=$((failed + 1)); tail -1 "$TMP/out" >"$TMP/last-failure"; }
done
kill $loop 2>/dev/null
wait $loop 2>/dev/null
[ $failed = 0 ] || fail "names planted in a loop: $failed of 100 runs failed: $(cat "$TMP/last-failure")"
[ "$(field "$D/MESSAGES.RA" 3 52 2)" = 1 ] || fail "names planted in a loop: the last change is not in the board"

# A folder at messtemp.ra: refused, naming it.
newdir "$D" 1777 0
board "$D"
other mkdir "$D/messtemp.ra"
kx "$D" READSEC 1 3 0 20
check_rc "$rc" 5 "a folder at messtemp.ra"
said "a folder at messtemp.ra" "$D/messtemp.ra is a directory"

# In a sticky folder a runner who is not root cannot remove the other
# user's files: a planted messtemp.ra is refused naming it and its owner,
# and so is a planted lock file, each before anything is replaced.
RUNNER="setpriv --reuid=65533 --regid=65533 --clear-groups"
for planted in messtemp.ra .karvelox.lock; do
  newdir "$D" 1777 0
  board "$D"
  chown 65533:65533 "$D/MESSAGES.RA"
  cp "$D/MESSAGES.RA" "$TMP/before"
  other sh -c ": >'$D/$planted' && chmod 0666 '$D/$planted'"
  # shellcheck disable=SC2086  # the words of a command
  RA=$D KARVELOX_LOG=off KARVELOX_HISTORY=off $RUNNER "$BIN" READSEC 1 3 0 20 </dev/null >"$TMP/out" 2>"$TMP/err"
  rc=$?
  [ $rc = 0 ] && fail "another user's $planted in a sticky folder: the run went on"
  said "another user's $planted in a sticky folder" "$D/$planted"
  said "another user's $planted in a sticky folder" "user 65534"
  same "$D/MESSAGES.RA" "$TMP/before" || fail "another user's $planted in a sticky folder: the board changed"
done

# A link planted on RA's path, in a shared folder: not followed.
newdir "$D" 1777 0
newdir "$TMP/real" 0755 0
board "$TMP/real"
other ln -s "$TMP/real" "$D/bbs"
kx "$D/bbs" READSEC 1 3 0 20
refused "a link on RA's path"
said "a link on RA's path" "not following the link $D/bbs"
same "$TMP/real/MESSAGES.RA" "$BOARD/MESSAGES.RA" || fail "a link on RA's path: followed"
ln -s "$TMP/real" "$TMP/mine"  # root's own link in root's folder is followed
kx "$TMP/mine" READSEC 1 3 0 20
check_rc "$rc" 0 "root's own link on RA's path"

# KARVELOX_LOG in a shared folder: another user's link or file is not written.
newdir "$D" 1777 0
newdir "$TMP/b" 0755 0
board "$TMP/b"
printf 'root secret\n' >"$TMP/secret"
other ln -s "$TMP/secret" "$D/link.log"
other sh -c ": >'$D/file.log' && chmod 0666 '$D/file.log'"
for log in link.log file.log; do
  KARVELOX_LOG=$D/$log kx "$TMP/b" READSEC 1 3 0 20
  check_rc "$rc" 0 "KARVELOX_LOG=$log planted in a shared folder"
  said "KARVELOX_LOG=$log planted in a shared folder" "karvelox: warning: cannot write the audit log"
done
[ "$(cat "$TMP/secret")" = "root secret" ] || fail "a planted log link: its target written"
[ -s "$D/file.log" ] && fail "a planted log file: written"
KARVELOX_LOG=$TMP/b/karvelox.history/x.log kx "$TMP/b" READSEC 1 3 0 21
said "KARVELOX_LOG inside the history" "karvelox: warning: cannot write the audit log"
KARVELOX_LOG=$TMP/b/.karvelox-x.tmp kx "$TMP/b" READSEC 1 3 0 22
said "KARVELOX_LOG at a temporary name" "karvelox: warning: cannot write the audit log"
[ -e "$TMP/b/.karvelox-x.tmp" ] && fail "KARVELOX_LOG at a temporary name: made"

# UNDO and a messages.old above 64 MiB.
newdir "$D" 0755 0
board "$D"
truncate -s $((299594 * 224)) "$D/messages.old"  # one record past 64 MiB
kx "$D" UNDO
check_rc "$rc" 1 "a messages.old above 64 MiB"
said "a messages.old above 64 MiB" "more than the 64 MiB any board needs"
same "$D/MESSAGES.RA" "$BOARD/MESSAGES.RA" || fail "a messages.old above 64 MiB: put live"

# ---- another program's same-size edit that keeps the file's time -----------
# edit FILE: area 5's age set to 99 in place, the time put back (as a file
# system with coarse or lazy times shows it).
edit() {
  touch -r "$1" "$TMP/stamp"
  printf '\143' | dd of="$1" bs=1 seek=$((4 * 224 + 144)) conv=notrunc 2>/dev/null
  touch -r "$TMP/stamp" "$1"
}
# during DIR CALL N: a change of area 1 that waits at the N-th CALL while
# the edit is made; the log on.
during() {
  rm -f "$TMP/run.err"
  RA=$1 strace -f -qq -o /dev/null -e trace="$2" -e inject="$2:delay_enter=600000:when=$3" \
    "$BIN" READSEC 1 1 0 77 </dev/null >"$TMP/out" 2>"$TMP/err" &
  pid=$!
  sleep 0.3
  edit "$1/MESSAGES.RA"
  wait $pid
  rc=$?
}
if have_strace; then
  newdir "$D" 0755 0
  board "$D"
  # at the flush of messtemp.ra, before the last check: refused, the edit kept
  during "$D" fsync 1
  refused "an edit before the check"
  said "an edit before the check" "MESSAGES.RA was changed by another program during this run"
  [ "$(field "$D/MESSAGES.RA" 5 144 1)" = 99 ] || fail "an edit before the check: lost"
  [ -e "$D/messtemp.ra" ] && fail "an edit before the check: messtemp.ra left"
  # at the rename onto MESSAGES.RA (the second: the first names messtemp.ra):
  # the edit is in messages.old, said, exit 1, and the log says it too
  board "$D"
  during "$D" rename,renameat,renameat2 2
  check_rc "$rc" 1 "an edit during the replacement"
  said "an edit during the replacement" "another program changed MESSAGES.RA during the replacement; its change is in messages.old"
  [ "$(field "$D/messages.old" 5 144 1)" = 99 ] || fail "an edit during the replacement: not in messages.old"
  [ "$(field "$D/MESSAGES.RA" 1 52 2)" = 77 ] || fail "an edit during the replacement: the change is not in place"
  grep -q "^  another program changed MESSAGES.RA during the replacement" "$D/karvelox.log" ||
    fail "an edit during the replacement: the log does not say it"
else
  skip "strace missing or not allowed to trace here: no edits while a run waits"
fi

# Another program that edits area 1 in place every 30 ms (open, pwrite,
# close, as a BBS does) while runs change area 2 one after another: after
# a run that reports success the board it replaced never holds a newer
# edit than the board it put in place (that edit would be lost unsaid).
if command -v python3 >/dev/null 2>&1; then
  newdir "$D" 0755 0
  repeat_board "$BOARD/MESSAGES.RA" 2000 "$D/MESSAGES.RA"
  python3 - "$D/MESSAGES.RA" "$TMP/editor-stop" <<'EOF_EDITOR' &
import os, struct, sys, time
board, stop = sys.argv[1], sys.argv[2]
n = 2000  # above any value of the board's own
while not os.path.exists(stop):
    n += 1
    fd = os.open(board, os.O_RDWR)
    os.pwrite(fd, struct.pack("<H", n), 52)
    os.close(fd)
    time.sleep(0.03)
EOF_EDITOR
  editor=$!
  unsaid=0 i=0
  while [ $i -lt 150 ]; do
    i=$((i + 1))
    # a value area 2 never holds already, so every run that succeeds writes
    RA=$D KARVELOX_LOG=off KARVELOX_HISTORY=off "$BIN" READSEC 2 2 0 $((1000 + i)) </dev/null >"$TMP/out" 2>"$TMP/err"
    rc=$?
    # the editor counts from 2001; the board's own value is no edit
    old=$(field "$D/messages.old" 1 52 2) new=$(field "$D/MESSAGES.RA" 1 52 2)
    [ "${old:-0}" -gt 2000 ] || old=0
    if [ $rc = 0 ] && [ "$old" -gt "$new" ]; then
      unsaid=$((unsaid + 1))
    fi
    [ $rc = 0 ] || [ $rc = 1 ] || fail "the editing loop: run $i ended with $rc: $(tail -1 "$TMP/out")"
  done
  : >"$TMP/editor-stop"
  wait $editor
  [ $unsaid = 0 ] || fail "the editing loop: $unsaid runs reported success and left a newer edit in messages.old"
fi

# A program that opened MESSAGES.RA before the rename and writes to it
# 50 ms after (a BBS between its open and its write): the run waits for it
# to let go before its last look, so the edit is seen, in messages.old.
# The wait tells a writer by a read lease: a file system or a runner that
# gives none leaves the look as it is, and the case is skipped.
leases() {
  python3 - "$TMP/lease" <<'EOF_LEASE' 2>/dev/null
import fcntl, os, signal, sys
open(sys.argv[1], "w").close()
fd = os.open(sys.argv[1], os.O_RDONLY)
fcntl.fcntl(fd, 10, signal.SIGURG)  # F_SETSIG
fcntl.fcntl(fd, 1024, fcntl.F_RDLCK)  # F_SETLEASE
EOF_LEASE
}
if ! command -v python3 >/dev/null 2>&1 || ! leases; then
  skip "no read leases here: the wait for a writer of the replaced board is not tried"
else
  newdir "$D" 0755 0
  board "$D"
  rm -f "$TMP/writer-ready"
  python3 - "$D/MESSAGES.RA" "$TMP/writer-ready" <<'EOF_WRITER' &
import os, struct, sys, time
board, ready = sys.argv[1], sys.argv[2]
fd = os.open(board, os.O_RDWR)
mine = os.fstat(fd).st_ino
open(ready, "w").close()
end = time.time() + 20
while time.time() < end and os.stat(board).st_ino == mine:
    time.sleep(0.001)
time.sleep(0.05)
os.pwrite(fd, bytes([99]), 4 * 224 + 144)
os.close(fd)
EOF_WRITER
  writer=$!
  poll "the writer never opened the board" test -e "$TMP/writer-ready"
  kx "$D" READSEC 1 1 0 77
  wait $writer
  check_rc "$rc" 1 "a write 50 ms after the rename"
  said "a write 50 ms after the rename" "its change is in messages.old"
  [ "$(field "$D/messages.old" 5 144 1)" = 99 ] || fail "a write 50 ms after the rename: not in messages.old"
fi

# The same on a file system whose times are whole seconds (ext4 with
# 128-byte inodes), without putting the time back: twenty edits, none lost.
coarse() {
  command -v mkfs.ext4 >/dev/null 2>&1 || { echo "no mkfs.ext4" >"$TMP/coarse-skip"; return; }
  have_strace || { echo "no strace" >"$TMP/coarse-skip"; return; }
  truncate -s 16M "$TMP/ext4.img"
  mkfs.ext4 -q -F -I 128 "$TMP/ext4.img" >/dev/null 2>&1 || { echo "mkfs.ext4 failed" >"$TMP/coarse-skip"; return; }
  unshare -m sh -c "
    mkdir -p '$TMP/coarse' && mount -o loop '$TMP/ext4.img' '$TMP/coarse' 2>/dev/null || { echo 'no loop mount here' >'$TMP/coarse-skip'; exit 0; }
    lost=0
    i=0
    while [ \$i -lt 20 ]; do
      i=\$((i + 1))
      rm -rf '$TMP/coarse/b' && mkdir '$TMP/coarse/b' && cp '$BOARD/MESSAGES.RA' '$TMP/coarse/b/'
      RA='$TMP/coarse/b' KARVELOX_LOG=off strace -f -qq -o /dev/null -e trace=fsync \
        -e inject=fsync:delay_enter=200000:when=1 '$BIN' READSEC 1 1 0 77 </dev/null >/dev/null 2>&1 &
      pid=\$!
      sleep 0.1
      printf '\143' | dd of='$TMP/coarse/b/MESSAGES.RA' bs=1 seek=$((4 * 224 + 144)) conv=notrunc 2>/dev/null
      wait \$pid; rc=\$?
      age=\$(od -An -tu1 -j $((4 * 224 + 144)) -N1 '$TMP/coarse/b/MESSAGES.RA' | tr -d ' ')
      if [ \$rc = 0 ] && [ \"\$age\" != 99 ]; then lost=\$((lost + 1)); fi
    done
    echo \$lost >'$TMP/coarse-lost'
    umount '$TMP/coarse'
  " 2>/dev/null
}
coarse
if [ -s "$TMP/coarse-skip" ]; then
  skip "one-second times not shown: $(cat "$TMP/coarse-skip")"
elif [ "$(cat "$TMP/coarse-lost" 2>/dev/null)" != 0 ]; then
  fail "one-second times: $(cat "$TMP/coarse-lost" 2>/dev/null) of 20 edits lost with exit 0"
fi
finish
