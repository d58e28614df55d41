#!/bin/sh
# karvelox.exe under wine beside other programs, played by small programs
# this script builds: a BBS that holds MESSAGES.RA open with each share
# mode, a scanner that holds messtemp.ra for 1.5 s as soon as it appears,
# and two runs started together. Whatever happens, MESSAGES.RA is whole
# (the old board or the new), nothing hangs, and a run that gives up says
# which file another program held and leaves messages.old as it was.
#   beside_test.sh KARVELOX.EXE NATIVE-KARVELOX SAMPLE-BOARD
EXE=$1 NATIVE=$2 SAMPLE=$3
case $EXE in /*) ;; *) EXE=$PWD/$EXE ;; esac
# shellcheck disable=SC2034  # lib.sh takes the program from BIN
BIN=$EXE
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "$0")/../e2e/lib.sh"
CC=x86_64-w64-mingw32-gcc-posix
command -v $CC >/dev/null || skip_all "$CC is not installed: the holding programs cannot be built"
[ -s "$SAMPLE/MESSAGES.RA" ] || skip_all "no sample board in $SAMPLE"

winpath() { printf 'Z:%s' "$1" | tr / '\\'; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# ---- the other programs -------------------------------------------------------

cat >"$TMP/hold.c" <<'EOF'
/* hold PATH SHARE SECONDS: PATH opened for reading as a BBS opens it,
   sharing what SHARE names (r read, w write, d delete, - nothing), held
   SECONDS; "held" on standard output once it is open. */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
int main(int argc, char **argv) {
  DWORD share = 0;
  HANDLE h;
  if (argc != 4) return 2;
  if (strchr(argv[2], 'r')) share |= FILE_SHARE_READ;
  if (strchr(argv[2], 'w')) share |= FILE_SHARE_WRITE;
  if (strchr(argv[2], 'd')) share |= FILE_SHARE_DELETE;
  h = CreateFileA(argv[1], GENERIC_READ, share, NULL, OPEN_EXISTING, 0, NULL);
  if (h == INVALID_HANDLE_VALUE) {
    printf("cannot open: error %lu\n", GetLastError());
    return 1;
  }
  printf("held\n");
  fflush(stdout);
  Sleep((DWORD)(atof(argv[3]) * 1000));
  CloseHandle(h);
  printf("let go\n");
  return 0;
}
EOF
cat >"$TMP/holdlater.c" <<'EOF'
/* holdlater PATH SECONDS [BOARD OFFSET]: waits (up to 30 s) for PATH to
   appear, then holds it open SECONDS without sharing it, or, while its
   writer still has it open, sharing only reading and writing, as a scanner
   reads a file being written: never sharing delete. Says "waiting" when
   ready and how it held the file. With BOARD, once PATH is held it edits
   BOARD in place as a second program would: byte 99 written at OFFSET, the
   write time put back as it was, so that only the content tells; then
   says "edited". */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
static int edit(const char *board, const char *offset) {
  FILETIME c, a, w;
  OVERLAPPED at = {0};
  DWORD n = 0;
  const char b = 99;
  HANDLE h = CreateFileA(board, GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                         OPEN_EXISTING, 0, NULL);
  at.Offset = (DWORD)atol(offset);
  if (h == INVALID_HANDLE_VALUE || !GetFileTime(h, &c, &a, &w) ||
      !WriteFile(h, &b, 1, &n, &at) || n != 1 || !SetFileTime(h, &c, &a, &w)) {
    printf("cannot edit: error %lu\n", GetLastError());
    return 0;
  }
  CloseHandle(h);
  printf("edited\n");
  fflush(stdout);
  return 1;
}
int main(int argc, char **argv) {
  int i;
  if (argc != 3 && argc != 5) return 2;
  printf("waiting\n");
  fflush(stdout);
  for (i = 0; i < 30000; ++i) {
    const char *how = "alone";
    HANDLE h = CreateFileA(argv[1], GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
    if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION) {
      h = CreateFileA(argv[1], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                      OPEN_EXISTING, 0, NULL);
      how = "beside its writer";
    }
    if (h != INVALID_HANDLE_VALUE) {
      printf("held %s\n", how);
      fflush(stdout);
      if (argc == 5 && !edit(argv[3], argv[4])) return 1;
      Sleep((DWORD)(atof(argv[2]) * 1000));
      CloseHandle(h);
      printf("let go\n");
      return 0;
    }
    Sleep(1);
  }
  printf("never appeared\n");
  return 1;
}
EOF
for p in hold holdlater; do
  $CC -O1 -o "$TMP/$p.exe" "$TMP/$p.c" 2>"$TMP/$p.cc" ||
    skip_all "$p.exe does not build: $(head -3 "$TMP/$p.cc")"
