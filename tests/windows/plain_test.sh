#!/bin/sh
# karvelox.exe in plain mode under wine, what is Windows' own: CRLF line
# ends, RA with backslashes, forward slashes and a drive letter, unset or
# empty RA as the root of the current drive, names kept in their case, a
# linked board, the break at a prompt, and the exe's DLLs.
#   plain_test.sh KARVELOX.EXE NATIVE-KARVELOX SAMPLE-BOARD
EXE=$1 NATIVE=$2 SAMPLE=$3
case $EXE in /*) ;; *) EXE=$PWD/$EXE ;; esac
# shellcheck disable=SC2034  # lib.sh takes the program from BIN
BIN=$EXE
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "$0")/../e2e/lib.sh"
run() { "$WINE" "$EXE" "$@" </dev/null; }

# One file: every DLL it needs is one of Windows' own.
if command -v x86_64-w64-mingw32-objdump >/dev/null; then
  x86_64-w64-mingw32-objdump -p "$EXE" | sed -n 's/^[[:space:]]*DLL Name: //p' >"$TMP/dlls"
  [ -s "$TMP/dlls" ] || fail "no DLL names read from $EXE"
  while read -r dll; do
    case $(echo "$dll" | tr a-z A-Z) in
      KERNEL32.DLL | ADVAPI32.DLL | MSVCRT.DLL | USER32.DLL | NTDLL.DLL) ;;
      *) fail "karvelox.exe needs $dll, which Windows does not bring" ;;
    esac
  done <"$TMP/dlls"
else
  skip "x86_64-w64-mingw32-objdump is not installed: the DLLs are not checked"
fi

# Every line ends in CR LF, on standard output and standard error.
RA='' run >"$TMP/out" 2>"$TMP/err"; rc=$?
check_rc $rc 0 "empty command line"
printf '%s\r\n%s\r\n%s\r\n' "$BANNER1" "$BANNER2" \
  'Nothing to do!! Type KARVELOX ? for list of options' >"$TMP/want"
same "$TMP/out" "$TMP/want" || fail "empty command line: $(od -c "$TMP/out" | head -5)"
run --bogus READSEC >"$TMP/out" 2>"$TMP/err"
[ "$(tr -d '\r' <"$TMP/err" | wc -l)" -ge 1 ] || fail "--bogus: no reason"
[ "$(tr -cd '\r' <"$TMP/err" | wc -c)" = "$(wc -l <"$TMP/err")" ] ||
  fail "--bogus: standard error has a bare LF: $(od -c "$TMP/err" | head -3)"

# RA as Windows writes it: wine's Z: drive is the root of the file system.
winpath() { printf 'Z:%s' "$1" | tr / '\\'; }
for form in backslash slash unix trailing; do
  copy_board "$SAMPLE/MESSAGES.RA" "$TMP/$form"
  case $form in
    backslash) ra=$(winpath "$TMP/$form") ;;
    slash) ra="Z:$TMP/$form" ;;
    unix) ra="$TMP/$form" ;;
    trailing) ra="$(winpath "$TMP/$form")\\" ;;
  esac
  RA=$ra run READSEC 1 5 0 21 >"$TMP/out" 2>"$TMP/err"; rc=$?
  check_rc $rc 0 "RA=$ra"
  [ "$(u16 "$TMP/$form/MESSAGES.RA" 3 52)" = 21 ] || fail "RA=$ra: area 3 not changed"
  same "$SAMPLE/MESSAGES.RA" "$TMP/$form/messages.old" || fail "RA=$ra: no backup"
done

# Unset or empty: the root of the current drive. Run from inside the
# prefix's drive C, whose root then holds a board for the length of the test.
ROOT=$WINEPREFIX/drive_c
copy_board "$SAMPLE/MESSAGES.RA" "$TMP/rootref"
RA="$TMP/rootref" "$NATIVE" READSEC 1 5 0 21 </dev/null >/dev/null 2>&1
for how in unset empty; do
  cp "$SAMPLE/MESSAGES.RA" "$ROOT/MESSAGES.RA"
  (
    cd "$ROOT/users" || exit 1
    if [ $how = unset ]; then unset RA; else export RA=; fi
    "$WINE" "$EXE" READSEC 1 5 0 21 </dev/null >"$TMP/out" 2>"$TMP/err"
  )
  check_rc $? 0 "RA $how"
  same "$TMP/rootref/MESSAGES.RA" "$ROOT/MESSAGES.RA" ||
    fail "RA $how: the root's board not changed"
  rm -f "$ROOT/MESSAGES.RA" "$ROOT/messages.old" "$ROOT/karvelox.log" "$ROOT/.karvelox.lock"
done

# Names in another case are found and kept; no second name is made.
rm -rf "$TMP/case" && mkdir "$TMP/case"
cp "$SAMPLE/MESSAGES.RA" "$TMP/case/messages.ra"
cp "$SAMPLE/MESSAGES.RA" "$TMP/case/MESSAGES.OLD"
RA="$TMP/case" run AGE 1 3 0 16 >"$TMP/out" 2>"$TMP/err"; rc=$?
check_rc $rc 0 "names in other cases"
[ "$(ls "$TMP/case" | tr '\n' ' ')" = "MESSAGES.OLD karvelox.log messages.ra " ] ||
  fail "names in other cases: the directory holds $(ls -a "$TMP/case" | tr '\n' ' ')"
copy_board "$SAMPLE/MESSAGES.RA" "$TMP/caseref"
RA="$TMP/caseref" "$NATIVE" AGE 1 3 0 16 </dev/null >/dev/null 2>&1
same "$TMP/caseref/MESSAGES.RA" "$TMP/case/messages.ra" || fail "names in other cases: not changed"

# A MESSAGES.RA that is a link stays one: its target is replaced beside it.
mkdir -p "$TMP/link/real"
cp "$SAMPLE/MESSAGES.RA" "$TMP/link/real/MESSAGES.RA"
ln -s real/MESSAGES.RA "$TMP/link/MESSAGES.RA"
RA="$TMP/link" run AGE 1 3 0 16 >"$TMP/out" 2>"$TMP/err"; rc=$?
check_rc $rc 0 "a linked board"
[ -L "$TMP/link/MESSAGES.RA" ] || fail "a linked board: the link was replaced by a file"
same "$TMP/caseref/MESSAGES.RA" "$TMP/link/real/MESSAGES.RA" ||
  fail "a linked board: target not changed"
same "$SAMPLE/MESSAGES.RA" "$TMP/link/real/messages.old" ||
  fail "a linked board: no backup beside the target"
[ "$(ls "$TMP/link")" = "MESSAGES.RA
real" ] || fail "a linked board: files beside the link: $(ls "$TMP/link")"

# Arguments arrive as typed (read from the command line as UTF-16): letters
# outside the ANSI code page, quotes, backslashes, a trailing backslash.
for value in 'Café Σπ "Ärger"' 'C:\bbs\ "quoted\" end\' ; do
  copy_board "$SAMPLE/MESSAGES.RA" "$TMP/argw"
  copy_board "$SAMPLE/MESSAGES.RA" "$TMP/argn"
  RA="$TMP/argn" "$NATIVE" SET --areas 3 "name=$value" </dev/null >/dev/null 2>&1
  RA="$TMP/argw" run SET --areas 3 "name=$value" >"$TMP/out" 2>"$TMP/err"; rc=$?
  check_rc $rc 0 "SET name=$value"
  same "$TMP/argn/MESSAGES.RA" "$TMP/argw/MESSAGES.RA" ||
    fail "SET name=$value: the area's name differs from the native build's"
done

# Ctrl-C (wine turns SIGINT into the console's event) while a prompt waits
# on standard input: the break, "^C", exit 255, the board untouched.
copy_board "$SAMPLE/MESSAGES.RA" "$TMP/brk"
mkfifo "$TMP/fifo"
sleep 60 >"$TMP/fifo" &
writer=$!
RA="$TMP/brk" "$WINE" "$EXE" READSEC <"$TMP/fifo" >"$TMP/out" 2>&1 &
pid=$!
poll "no prompt before the break" grep -q 'first message base' "$TMP/out"
kill -INT $pid
wait $pid
rc=$?
kill $writer 2>/dev/null
check_rc $rc 255 "Ctrl-C at a prompt"
tr -d '\r' <"$TMP/out" | tail -1 | grep -q '\^C$' ||
  fail "Ctrl-C at a prompt: no ^C: $(tail -c 80 "$TMP/out")"
same "$SAMPLE/MESSAGES.RA" "$TMP/brk/MESSAGES.RA" || fail "Ctrl-C at a prompt changed the board"
finish
