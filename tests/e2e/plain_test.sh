#!/bin/sh
# The real binary in plain mode through pipes: the banner, the refusals,
# the numeric settings with their files byte for byte, prompts, exit codes.
BIN=$1 BOARD=$2
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "$0")/lib.sh"
fresh() { copy_board "$BOARD/MESSAGES.RA" "$TMP/b"; }

# No parameters: the two banner lines and the hint, exit 0.
RA=$TMP "$BIN" </dev/null >"$TMP/out" 2>"$TMP/err"; rc=$?
check_rc $rc 0 "empty command line"
printf '%s\n%s\n' "$BANNER" 'Nothing to do!! Type KARVELOX ? for list of options' >"$TMP/want"
cmp -s "$TMP/out" "$TMP/want" || fail "empty command line output: $(diff "$TMP/want" "$TMP/out")"

# An unknown keyword and an unknown flag: the invalid-option line, exit 1.
for args in "NOSUCH 1 2" "-GROUP 1 2" "--bogus READSEC"; do
  RA=$TMP "$BIN" $args </dev/null >"$TMP/out"; rc=$?
  check_rc $rc 1 "$args"
  printf '%s\n%s\n' "$BANNER" "$INVALID" >"$TMP/want"
  cmp -s "$TMP/out" "$TMP/want" || fail "$args output"
done

"$BIN" --version </dev/null >"$TMP/out"; rc=$?
check_rc $rc 0 "--version"
[ "$(cat "$TMP/out")" = "KARVELOX 2.03" ] || fail "--version text"

# MENU needs a terminal: nothing on standard output, exit 1.
RA=$TMP "$BIN" menu </dev/null >"$TMP/out" 2>"$TMP/err"; rc=$?
check_rc $rc 1 "MENU in plain mode"
[ -s "$TMP/out" ] && fail "MENU in plain mode wrote to standard output"
grep -qxF 'karvelox: MENU needs a terminal: neither standard input nor standard output is one' "$TMP/err" ||
  fail "MENU message: $(cat "$TMP/err")"

# A dry run of menu mode is refused before anything is shown.
RA=$TMP "$BIN" -n MENU </dev/null >"$TMP/out" 2>"$TMP/err"; rc=$?
check_rc $rc 1 "-n MENU"
[ -s "$TMP/out" ] && fail "-n MENU wrote to standard output"
grep -qxF 'karvelox: --dry-run does not apply to MENU' "$TMP/err" || fail "-n MENU message"

# READSEC over every area: only bytes 52-53 of each record change.
fresh
RA=$TMP/b "$BIN" readsec 1 50 0 20 </dev/null >"$TMP/out"; rc=$?
check_rc $rc 0 "READSEC 1 50 0 20"
cmp -s "$TMP/b/messages.old" "$BOARD/MESSAGES.RA" || fail "messages.old is not the old file"
[ -e "$TMP/b/messtemp.ra" ] && fail "messtemp.ra left behind"
cmp -l "$BOARD/MESSAGES.RA" "$TMP/b/MESSAGES.RA" | awk '{ o = ($1 - 1) % 224; if (o != 52 && o != 53) bad++ } END { exit bad > 0 }' \
  || fail "READSEC changed bytes outside ReadSecurity"
areas=$(($(wc -c <"$BOARD/MESSAGES.RA") / 224))
grep -qxF "$areas Message Areas Changed!" "$TMP/out" || fail "READSEC count"
grep -qxF 'Message Areas 1 through 50 set to READ security of : 20' "$TMP/out" || fail "READSEC summary"
grep -qxF 'Changing Area # 8 : [Unused]' "$TMP/out" || fail "unused slot line"

# Prompts for every missing number and the value, answered on standard input.
fresh
printf '3\n5\n0\n77\n' | RA=$TMP/b "$BIN" AGE >"$TMP/out"; rc=$?
check_rc $rc 0 "AGE with prompts"
grep -qxF 'Enter first message base to modify : 3' "$TMP/out" || fail "first-area prompt"
grep -qxF 'Change message areas 3 through 5 to age of : 77' "$TMP/out" || fail "value prompt"
[ "$(field "$TMP/b/MESSAGES.RA" 5 144 1)" = 77 ] || fail "AGE not stored"

