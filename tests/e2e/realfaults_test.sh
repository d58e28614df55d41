#!/bin/sh
# Real file faults beyond files_test.sh: a full file system and one out of
# inodes (small tmpfs mounts), a read-only file system (read-only bind
# mount), a directory where MESSAGES.RA or messtemp.ra should be, and a
# messages.old that is a directory; with the history on, a history folder
# that is full or read-only. Mounts happen inside `unshare -m`; where that
# is refused the cases are skipped with a message.
# Arguments: $1 the binary, $2 the sample board.
BIN=$1 BOARD=$2
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "$0")/lib.sh"
B=$TMP/board

fresh() {
  rm -f "$TMP/out" "$TMP/err" "$TMP/rc" "$TMP/backup"
  copy_board "$BOARD/MESSAGES.RA" "$B"
  cp "$BOARD/MESSAGES.RA" "$TMP/before"
}
run() { RA=$B KARVELOX_LOG=off "$BIN" READSEC 1 3 0 20 </dev/null >"$TMP/out" 2>"$TMP/err"; }
# expect WHAT CODE LINE: exit code, the exact last line, MESSAGES.RA as before.
expect() {
  check_rc "$rc" "$2" "$1"
  [ "$(tail -1 "$TMP/out")" = "$3" ] || fail "$1: last line \"$(tail -1 "$TMP/out")\""
  same "$B/MESSAGES.RA" "$TMP/before" || fail "$1: MESSAGES.RA changed"
  no_sanitizer_report "$TMP/err" "$1"
}

# MESSAGES.RA a directory: the failure line, nothing made.
fresh
rm "$B/MESSAGES.RA" && mkdir "$B/MESSAGES.RA"
run
rc=$?
check_rc $rc 1 "MESSAGES.RA a directory"
grep -qxF "$FAILURE" "$TMP/out" || fail "MESSAGES.RA a directory: no failure line"
only_files "MESSAGES.RA a directory" "$B" MESSAGES.RA

# messtemp.ra a directory: error 5 where it is made; nothing replaced.
fresh
mkdir "$B/messtemp.ra"
run
rc=$?
expect "messtemp.ra a directory" 5 "Runtime error 005 at 0003:0001."
[ -e "$B/messages.old" ] && fail "messtemp.ra a directory: messages.old made"

# messages.old a directory: error 5 before anything is renamed.
fresh
mkdir "$B/messages.old"
run
rc=$?
expect "messages.old a directory" 5 "Runtime error 005 at 0003:0013."
[ -d "$B/messages.old" ] || fail "messages.old a directory: the directory went"

if ! have_unshare_mount; then
  skip "unshare -m with mount refused here: no tmpfs or read-only mount cases"
  finish
fi

# Each mount case runs in its own mount namespace; the commands come on
# standard input, and the namespace goes with the shell.
in_namespace() { unshare -m --propagation private sh -e; }

# A full file system: a tmpfs of 64 KiB holds the board (8960 bytes), then
# a filler takes the rest, so messtemp.ra cannot be written: error 101 at
# the record write. With the filler gone, the next run completes.
fresh
mkdir "$TMP/full"
in_namespace <<EOF
mount -t tmpfs -o size=64k tmpfs "$TMP/full"
cp "$B/MESSAGES.RA" "$TMP/full/MESSAGES.RA"
dd if=/dev/zero of="$TMP/full/filler" bs=4096 2>/dev/null || true
RA="$TMP/full" KARVELOX_LOG=off "$BIN" READSEC 1 3 0 20 </dev/null >"$TMP/out" 2>"$TMP/err" || echo \$? >"$TMP/rc"
cp "$TMP/full/MESSAGES.RA" "$TMP/after"
[ -e "$TMP/full/messages.old" ] && echo made >"$TMP/backup"
rm "$TMP/full/filler"
RA="$TMP/full" KARVELOX_LOG=off "$BIN" READSEC 1 3 0 20 </dev/null >"$TMP/out2" 2>&1 && echo 0 >"$TMP/rc2"
ls -A "$TMP/full" | sort | tr '\n' ' ' >"$TMP/left"
EOF
rc=$(cat "$TMP/rc" 2>/dev/null || echo 0)
cp "$TMP/after" "$B/MESSAGES.RA"
expect "full file system" 101 "Runtime error 101 at 0003:0003."
[ -e "$TMP/backup" ] && fail "full file system: messages.old made"
[ "$(cat "$TMP/rc2" 2>/dev/null)" = 0 ] || fail "full file system: the run after: $(tail -2 "$TMP/out2")"
[ "$(cat "$TMP/left")" = "MESSAGES.RA messages.old " ] || fail "full file system: left $(cat "$TMP/left")"

