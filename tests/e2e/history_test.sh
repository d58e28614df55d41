#!/bin/sh
# The history of board versions: each replacement (a change option, SET,
# APPLY, UNDO, UNDO N) keeps the file it replaced in karvelox.history;
# HISTORY lists them newest first with the logged change; UNDO N gives
# back each earlier board byte for byte and is itself kept; the live board
# never shares its file with a version; where hard links are refused a
# version is a flushed copy; the limits of 20 versions and of bytes; a
# folder that is a file or a link (one warning, the edit stands, nothing
# followed); a run that writes nothing keeps nothing; KARVELOX_HISTORY=off.
# Arguments: $1 the binary, $2 the sample board.
BIN=$1 SAMPLE=$2
# shellcheck shell=sh source=tests/e2e/lib.sh
. "$(dirname "$0")/lib.sh"
unset KARVELOX_HISTORY

B=$TMP/board H=$TMP/board/karvelox.history
run() { RA=$B "$BIN" "$@" </dev/null >"$TMP/out" 2>"$TMP/err"; }
versions() { find "$H" -name '*.ra' | wc -l | tr -d ' '; }
# listed N: the HISTORY lines after the banner.
listed() {
  run HISTORY
  sed -n 3p "$TMP/out" | grep -qx 'UNDO N puts the board back as it was before the change of line N:' ||
    fail "HISTORY: no heading: $(sed -n 3p "$TMP/out")"
  sed '1,3d' "$TMP/out"
}

# ---- five changes, each earlier board given back exactly ----------------------------

make_board "$B" 6
i=0
for v in 11 12 13 14 15; do
  cp "$B/MESSAGES.RA" "$TMP/before$i"
  run READSEC 1 6 0 $v
  check_rc $? 0 "READSEC to $v"
  i=$((i + 1))
done
[ "$(versions)" = 5 ] || fail "five changes: $(versions) versions"
[ -s "$TMP/err" ] && fail "a change with history: $(cat "$TMP/err")"
listed >"$TMP/list"
[ "$(wc -l <"$TMP/list" | tr -d ' ')" = 5 ] || fail "HISTORY: $(cat "$TMP/list")"
k=1
for v in 15 14 13 12 11; do
  line=$(sed -n "${k}p" "$TMP/list")
  expr "$line" : " *$k  [0-9-]* [0-9:]* UTC  READSEC 1 6 0 $v count=6\$" >/dev/null ||
    fail "HISTORY line $k: $line"
  k=$((k + 1))
done
# the folder keeps the board's permission classes, search where read is granted
chmod 640 "$B/MESSAGES.RA"
rm -rf "$H" && run READSEC 1 6 0 16
[ "$(stat -c %a "$H")" = 750 ] || fail "folder mode $(stat -c %a "$H") for a 640 board"
[ "$(stat -c %a "$H"/*.ra)" = 640 ] || fail "version mode $(stat -c %a "$H"/*.ra)"

# UNDO N gives back the board before the Nth newest change, each from the
# same five changes; it is itself a change: HISTORY lists it first, and
# UNDO 1 takes it back.
five() {
  make_board "$B" 6
  rm -rf "$H" "$B/karvelox.log" "$B/messages.old"
  for v in 11 12 13 14 15; do run READSEC 1 6 0 $v; done
}
for k in 1 2 3 4 5; do
  five
  cp "$B/MESSAGES.RA" "$TMP/after"
  run UNDO $k
  check_rc $? 0 "UNDO $k"
  expect_same "$B/MESSAGES.RA" "$TMP/before$((5 - k))" "UNDO $k gives back the board"
  expect_same "$B/messages.old" "$TMP/after" "UNDO $k keeps the replaced board as messages.old"
  grep -q "^UNDO $k done\.\$" "$TMP/out" || fail "UNDO $k: $(cat "$TMP/out")"
  first=$(listed | sed -n 1p)
  expr "$first" : " *1  .* UTC  UNDO $k count=6\$" >/dev/null || fail "HISTORY after UNDO $k: $first"
  [ "$(versions)" = 6 ] || fail "UNDO $k kept $(versions) versions, not 6"
  run UNDO 1
  expect_same "$B/MESSAGES.RA" "$TMP/after" "UNDO 1 takes back UNDO $k"