done

# start_held NAME PROGRAM ARGS...: a holding program in the background, its
# output in $TMP/NAME.out, its process in HELD_PID.
start_held() {
  held_name=$1
  shift
  "$WINE" "$@" </dev/null >"$TMP/$held_name.out" 2>&1 &
  HELD_PID=$!
}

# The boards each run is measured against: the sample as it is, and after
# the change the runs make (by the native build).
ORIG=$SAMPLE/MESSAGES.RA
copy_board "$ORIG" "$TMP/ref"
RA="$TMP/ref" "$NATIVE" READSEC 1 5 0 21 </dev/null >/dev/null 2>&1
NEW=$TMP/ref/MESSAGES.RA
# a messages.old from before, unlike both
copy_board "$ORIG" "$TMP/prev"
RA="$TMP/prev" "$NATIVE" READSEC 1 5 0 77 </dev/null >/dev/null 2>&1
PREV=$TMP/prev/MESSAGES.RA

# whole WHAT DIR: MESSAGES.RA is the old board or the new, never anything else.
whole() {
  same "$2/MESSAGES.RA" "$ORIG" || same "$2/MESSAGES.RA" "$NEW" ||
    fail "$1: MESSAGES.RA is neither the old board nor the new"
}

# ---- (a) the BBS holds MESSAGES.RA ------------------------------------------------
# Held longer than the run waits (2 s here): with delete shared, the rename
# by handle with POSIX semantics replaces it where Windows has that (10
# 1607 and later, NTFS); wine and older systems refuse, and the run gives
# up. Without delete shared every system refuses.
for share in rwd rw r; do
  D=$TMP/bbs-$share
  copy_board "$ORIG" "$D"
  cp "$PREV" "$D/messages.old"
  start_held "bbs-$share" "$TMP/hold.exe" "$(winpath "$D/MESSAGES.RA")" "$share" 9
  poll "hold $share: the BBS never held the board" grep -q held "$TMP/bbs-$share.out" || continue
  t0=$(now_ms)
  RA="$D" KARVELOX_LOCK_WAIT=2 "$WINE" "$EXE" READSEC 1 5 0 21 </dev/null \
    >"$TMP/a.out" 2>"$TMP/a.err"
  rc=$?
  took=$(($(now_ms) - t0))
  grep -q 'let go' "$TMP/bbs-$share.out" &&
    skip "hold $share: the BBS let go before the run ended ($took ms): what it showed is the plain case"
  whole "hold $share" "$D"
  [ "$took" -lt 8000 ] || fail "hold $share: the run took $took ms, past its 2 s wait"
  if [ "$rc" = 0 ]; then
    same "$D/MESSAGES.RA" "$NEW" || fail "hold $share: exit 0 but the board not changed"
    same "$D/messages.old" "$ORIG" || fail "hold $share: exit 0 but messages.old is not the old board"
    [ "$share" = rwd ] || fail "hold $share: replaced a board held without delete sharing"
  else
    same "$D/MESSAGES.RA" "$ORIG" || fail "hold $share: exit $rc but the board changed"
    [ "$took" -ge 1500 ] || fail "hold $share: gave up after $took ms, before the 2 s wait"
    tr -d '\r' <"$TMP/a.err" >"$TMP/a.why"
    grep -Eqi "MESSAGES.RA.*(held by another program|sharing violation)" "$TMP/a.why" ||
      fail \
        "hold $share: exit $rc without a reason naming the held board: $(head -3 "$TMP/a.why")"
    same "$D/messages.old" "$PREV" ||
      fail \
        "hold $share: the run gave up (exit $rc) and the previous messages.old is lost"
  fi
  kill $HELD_PID 2>/dev/null
  { wait $HELD_PID; } 2>/dev/null
