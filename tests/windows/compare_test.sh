#!/bin/sh
# The same operations with the native build and with karvelox.exe under
# wine, each on its own copy of one board, one after the other: after every
# step the exit codes, standard output (CRLF taken back to LF), MESSAGES.RA,
# messages.old and the audit log (its time stamps left out) are the same,
# byte for byte. Every keyword family, LIST in its forms, the dry run, UNDO,
# SET, APPLY, the history (HISTORY, UNDO N and the versions kept), typed
# answers, refusals and run-time error numbers.
#   compare_test.sh KARVELOX.EXE NATIVE-KARVELOX SAMPLE-BOARD
EXE=$1 NATIVE=$2 SAMPLE=$3
case $EXE in /*) ;; *) EXE=$PWD/$EXE ;; esac
# shellcheck disable=SC2034  # lib.sh takes the program from BIN
BIN=$EXE
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "$0")/../e2e/lib.sh"
unset KARVELOX_HISTORY  # the history kept, as it is by default
A=$TMP/native W=$TMP/windows
copy_board "$SAMPLE/MESSAGES.RA" "$A"
copy_board "$SAMPLE/MESSAGES.RA" "$W"
: >"$TMP/input"

# The log's first line of a block holds the time: left out.
log_of() { [ -e "$1/karvelox.log" ] && sed 's/^[0-9-]* [0-9:]* UTC //' "$1/karvelox.log"; }

# in_both CMD: a shell command run in both board directories (set-up).
in_both() { (cd "$A" && eval "$1") && (cd "$W" && eval "$1"); }

# step ARGS...: one run of each build with $TMP/input as standard input.
step() {
  what="$*"
  # the time of the change UNDO names is each run's own
  timeless='s/^\(UNDO \(would \)*takes* back \)[0-9-]* [0-9:]* UTC/\1TIME UTC/'
  RA="$A" "$NATIVE" "$@" <"$TMP/input" >"$TMP/a.raw" 2>"$TMP/a.err"; ra=$?
  RA="$W" "$WINE" "$EXE" "$@" <"$TMP/input" >"$TMP/w.raw" 2>"$TMP/w.err"; rw=$?
  sed "$timeless" "$TMP/a.raw" >"$TMP/a.out"
  tr -d '\r' <"$TMP/w.raw" | sed "$timeless" >"$TMP/w.out"
  [ "$ra" = "$rw" ] || fail "$what: exit code $rw under wine, $ra natively"
  same "$TMP/a.out" "$TMP/w.out" ||
    fail "$what: output differs: $(diff "$TMP/a.out" "$TMP/w.out" | head -8)"
  # the reasons name paths in each system's form: whether there is one
  [ -s "$TMP/a.err" ] && [ ! -s "$TMP/w.err" ] && fail "$what: no reason under wine"
  [ ! -s "$TMP/a.err" ] && [ -s "$TMP/w.err" ] &&
    fail "$what: a reason under wine only: $(cat "$TMP/w.err")"
  for f in MESSAGES.RA messages.old messtemp.ra; do
    if [ -d "$A/$f" ]; then
      [ -d "$W/$f" ] || fail "$what: $f no longer a directory under wine"
    elif [ -e "$A/$f" ]; then
      same "$A/$f" "$W/$f" || fail "$what: $f differs"
    elif [ -e "$W/$f" ]; then
      fail "$what: $f only under wine"
    fi
  done
  log_of "$A" >"$TMP/a.log"
  log_of "$W" >"$TMP/w.log"
  same "$TMP/a.log" "$TMP/w.log" ||
    fail "$what: audit log differs: $(diff "$TMP/a.log" "$TMP/w.log" | head -6)"
  : >"$TMP/input"
}

# would_stop TEXT: the last step was a dry run that both builds refused as
# the real run would, with the same reason past the paths, leaving no file.
would_stop() {
  for e in a w; do
    tr -d '\r' <"$TMP/$e.err" | grep -q "the real run would stop here: .*$1" ||
      fail "$what: no \"would stop here: ...$1\" ($e): $(cat "$TMP/$e.err")"
  done
  [ "$ra" = 1 ] || fail "$what: exit code $ra, not 1"
  # the lock file stays on Windows (see locate.cpp): left out
  ls -a "$A" | grep -vx '\.karvelox\.lock' >"$TMP/a.ls"
  ls -a "$W" | grep -vx '\.karvelox\.lock' >"$TMP/w.ls"
  same "$TMP/a.ls" "$TMP/w.ls" ||
    fail "$what: the folders differ: $(diff "$TMP/a.ls" "$TMP/w.ls" | head -4)"
}

# Every keyword family on the command line.
step GROUP 1 10 0 5
step AGE 1 40 3 18
step READSEC 1 50 0 20
step WRITESEC 10 19 0 50
step SYSOPSEC 1 40 0 100
step DAYSKILL 1 40 0 30
step RECVKILL 1 40 0 7
step COUNTKILL 1 40 0 500
step READFLAGS 1 50 0 A7 ON
step WRITEFLAGS 1 50 2 B3 OFF
step SYSOPFLAGS 1 50 0 D8 NULL
step ALLFLAGS 1 50 0 C1 ON
step MESSAGETYPE 10 19 0 3
step MESSAGESTAT 1 9 0 4
step ECHOINFO 10 19 0 YES
step COMBINED 1 50 0 YES
step FILEATTACH 1 50 0 NO
step ALLOWDELS 1 50 0 YES
step REALNAMES 1 50 0
step PICKALIAS 1 50 0
step HANDLES 1 50 0
# Answers typed at the prompts, the keyword in lower case.
printf '1\n5\n0\n33\n' >"$TMP/input"
step readsec
# Listing and the dry run change nothing.
step LIST 1 40 3
step LIST --csv
step LIST --json
step -n READSEC 1 50 0 99
step --dry-run UNDO
# UNDO both ways.
step UNDO
step UNDO
# SET with a pattern and several columns; APPLY of an edited listing.
step SET --name '*a*' read_security=42 toggles=ECD
step SET --areas 3 'name=Café Ünïcode ░▒▓'
step LIST 3 3
RA="$A" "$NATIVE" LIST --csv </dev/null 2>/dev/null |
  awk -F, -v OFS=, 'NR > 1 && NR < 5 { $5 = 7 } { print }' >"$TMP/edited.csv"
step APPLY "$TMP/edited.csv"
# The history: the versions kept by every change above, listed (times
# left out: the runs are not at the same second), one put back.
RA="$A" "$NATIVE" HISTORY </dev/null 2>&1 | sed 's/[0-9-]* [0-9:]* UTC//' >"$TMP/a.hist"
RA="$W" "$WINE" "$EXE" HISTORY </dev/null 2>&1 | tr -d '\r' | sed 's/[0-9-]* [0-9:]* UTC//' >"$TMP/w.hist"
same "$TMP/a.hist" "$TMP/w.hist" || fail "HISTORY differs: $(diff "$TMP/a.hist" "$TMP/w.hist" | head -6)"
step UNDO 3
ls "$A/karvelox.history" | sed 's/-.*//' >"$TMP/a.versions"
ls "$W/karvelox.history" | sed 's/-.*//' >"$TMP/w.versions"
same "$TMP/a.versions" "$TMP/w.versions" || fail "the kept versions differ in number or order"
for v in $(cat "$TMP/a.versions"); do
  same "$A/karvelox.history/$v"-* "$W/karvelox.history/$v"-* || fail "kept version $v differs"