done
# UNDO alone still exchanges with messages.old
cp "$B/MESSAGES.RA" "$TMP/a" && cp "$B/messages.old" "$TMP/b"
run UNDO
check_rc $? 0 "UNDO alone"
expect_same "$B/MESSAGES.RA" "$TMP/b" "UNDO alone"
expect_same "$B/messages.old" "$TMP/a" "UNDO alone: messages.old"
grep -q '^UNDO done\.$' "$TMP/out" || fail "UNDO alone: $(cat "$TMP/out")"

# ---- refusals and the dry run: nothing changed ----------------------------------------

count=$(versions)
snapshot "$B" >"$TMP/snap"
for args in "UNDO 0" "UNDO 99" "UNDO x" "-n UNDO 2"; do
  # shellcheck disable=SC2086  # the words are the command line
  run $args
  rc=$?
  case $args in -n*) want=0 ;; *) want=1 ;; esac
  check_rc $rc $want "$args"
  snapshot "$B" | cmp -s - "$TMP/snap" || fail "$args changed the board directory"
done
run -n UNDO 2
grep -q '^Dry run: nothing changed\.$' "$TMP/out" || fail "-n UNDO 2: $(cat "$TMP/out")"
run UNDO 99
grep -q "keeps $count versions" "$TMP/err" || fail "UNDO 99: $(cat "$TMP/err")"

# a run that writes nothing keeps nothing
run READSEC 1 6 0 "$(field "$B/MESSAGES.RA" 1 52 1)"
run READSEC 1 6 0 77 && run READSEC 1 6 0 77
[ "$(versions)" = $((count + 1)) ] || fail "a run that wrote nothing kept a version"

# SET and APPLY keep a version too, named as their log blocks name them,
# and UNDO N gives back the board before each.
make_board "$B" 6
rm -rf "$H" "$B/karvelox.log" "$B/messages.old"
cp "$B/MESSAGES.RA" "$TMP/set-before"
run SET --areas 1-3 read_security=77 age=5
check_rc $? 0 "SET with the history"
cp "$B/MESSAGES.RA" "$TMP/apply-before"
printf 'area,age\n2,9\n' >"$TMP/rows.csv"
run APPLY "$TMP/rows.csv"
check_rc $? 0 "APPLY with the history"
listed >"$TMP/list"
expr "$(sed -n 1p "$TMP/list")" : " *1  .* UTC  APPLY $TMP/rows.csv count=1\$" >/dev/null ||
  fail "HISTORY after APPLY: $(sed -n 1p "$TMP/list")"
expr "$(sed -n 2p "$TMP/list")" : " *2  .* UTC  SET --areas 1-3 read_security=77 age=5 count=3\$" >/dev/null ||
  fail "HISTORY after SET: $(sed -n 2p "$TMP/list")"
run UNDO 1
expect_same "$B/MESSAGES.RA" "$TMP/apply-before" "UNDO 1 takes back APPLY"
run UNDO 3
expect_same "$B/MESSAGES.RA" "$TMP/set-before" "UNDO 3 takes back SET"

# A change whose version cannot be kept says so at the end of its log
# block, and HISTORY names no version after it: the versions around it keep
# their own changes, in one second or not.
if have_strace; then
  make_board "$B" 6
  rm -rf "$H" "$B/karvelox.log" "$B/messages.old"
  run READSEC 1 6 0 81
  # the third link: the first names the lock, the second keeps the board
  RA=$B strace -f -qq -o /dev/null -e trace=linkat -e inject=linkat:error=EIO:when=3 \
    "$BIN" READSEC 1 6 0 82 </dev/null >"$TMP/out" 2>"$TMP/err"
  check_rc $? 0 "a version that cannot be kept"
  [ "$(grep -c 'cannot keep the history' "$TMP/err")" = 1 ] || fail "no version kept: $(cat "$TMP/err")"
  run READSEC 1 6 0 83
  grep -A7 'READSEC 1 6 0 82 count=6' "$B/karvelox.log" | tail -1 |
    grep -qx '  no version kept: the history could not be written' ||
    fail "the log block of a change that kept no version: $(tail -9 "$B/karvelox.log")"
  listed >"$TMP/list"
  expr "$(sed -n 1p "$TMP/list")" : ".* READSEC 1 6 0 83 count=6\$" >/dev/null &&
    expr "$(sed -n 2p "$TMP/list")" : ".* READSEC 1 6 0 81 count=6\$" >/dev/null ||
    fail "HISTORY around a change that kept no version: $(cat "$TMP/list")"