# End of input at a number prompt is input error 106; nothing is touched.
fresh
RA=$TMP/b "$BIN" AGE 1 </dev/null >"$TMP/out"; rc=$?
check_rc $rc 106 "end of input at a prompt"
grep -q '^Runtime error 106 at [0-9A-F]\{4\}:[0-9A-F]\{4\}\.$' "$TMP/out" || fail "runtime error line"
cmp -s "$TMP/b/MESSAGES.RA" "$BOARD/MESSAGES.RA" || fail "file changed after error 106"

# Refused values and a missing board: the failure line, exit 1, no file touched.
for v in 70000 x 20x ""; do
  fresh
  RA=$TMP/b "$BIN" COUNTKILL 1 2 0 "$v" </dev/null >"$TMP/out"; rc=$?
  [ -z "$v" ] || check_rc $rc 1 "COUNTKILL '$v'"
  [ -z "$v" ] || grep -qxF "$FAILURE" "$TMP/out" || fail "COUNTKILL '$v' failure line"
  cmp -s "$TMP/b/MESSAGES.RA" "$BOARD/MESSAGES.RA" || fail "COUNTKILL '$v' changed the file"
  [ -e "$TMP/b/messages.old" ] && fail "COUNTKILL '$v' made a backup"
done
RA=$TMP/nothing-here "$BIN" GROUP 1 2 0 5 </dev/null >"$TMP/out"; rc=$?
check_rc $rc 1 "missing board"
grep -qxF "$FAILURE" "$TMP/out" || fail "missing board failure line"

# A closed standard output is reported, never a silent success.
fresh
RA=$TMP/b "$BIN" GROUP 1 2 0 5 </dev/null >&- 2>"$TMP/err"; rc=$?
[ $rc -ne 0 ] || fail "closed standard output gave exit 0"
grep -q '^Runtime error' "$TMP/err" || fail "closed standard output not reported on stderr"

# A reader that goes away during a long pass: a clear exit code, the board whole.
rm -rf "$TMP/big"; mkdir "$TMP/big"
head -c $((224 * 20000)) /dev/zero >"$TMP/big/MESSAGES.RA"
RA=$TMP/big "$BIN" READSEC 1 20000 0 5 </dev/null 2>"$TMP/err" | head -c 10 >/dev/null
[ "$(wc -c <"$TMP/big/MESSAGES.RA")" -eq $((224 * 20000)) ] || fail "board torn after a closed pipe"
grep -q '^Runtime error' "$TMP/err" || fail "closed pipe not reported"

# Signals while a prompt waits: SIGINT is the break (^C, 255); SIGTERM and
# SIGHUP end the run with 128 + the signal number; the board is untouched.
for sig in INT TERM HUP; do
  fresh
  rm -f "$TMP/fifo"; mkfifo "$TMP/fifo"
  RA=$TMP/b "$BIN" READSEC <"$TMP/fifo" >"$TMP/out" 2>&1 &
  pid=$!
  exec 3>"$TMP/fifo"  # keeps the prompt waiting
  poll "SIG$sig: no prompt" grep -q 'Enter first message base' "$TMP/out"
  kill -$sig $pid
  wait $pid; rc=$?
  exec 3>&-
  case $sig in INT) want=255 ;; TERM) want=143 ;; HUP) want=129 ;; esac
  check_rc $rc $want "SIG$sig at a prompt"
  [ $sig = INT ] && { grep -q '\^C$' "$TMP/out" || fail "no ^C after SIGINT"; }
  cmp -s "$TMP/b/MESSAGES.RA" "$BOARD/MESSAGES.RA" || fail "SIG$sig changed the board"
done

# SIGTERM arriving while the file is replaced (at the rename onto
# MESSAGES.RA, the second: the first names messtemp.ra) acts once the edit
# is in place and logged: the board is new and its audit block is there.
if have_strace; then
  fresh
  RA=$TMP/b strace -f -o /dev/null -e trace=rename,renameat,renameat2 \
    -e inject=rename,renameat,renameat2:signal=SIGTERM:when=2 \
    "$BIN" AGE 1 3 0 42 </dev/null >"$TMP/out" 2>/dev/null; rc=$?
  check_rc $rc 143 "SIGTERM during the replacement"
  [ "$(field "$TMP/b/MESSAGES.RA" 1 144 1)" = 42 ] || fail "SIGTERM during the replacement: board not new"
  grep -q ' AGE 1 3 0 42 count=3$' "$TMP/b/karvelox.log" || fail "SIGTERM during the replacement: edit not logged"
else
  skip "strace cannot trace here: no signal during the replacement"
fi

finish