done
# Refusals: values out of range, an unknown keyword and flag, no board.
step AGE 1 5 0 300
step READSEC 1 5 0 70000
step NOSUCH 1 2
step --bogus READSEC
step
step --version
in_both 'mkdir empty'
A=$A/empty W=$W/empty step READSEC 1 5 0 1
in_both 'rmdir empty'
# A write-protected MESSAGES.RA is refused; a directory named messtemp.ra
# stops the run with error 5. (A read-only messages.old is where the two
# differ: Windows clears our own backup's attribute, owners_test.sh.)
in_both 'chmod 444 MESSAGES.RA'
step READSEC 1 5 0 2
# The dry run refuses each of these as the real run would, writing nothing.
in_both 'chmod 644 MESSAGES.RA && rm -f messtemp.ra && mkdir messtemp.ra'
step -n READSEC 1 5 0 4
would_stop "messtemp.ra is a directory"
step READSEC 1 5 0 4
in_both 'rmdir messtemp.ra && mv messages.old old.kept && mkdir messages.old'
step -n READSEC 1 5 0 4
would_stop "messages.old is a directory"
in_both 'rmdir messages.old && mv old.kept messages.old'
if [ "$(id -u)" != 0 ]; then
  in_both 'chmod 555 .'
  step -n READSEC 1 5 0 4
  would_stop "cannot be written"
  in_both 'chmod 755 .'
else
  skip "running as root: a folder that cannot be written is not refused by either build"
fi
step READSEC 1 5 0 5
finish