fi

# ---- the live board never shares a kept version's file ------------------------------
# A program that edits MESSAGES.RA in place must never change a kept
# version: after a change, UNDO (the exchange, and the rename back when
# MESSAGES.RA is missing) and UNDO N, MESSAGES.RA has a file of its own,
# and an edit in place leaves every version as it was.
own_file() {
  [ "$(stat -c %h "$B/MESSAGES.RA")" = 1 ] ||
    fail "$1: MESSAGES.RA shares its file ($(stat -c %h "$B/MESSAGES.RA") links)"
  find "$H" -name '*.ra' -exec cksum {} + | sort >"$TMP/kept"
  printf 'X' | dd of="$B/MESSAGES.RA" bs=1 seek=5 conv=notrunc 2>/dev/null
  find "$H" -name '*.ra' -exec cksum {} + | sort | cmp -s - "$TMP/kept" ||
    fail "$1: an edit of MESSAGES.RA in place changed a kept version"
}
five
own_file "a change"
run UNDO
check_rc $? 0 "UNDO with the history"
own_file "UNDO"
run UNDO 2
check_rc $? 0 "UNDO 2 with the history"
own_file "UNDO 2"
cp "$B/messages.old" "$TMP/back"
rm "$B/MESSAGES.RA"
run UNDO
check_rc $? 0 "UNDO without MESSAGES.RA"
expect_same "$B/MESSAGES.RA" "$TMP/back" "UNDO without MESSAGES.RA puts messages.old back"
tail -1 "$B/karvelox.log" | grep -qx '  no version kept: nothing was replaced' ||
  fail "UNDO without MESSAGES.RA: the log block ends $(tail -1 "$B/karvelox.log")"
[ -e "$B/messages.old" ] && fail "UNDO without MESSAGES.RA left messages.old"
[ -e "$B/messtemp.ra" ] && fail "UNDO without MESSAGES.RA left messtemp.ra"
own_file "UNDO without MESSAGES.RA"

# ---- where hard links are refused: a flushed copy -----------------------------------
# linkat refused (EPERM, EXDEV by strace; a tmpfs mounted as the folder,
# another file system): the version is a copy of its own, byte for byte the
# board it replaced, with the board's mode; no warning, nothing left over
# (a stopped run's copy in the making goes too).
copied_version() {  # WHAT FOLDER
  n=$(find "$2" -name '*.ra' | wc -l | tr -d ' ')
  [ "$n" = 1 ] || { fail "$1: $n versions"; return; }
  v=$(find "$2" -name '*.ra')
  expect_same "$v" "$TMP/before" "$1: the version"
  [ "$(stat -c %a "$v")" = 640 ] || fail "$1: version mode $(stat -c %a "$v")"
  [ "$(stat -c %h "$v")" = 1 ] || fail "$1: the version is a link"
  [ -s "$TMP/err" ] && fail "$1: $(cat "$TMP/err")"
  only_files "$1: the folder" "$2" "$(basename "$v")"
}
unlinked_board() {
  make_board "$B" 6 && rm -rf "$H" "$TMP/rc" && chmod 640 "$B/MESSAGES.RA" && mkdir "$H"
  echo torn >"$H/.karvelox-version.tmp"
  cp "$B/MESSAGES.RA" "$TMP/before"
}
if have_strace; then
  for err in EPERM EXDEV; do
    unlinked_board
    RA=$B strace -f -qq -o /dev/null -e trace=linkat -e inject=linkat:error=$err \
      "$BIN" READSEC 1 6 0 40 </dev/null >"$TMP/out" 2>"$TMP/err"
    check_rc $? 0 "linkat refused with $err"
    copied_version "linkat refused with $err" "$H"
  done