# No inode left: no new name can be made at all; the lock file is the first,
# so the run stops with the create's error (disk full) before anything is
# touched.
fresh
mkdir "$TMP/inodes"
in_namespace <<EOF
mount -t tmpfs -o size=1m,nr_inodes=3 tmpfs "$TMP/inodes"
cp "$B/MESSAGES.RA" "$TMP/inodes/MESSAGES.RA"
i=0
while touch "$TMP/inodes/f\$i" 2>/dev/null; do i=\$((i + 1)); done
RA="$TMP/inodes" KARVELOX_LOG=off "$BIN" READSEC 1 3 0 20 </dev/null >"$TMP/out" 2>"$TMP/err" || echo \$? >"$TMP/rc"
cp "$TMP/inodes/MESSAGES.RA" "$TMP/after"
[ -e "$TMP/inodes/messages.old" ] && echo made >"$TMP/backup"
true
EOF
rc=$(cat "$TMP/rc" 2>/dev/null || echo 0)
cp "$TMP/after" "$B/MESSAGES.RA"
expect "no inode left" 101 "Runtime error 101 at 0003:0005."
grep -q "^karvelox: cannot make the lock .*: No space left on device$" "$TMP/err" ||
  fail "no inode left: no reason: $(cat "$TMP/err")"
[ -e "$TMP/backup" ] && fail "no inode left: messages.old made"

# A read-only file system: MESSAGES.RA cannot be opened for writing, which
# is the failure line (EROFS at the open); directly and through a link from
# a writable directory into the read-only one.
fresh
mkdir "$TMP/ra"
ln -s "$B/MESSAGES.RA" "$TMP/ra/MESSAGES.RA"
for ra in "$B" "$TMP/ra"; do
  rm -f "$TMP/rc" "$TMP/out"
  in_namespace <<EOF
mount --bind "$B" "$B"
mount -o remount,bind,ro "$B"
RA="$ra" KARVELOX_LOG=off "$BIN" READSEC 1 3 0 20 </dev/null >"$TMP/out" 2>"$TMP/err" || echo \$? >"$TMP/rc"
EOF
  rc=$(cat "$TMP/rc" 2>/dev/null || echo 0)
  expect "read-only file system (RA=$ra)" 1 "$FAILURE"
  only_files "read-only file system (RA=$ra)" "$B" MESSAGES.RA
  only_files "read-only file system (RA=$ra)" "$TMP/ra" MESSAGES.RA
done

# ---- with the history on ------------------------------------------------------
# The history folder on a file system of its own (elsewhere the history is
# off), so each version is a copy: a full one, and one mounted read-only.
# The copy fails: one warning, the edit stands (exit 0), the folder holds
# what it held, no new version and no copy in the making. A change,
# UNDO N and UNDO alike.
HWARN='karvelox: warning: cannot keep the history in'
hist_fault() {  # WHAT MOUNT WORDS...
  hist_what=$1 hist_mount=$2
  shift 2
  fresh
  H=$B/karvelox.history
  RA=$B KARVELOX_LOG=off KARVELOX_HISTORY=on "$BIN" READSEC 1 3 0 30 </dev/null >/dev/null 2>&1
  cp "$B/MESSAGES.RA" "$TMP/before"
  rm -f "$TMP/rc"
  in_namespace <<EOF
H='$H' BOARD='$BOARD'
$hist_mount
ls -A "$H" | sort >"$TMP/want"
RA="$B" KARVELOX_LOG=off KARVELOX_HISTORY=on "$BIN" $* </dev/null >"$TMP/out" 2>"$TMP/err" || echo \$? >"$TMP/rc"
ls -A "$H" | sort >"$TMP/left"
EOF
  [ -e "$TMP/rc" ] && fail "$hist_what: exit code $(cat "$TMP/rc")"
  same "$B/MESSAGES.RA" "$TMP/before" && fail "$hist_what: the edit did not stand"
  [ "$(grep -c "$HWARN" "$TMP/err")" = 1 ] || fail "$hist_what: $(cat "$TMP/err")"
  no_sanitizer_report "$TMP/err" "$hist_what"
  same "$TMP/left" "$TMP/want" || fail "$hist_what: the folder holds $(tr '\n' ' ' <"$TMP/left")"
}
FULL='mount -t tmpfs -o size=16k tmpfs "$H"
cp "$BOARD/MESSAGES.RA" "$H/000001-20261224T000000Z.ra"
dd if=/dev/zero of="$H/filler" bs=4096 2>/dev/null || true'
RDONLY='mount --bind "$H" "$H"
mount -o remount,bind,ro "$H"'
for words in "READSEC 1 3 0 20" "UNDO 1" UNDO; do
  hist_fault "a full history folder: $words" "$FULL" "$words"
  hist_fault "a read-only history folder: $words" "$RDONLY" "$words"
done

finish