done

# ---- (b) a scanner holds messtemp.ra for 1.5 s after it appears -------------------
D=$TMP/scan
copy_board "$ORIG" "$D"
cp "$PREV" "$D/messages.old"
start_held scan "$TMP/holdlater.exe" "$(winpath "$D/messtemp.ra")" 1.5
poll "the scanner never started" grep -q waiting "$TMP/scan.out"
t0=$(now_ms)
RA="$D" "$WINE" "$EXE" READSEC 1 5 0 21 </dev/null >"$TMP/b.out" 2>"$TMP/b.err"
rc=$?
took=$(($(now_ms) - t0))
wait $HELD_PID
if grep -q 'held' "$TMP/scan.out"; then
  check_rc $rc 0 "messtemp.ra held by a scanner ($(tr -d '\r' <"$TMP/b.err" | head -2))"
  same "$D/MESSAGES.RA" "$NEW" || fail "messtemp.ra held: the board not changed"
  same "$D/messages.old" "$ORIG" || fail "messtemp.ra held: messages.old is not the old board"
  [ -e "$D/messtemp.ra" ] && fail "messtemp.ra held: messtemp.ra left behind"
  [ "$took" -ge 1000 ] || fail "messtemp.ra held ($(grep held "$TMP/scan.out")): done in $took ms, before the scanner let go"
else
  skip "the scanner never caught messtemp.ra: $(cat "$TMP/scan.out")"
  whole "messtemp.ra not caught" "$D"
fi

# ---- (c) two runs started together ------------------------------------------------
# Each changes another field; both complete, the second after the first
# (neither change lost). Then the same with the first run kept inside its
# lock by the scanner, so the second surely waits for it.
both_runs() {
  D=$TMP/two-$1
  copy_board "$ORIG" "$D"
  RA="$D" "$WINE" "$EXE" READSEC 1 5 0 21 </dev/null >"$TMP/c1.out" 2>"$TMP/c1.err" &
  p1=$!
  [ -n "$2" ] && poll "two runs $1: the scanner never held messtemp.ra" grep -q held "$TMP/scan.out"
  RA="$D" "$WINE" "$EXE" WRITESEC 1 5 0 33 </dev/null >"$TMP/c2.out" 2>"$TMP/c2.err" &
  p2=$!
  wait $p1
  r1=$?
  wait $p2
  r2=$?
  check_rc $r1 0 "two runs $1, the first ($(tr -d '\r' <"$TMP/c1.err" | head -2))"
  check_rc $r2 0 "two runs $1, the second ($(tr -d '\r' <"$TMP/c2.err" | head -2))"
  [ "$(u16 "$D/MESSAGES.RA" 3 52)" = 21 ] || fail "two runs $1: the first change is lost"
  [ "$(u16 "$D/MESSAGES.RA" 3 62)" = 33 ] || fail "two runs $1: the second change is lost"
  [ -e "$D/messtemp.ra" ] && fail "two runs $1: messtemp.ra left behind"
}
for round in 1 2 3; do both_runs "together-$round" ""; done
start_held scan "$TMP/holdlater.exe" "$(winpath "$TMP/two-held/messtemp.ra")" 1.5
poll "the scanner never started" grep -q waiting "$TMP/scan.out"
t0=$(now_ms)
both_runs held yes
took=$(($(now_ms) - t0))
wait $HELD_PID
[ "$took" -ge 1000 ] || fail "two runs, the first held by the scanner: both done in $took ms"