else
  skip "strace missing or not allowed to trace here: no refused links"
fi
if have_unshare_mount; then
  unlinked_board
  rm -rf "$TMP/copied" "$H/.karvelox-version.tmp"
  unshare -m --propagation private sh -e <<EOF
mount -t tmpfs -o size=1m tmpfs "$H"
RA="$B" "$BIN" READSEC 1 6 0 41 </dev/null >"$TMP/out" 2>"$TMP/err" || echo \$? >"$TMP/rc"
cp -a "$H" "$TMP/copied"
EOF
  [ -e "$TMP/rc" ] && fail "a folder on another file system: exit code $(cat "$TMP/rc")"
  copied_version "a folder on another file system" "$TMP/copied"
else
  skip "unshare -m with mount refused here: no folder on another file system"
fi

# ---- limits ---------------------------------------------------------------------------

rm -rf "$H"
for v in $(seq 30 54); do run READSEC 1 6 0 $v; done
[ "$(versions)" = 20 ] || fail "25 changes keep $(versions) versions, not 20"
listed | tail -1 | grep -q 'READSEC 1 6 0 35 count=6$' || fail "the oldest kept: $(listed | tail -1)"
rm -rf "$H"
size=$(wc -c <"$B/MESSAGES.RA")
for v in 60 61 62 63 64; do
  RA=$B KARVELOX_HISTORY_MAX_BYTES=$((size * 3)) "$BIN" READSEC 1 6 0 $v </dev/null >/dev/null 2>&1
done
[ "$(versions)" = 3 ] || fail "a byte limit of three boards keeps $(versions)"

# ---- off, and a folder that cannot be used ----------------------------------------------

rm -rf "$H"
RA=$B KARVELOX_HISTORY=off "$BIN" READSEC 1 6 0 70 </dev/null >/dev/null 2>&1
[ -e "$H" ] && fail "KARVELOX_HISTORY=off made the folder"

mkdir "$TMP/elsewhere"
for kind in file link; do
  rm -rf "$H" "$TMP/elsewhere"/*
  case $kind in
    file) echo keep >"$H" ;;
    link) ln -s "$TMP/elsewhere" "$H" ;;
  esac
  before=$(field "$B/MESSAGES.RA" 1 52 1)
  run READSEC 1 6 0 $((before + 1))
  check_rc $? 0 "history folder a $kind: the edit stands"
  [ "$(field "$B/MESSAGES.RA" 1 52 1)" = $((before + 1)) ] || fail "$kind: edit not made"
  [ "$(grep -c 'karvelox: warning: cannot keep the history' "$TMP/err")" = 1 ] ||
    fail "$kind: $(cat "$TMP/err")"
  [ -z "$(ls -A "$TMP/elsewhere")" ] || fail "$kind: the link was followed"
  run HISTORY
  [ $kind = file ] && { [ "$(cat "$H")" = keep ] || fail "the file named karvelox.history changed"; }
done
rm -f "$H"

# A write-protected messages.old that shares its file with a kept version
# goes back as a copy, through the replacement, which refuses it: the dry
# runs of UNDO and UNDO N refuse what the real runs stop on.
make_board "$B" 6
rm -rf "$H" "$B/messages.old" "$B/karvelox.log"
run READSEC 1 6 0 31
run READSEC 1 6 0 32
chmod 0444 "$B/messages.old"
cp "$B/MESSAGES.RA" "$TMP/before"
for words in "UNDO" "UNDO 1"; do
  # shellcheck disable=SC2086  # the words of a command
  run -n $words
  check_rc $? 1 "-n $words with a write-protected messages.old"
  grep -qxF "$FAILURE" "$TMP/out" || fail "-n $words: no failure line"
  grep -q "the real run would stop here: cannot replace .*messages.old: it is write-protected" "$TMP/err" ||
    fail "-n $words: $(cat "$TMP/err")"
  # shellcheck disable=SC2086
  run $words
  check_rc $? 5 "$words with a write-protected messages.old"
  expect_same "$B/MESSAGES.RA" "$TMP/before" "$words with a write-protected messages.old"
done
chmod 0644 "$B/messages.old"

finish
