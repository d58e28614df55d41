# shellcheck shell=sh
# Shared by every end-to-end script, sourced first (after BIN is set): a
# scratch directory, failures named with the script and counted, exit codes,
# the banner and the program's fixed lines, boards built, copied and read
# back, polling, and the checks of the fault scripts. Terminal scripts then
# source termlib.sh, which adds the tmux pane.

SCRIPT=$(basename "$0")
# shellcheck disable=SC2034  # the scripts' own folder, for what they run
E2E=$(cd "$(dirname "$0")" && pwd)
case $BIN in /*) ;; *) BIN=$PWD/$BIN ;; esac
TMP=$(mktemp -d) || exit 1
# cleanup runs at the end whatever happens; termlib.sh adds its servers.
cleanup() { rm -rf "$TMP"; }
trap cleanup EXIT
trap 'exit 1' INT TERM HUP
# The history folder is the subject of history_test.sh alone, which turns it
# on; elsewhere a board directory holds just the files each script names.
export KARVELOX_HISTORY=off

# ---- failures ---------------------------------------------------------------------

fails=0
FAIL_STOPS=
# fail WHAT: one failure, named with the script, on standard error. The
# script goes on and finish reports the count; where FAIL_STOPS is set (the
# terminal scripts, whose next step depends on the last) show_state says
# what the program left and the script stops at once.
fail() {
  echo "FAIL $SCRIPT: $*" >&2
  fails=$((fails + 1))
  if [ -n "$FAIL_STOPS" ]; then
    show_state >&2
    exit 1
  fi
}
show_state() { :; }
skip() { echo "SKIP $SCRIPT: $*"; }
# skip_all WHY: the script cannot run here; it ends as passed.
skip_all() { skip "$*"; exit 0; }
# check_rc GOT WANT WHAT
check_rc() { [ "$1" = "$2" ] || fail "$3: exit code $1, expected $2"; }
# finish: the last line of every script; exit 1 when anything failed.
finish() {
  [ "$fails" -eq 0 ] && exit 0
  echo "$SCRIPT: $fails failures" >&2
  exit 1
}

# ---- what the program writes --------------------------------------------------------

BANNER1='      KARVELOX; Remote Access Global Message Area Modifier,  Version 2.03'
BANNER2='      for Remote Access 2.0X,   by Quarn INC.                April 1994'
# shellcheck disable=SC2034
BANNER="$BANNER1
$BANNER2"
# shellcheck disable=SC2034  # used by the scripts that source this one
FAILURE='MESSAGES.RA not found!! Please check your RA environment setting!!'
# shellcheck disable=SC2034
INVALID='Invalid OPTION, Please Re-Enter or KARVELOX ? for HELP!!'
# shellcheck disable=SC2034
BUSY='MESSAGES.RA is in use by another run; nothing changed.'

# ---- boards -------------------------------------------------------------------------

# record NAME GROUP [FILL]: one 224-byte record with that name and group
# (0-255); every other byte is FILL (octal, 000 unless given). The build's
# mkboard writes it, beside the program (MKBOARD names another).
MKBOARD=${MKBOARD:-$(dirname "$BIN")/mkboard}
record() { "$MKBOARD" --record "$1" "$2" "${3:-000}"; }
# make_board DIR N: DIR/MESSAGES.RA with N areas "Area 1" ..., group 1,
# every other byte 0.
make_board() {
  mkdir -p "$1"
  n=1
  while [ $n -le "$2" ]; do
    record "Area $n" 1
    n=$((n + 1))
  done >"$1/MESSAGES.RA"
}
# copy_board FILE DIR: DIR made anew, holding a copy of FILE as MESSAGES.RA.
copy_board() { rm -rf "$2" && mkdir "$2" && cp "$1" "$2/MESSAGES.RA"; }
# repeat_board SRC N DST: N records, the records of SRC over and over.
repeat_board() {
  cp "$1" "$3.seed"
  while [ "$(wc -c <"$3.seed")" -lt $(($2 * 224)) ]; do
    cat "$3.seed" "$3.seed" >"$3.twice" && mv "$3.twice" "$3.seed"
  done
  head -c $(($2 * 224)) "$3.seed" >"$3"
  rm -f "$3.seed"
}
# new_board SAMPLE: BOARD becomes a scratch copy of the sample board, or a
# board of ten areas when the sample is missing or empty.
new_board() {
  BOARD=$TMP/board
  rm -rf "$BOARD"
  if [ -s "$1/MESSAGES.RA" ]; then
    cp -R "$1" "$BOARD"
  else
    make_board "$BOARD" 10
  fi
}

# field FILE AREA OFFSET WIDTH: the unsigned little-endian field, decimal.
field() {
  od -A n -t u1 -j $((($2 - 1) * 224 + $3)) -N "$4" "$1" |
    awk '{ v = 0; for (i = NF; i >= 1; i--) v = v * 256 + $i; print v }'
}
# u16 FILE AREA OFFSET: a 16-bit field.
u16() { field "$1" "$2" "$3" 2; }

# ---- files --------------------------------------------------------------------------

# same A B: byte for byte equal.
same() { cmp -s "$1" "$2"; }
# expect_same A B WHAT: equal, else a failure that shows the difference.
expect_same() { same "$1" "$2" || fail "$3: $(diff "$1" "$2" | head -20)"; }

# only_files WHAT DIR NAMES...: the directory holds exactly these names.
only_files() {
  what=$1 d=$2
  shift 2
  want=$(printf '%s\n' "$@" | sort)
  # shellcheck disable=SC2012  # the names here are plain
  have=$(ls -A "$d" | sort)
  [ "$have" = "$want" ] || fail "$what: files left: $(echo "$have" | tr '\n' ' ')"
}

# snapshot DIR: the directory itself and each entry (inode, size, mode,
# owner, links, times), then the bytes of each file.
snapshot() {
  find "$1" -maxdepth 1 -exec stat -c '%n %i %s %a %u %g %h %y %z' {} + | sort
  for f in "$1"/* "$1"/.[!.]*; do [ -f "$f" ] && cksum "$f"; done
}

# whole_board WHAT DIR OLD NEW OLDER: after a stop, MESSAGES.RA is exactly
# OLD or NEW (state gets "old" or "new") and messages.old exactly OLDER (the
# backup before the run, or absent when OLDER is "none") or OLD; a new
# MESSAGES.RA has OLD beside it.
whole_board() {
  if [ ! -f "$2/MESSAGES.RA" ] || [ -L "$2/MESSAGES.RA" ]; then
    fail "$1: MESSAGES.RA missing"
    return 1
  fi
  if same "$2/MESSAGES.RA" "$3"; then
    state=old
  elif same "$2/MESSAGES.RA" "$4"; then
    state=new
  else
    fail "$1: MESSAGES.RA torn ($(wc -c <"$2/MESSAGES.RA") bytes, neither old nor new)"
    return 1
  fi
  if [ -e "$2/messages.old" ]; then
    if same "$2/messages.old" "$3"; then
      backup=old
    elif [ "$5" != none ] && same "$2/messages.old" "$5"; then
      backup=older
    else
      fail "$1: messages.old torn"
      return 1
    fi
  else
    backup=none
    [ "$5" = none ] || { fail "$1: messages.old lost"; return 1; }
  fi
  # Stopped between the rename into place and the backup's rename: the
  # replaced board waits under a kept name, for the next run to settle.
  kept=
  for k in "$2"/.karvelox-kept-*.tmp; do
    [ -f "$k" ] && same "$k" "$3" && kept=$k
  done
  [ $state = new ] && [ -n "$kept" ] && [ $backup != old ] && backup=kept
  [ $state = new ] && [ $backup != old ] && [ $backup != kept ] &&
    { fail "$1: new MESSAGES.RA without its backup"; return 1; }
  return 0
}

# drop_count_note FILE: FILE (standard error) without the note a keyword
# operation adds when fewer areas changed than its count line counts.
drop_count_note() {
  grep -Ev '^karvelox: (nothing written: every selected area already held the value|[0-9]+ changed, [0-9]+ already held the value)$' \
    "$1" >"$1.kept"
  mv "$1.kept" "$1"
}

# A sanitizer report on standard error is a failure whatever the exit code
# (the sanitizer's own exit code is 1, which is also the failure line's).
no_sanitizer_report() {
  if grep -qE 'Sanitizer|runtime error:|LeakSanitizer' "$1" 2>/dev/null; then
    fail "$2: sanitizer report: $(head -5 "$1")"
  fi
}

# ---- waiting ------------------------------------------------------------------------

# poll WHAT COMMAND...: runs COMMAND every POLL_STEP seconds (0.1 unless
# set) until it succeeds; after 30 s that is a failure (WHAT) and poll
# returns 1.
poll() {
  poll_what=$1
  shift
  poll_end=$(($(date +%s) + 30))
  until "$@"; do
    [ "$(date +%s)" -lt $poll_end ] || { fail "$poll_what"; return 1; }
    sleep "${POLL_STEP:-0.1}"
  done
}

# reader_gone COMMAND...: runs COMMAND with standard output a pipe whose
# reader has closed its end before COMMAND starts; returns its exit code.
reader_gone() {
  rm -f "$TMP/gone" "$TMP/gone.rc" && mkfifo "$TMP/gone"
  {
    read -r _ <"$TMP/gone"  # the reader has closed its end
    "$@"
    echo $? >"$TMP/gone.rc"
  } | {
    exec 0<&-
    echo closed >"$TMP/gone"
  }
  return "$(cat "$TMP/gone.rc")"
}

# ---- the tools the fault scripts use ----------------------------------------------

# strace that may trace and tamper here (ptrace can be refused).
have_strace() {
  command -v strace >/dev/null 2>&1 && strace -qq -o /dev/null true 2>/dev/null
}

# own_calls TRACE: a trace of strace -f cut to the run's own thread (the
# first process id), which is how strace counts the calls it injects into:
# each thread apart. The program's second thread only reads and lets go
# of files whose names are gone.
own_calls() {
  awk 'NR == 1 { own = $1 } $1 == own' "$1" >"$1.own" && mv "$1.own" "$1"
}

# A private mount namespace where mounting is allowed.
have_unshare_mount() {
  command -v unshare >/dev/null 2>&1 &&
    unshare -m sh -c "mount -t tmpfs -o size=64k tmpfs '$TMP' && umount '$TMP'" 2>/dev/null
}

# A number from 0 to $1 - 1 that the shell's lack of RANDOM does not hide.
random_below() {
  od -A n -t u4 -N 4 /dev/urandom | awk -v n="$1" '{ print $1 % n }'
}

# ---- boards that number their own areas -------------------------------------------

# number_areas FILE N...: the first word of record 1, 2, ... of FILE becomes
# N (little-endian, 0-65535), the board's own number of the area; "-"
# leaves a record as it is.
# shellcheck disable=SC2059  # the formats hold octal escapes on purpose
number_areas() {
  na_file=$1 na_at=0
  shift
  for na_n in "$@"; do
    if [ "$na_n" != - ]; then
      printf "\\$(printf %03o $((na_n % 256)))\\$(printf %03o $((na_n / 256)))" |
        dd of="$na_file" bs=1 seek=$((na_at * 224)) conv=notrunc 2>/dev/null
    fi
    na_at=$((na_at + 1))
  done
}