# ---- (e) another program edits the board in place, keeping its write time ---------
# Windows updates a write time lazily, and this editor even puts it back:
# only the content tells. The edit lands once messtemp.ra is made (the pass
# has read the board) and is never lost without a word: the board holds it,
# or the run says that messages.old does and exits 1.
D=$TMP/edit
copy_board "$ORIG" "$D"
start_held edit "$TMP/holdlater.exe" "$(winpath "$D/messtemp.ra")" 0.5 "$(winpath "$D/MESSAGES.RA")" \
  $((7 * 224 + 52))
poll "the editor never started" grep -q waiting "$TMP/edit.out"
RA="$D" "$WINE" "$EXE" READSEC 1 5 0 21 </dev/null >"$TMP/e.out" 2>"$TMP/e.err"
rc=$?
wait $HELD_PID
if grep -q edited "$TMP/edit.out"; then
  if [ "$(field "$D/MESSAGES.RA" 8 52 1)" != 99 ]; then
    [ "$(field "$D/messages.old" 8 52 1)" = 99 ] ||
      fail "an edit in place keeping the write time is lost (exit $rc)"
    check_rc $rc 1 "an edit in place kept in messages.old"
    tr -d '\r' <"$TMP/e.err" | grep -q 'its change is in messages.old' ||
      fail "an edit kept in messages.old without a word: $(tr -d '\r' <"$TMP/e.err")"
  fi
  [ -e "$D/messtemp.ra" ] && [ $rc = 0 ] && fail "an edit in place: messtemp.ra left behind"
else
  skip "the editor never edited the board: $(cat "$TMP/edit.out")"
fi

# ---- (d) messtemp.ra is flushed before it is moved --------------------------------
# wine's relay trace lists the program's calls: the handle messtemp.ra was
# written through (made under a name of the run's, then named messtemp.ra)
# is flushed before any call moves messtemp.ra onto the board (a move by
# name, or an open of it with delete access for the rename by handle).
D=$TMP/order
copy_board "$ORIG" "$D"
RA="$D" WINEDEBUG=+relay "$WINE" "$EXE" READSEC 1 5 0 21 </dev/null >/dev/null 2>"$TMP/relay"
check_rc $? 0 "the traced run"
verdict=$(awk '
  /Call KERNEL32\.CreateFileW\(.*(messtemp\.ra|karvelox-new-[0-9a-f]*\.tmp)",40000000,/ {
    tid = substr($0, 1, index($0, ":") - 1); want = 1; next }
  want && index($0, tid ":Ret  KERNEL32.CreateFileW() retval=") == 1 {
    h = $0; sub(/.*retval=/, "", h); sub(/ .*/, "", h); want = 0; next }
  h == "" { next }
  index($0, tid ":Call KERNEL32.FlushFileBuffers(" h ")") == 1 { flushed = 1 }
  /Call KERNEL32\.(MoveFileExW|MoveFileWithProgressW|ReplaceFileW)\([^,]*messtemp\.ra"/ ||
  /Call KERNEL32\.CreateFileW\(.*messtemp\.ra",[0-9a-f][0-9a-f][0-9a-f][13579bdf][0-9a-f][0-9a-f][0-9a-f][0-9a-f],/ {
    print(flushed ? "flushed" : "not flushed"); done = 1; exit }
  END { if (!done) print(h == "" ? "no write" : "no move") }
' "$TMP/relay")
case $verdict in
  flushed) ;;
  "not flushed") fail "messtemp.ra was moved before the handle it was written through was flushed" ;;
  *) skip "wine's relay trace does not show the steps ($verdict): the flush before the move is not checked" ;;
esac
finish
