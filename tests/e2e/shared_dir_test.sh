#!/bin/sh
# shellcheck disable=SC2317  # the predicates that poll runs
# A board directory shared with other users and other programs, through
# the real binary run as root beside a second user (uid 65534):
# - files that user plants beside the board (links, FIFOs, directories as
#   karvelox.log, MESSAGES.RA, messages.old, messtemp.ra, karvelox.history
#   and the versions in it) never make root read or write outside the
#   board; the sysop's own links keep working;
# - a log path that is a file of the board is refused with the warning;
# - control bytes in a reported path never reach standard error raw;
# - a lock that user can take with read access never blocks a change,
#   while two runs of root's still wait for each other;
# - an edit another program makes while a run (SET and APPLY too, or
#   UNDO) waits in its flush is never thrown away;
# - a run that changes no byte writes nothing and keeps the backup;
# - the dry run refuses what the real run refuses;
# - a closed output pipe, a board far too large and a torn board under
#   UNDO end the run cleanly with the board as it was.
# Arguments: $1 the binary, $2 the sample board.
BIN=$1 BOARD=$2
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "$0")/lib.sh"
chmod 0755 "$TMP"  # uid 65534 must reach the boards below
unset RA KARVELOX_LOCK_WAIT
AREAS=$(($(wc -c <"$BOARD/MESSAGES.RA") / 224))
WARN='karvelox: warning: cannot write the audit log'
# The directory kinds another user can write: world-writable with and
# without the sticky bit, and group-writable for that user's group.
SHARED="1777:0 0777:0 0775:65534"

OTHER_WORDS="setpriv --reuid=65534 --regid=65534 --clear-groups"
# shellcheck disable=SC2086  # the words of a command
other() { $OTHER_WORDS "$@"; }
ROOT='' OTHER=''
[ "$(id -u)" = 0 ] && ROOT=yes OTHER=yes
if [ -z "$ROOT" ]; then
  skip "not root: no cases with a second user"
elif ! command -v setpriv >/dev/null 2>&1 || ! other true </dev/null 2>/dev/null; then
  skip "setpriv cannot switch to uid 65534 here: no cases with a second user"
  OTHER=
fi

# The sample board with area 1 named as a shell command: text that must
# never land in a file outside the board.
cp "$BOARD/MESSAGES.RA" "$TMP/sample"
printf '\017x;touch PWNED;#' | dd of="$TMP/sample" bs=1 seek=4 conv=notrunc 2>/dev/null

# newdir DIR MODE GROUP: an empty directory (root's when root) with that
# mode and group.
newdir() {
  rm -rf "$1" && mkdir "$1" || return 1
  [ -z "$ROOT" ] || chown "0:$3" "$1"
  chmod "$2" "$1"
}
# board DIR: the sample board as DIR/MESSAGES.RA, 0644.
board() { cp "$TMP/sample" "$1/MESSAGES.RA" && chmod 0644 "$1/MESSAGES.RA"; }

# kx DIR LOG WORDS...: one run on the board in DIR with KARVELOX_LOG=LOG
# ("default": empty), as root or, with AS=$OTHER_WORDS, as uid 65534;
# standard output and error in out and err, the exit code in rc.
AS=
kx() {
  kx_dir=$1 kx_log=$2
  shift 2
  [ "$kx_log" = default ] && kx_log=
  # shellcheck disable=SC2086  # the words of a command
  RA=$kx_dir KARVELOX_LOG=$kx_log timeout 20 $AS "$BIN" "$@" </dev/null >"$TMP/out" 2>"$TMP/err"
  rc=$?
}

# One audit-log warning on standard error.
warned_once() {
  n=$(grep -c "$WARN" "$TMP/err")
  [ "$n" = 1 ] || fail "$1: $n log warnings: $(cat "$TMP/err")"
}
# changed WHAT FILE VALUE: areas 1 and 2 of FILE hold VALUE as read security.
changed() {
  { [ "$(field "$2" 1 52 2)" = "$3" ] && [ "$(field "$2" 2 52 2)" = "$3" ]; } ||
    fail "$1: the change is not in the board"
}

# What a run writes when there is no board at all: a refused link must
# look the same on standard output.
mkdir "$TMP/empty"
RA=$TMP/empty KARVELOX_LOG=off "$BIN" READSEC 1 2 0 20 </dev/null >"$TMP/ref-fail" 2>/dev/null
[ "$(tail -1 "$TMP/ref-fail")" = "$FAILURE" ] || fail "a missing board: $(tail -1 "$TMP/ref-fail")"

# root's private files: a directory only root may enter, with a shell
# start-up file, standing for a home directory.
home() {
  newdir "$TMP/home" 0700 0
  printf '# root login\nPATH=/usr/bin:/bin\n' >"$TMP/home/.profile"
  cp "$TMP/home/.profile" "$TMP/profile"
}

# ---- karvelox.log planted by uid 65534 -------------------------------------
plant_log() {  # KIND DIR
  case $1 in
    link) other ln -s "$TMP/home/.profile" "$2/karvelox.log" ;;
    link-to-missing) other ln -s "$TMP/home/.bash_login" "$2/karvelox.log" ;;
    fifo) other mkfifo "$2/karvelox.log" ;;
    directory) other mkdir "$2/karvelox.log" ;;
  esac </dev/null
}
planted_log() {
  D=$TMP/shared
  for kind in $SHARED; do
    for plant in link link-to-missing fifo directory; do
      about="karvelox.log as a $plant in a ${kind%:*} directory"
      home
      newdir "$D" "${kind%:*}" "${kind#*:}"
      board "$D"
      plant_log $plant "$D" || { fail "$about: uid 65534 could not plant it"; continue; }
      kx "$D" default READSEC 1 2 0 20
      check_rc $rc 0 "$about"
      changed "$about" "$D/MESSAGES.RA" 20
      warned_once "$about"
      same "$TMP/home/.profile" "$TMP/profile" || fail "$about: root's start-up file changed"
      [ -e "$TMP/home/.bash_login" ] && fail "$about: the missing target was created"
      only_files "$about: root's directory" "$TMP/home" .profile
    done
  done
}

# A new karvelox.log gives no more access than MESSAGES.RA has, and never
# execute: each value the board's mode, under a umask that takes nothing.
log_mode() {
  D=$TMP/plain
  for mode in 600 640 664 755; do
    newdir "$D" 0755 0
    board "$D"
    chmod "$mode" "$D/MESSAGES.RA"
    (umask 0; kx "$D" default READSEC 1 2 0 20; exit $rc)
    check_rc $? 0 "log beside a $mode board"
    if [ ! -f "$D/karvelox.log" ]; then
      fail "log beside a $mode board: no karvelox.log"
      continue
    fi
    got=$(stat -c %a "$D/karvelox.log")
    [ $((0$got & ~(0$mode & 0666))) = 0 ] || fail "log beside a $mode board: karvelox.log is $got"
  done
}

# ---- MESSAGES.RA as a link -------------------------------------------------
# The board behind the link: a file in a directory only root may enter.
secret() {
  newdir "$TMP/secret" 0700 0
  cp "$TMP/sample" "$TMP/secret/target.ra"
}
# link_refused WHAT DIR...: the refusal; nothing made in the target's
# directory nor in any DIR (which holds the names in DIR.names).
link_refused() {
  about=$1
  shift
  check_rc $rc 1 "$about"
  same "$TMP/out" "$TMP/ref-fail" || fail "$about: standard output: $(tail -1 "$TMP/out")"
  grep -q 'not following' "$TMP/err" || fail "$about: no reason on standard error: $(cat "$TMP/err")"
  same "$TMP/secret/target.ra" "$TMP/sample" || fail "$about: the link's target changed"
  only_files "$about: the target's directory" "$TMP/secret" target.ra
  # shellcheck disable=SC2046  # the names
  for d in "$@"; do only_files "$about: $(basename "$d")" "$d" $(cat "$d.names"); done
}
link_followed() {
  check_rc $rc 0 "$1"
  [ -L "$D/MESSAGES.RA" ] || fail "$1: MESSAGES.RA is no longer a link"
  changed "$1" "$TMP/secret/target.ra" 20
}
# Each line: the directory's mode (the link made under the first, then the
# mode set to the second), its group, its owner, who makes the link, and
# the outcome.
LINKS="1777 0 0 65534 refused
0777 0 0 65534 refused
0775 65534 0 65534 refused
1777 0 0 0 followed
0777 0 0 0 followed
0775 65534 0 0 followed
0777 65534 65534 65534 followed
0777/0755 0 0 65534 followed"
board_link() {
  D=$TMP/shared
  while read -r mode group owner maker outcome; do
    about="MESSAGES.RA a link by uid $maker in a $mode directory of uid $owner"
    secret
    newdir "$D" "${mode%/*}" "$group"
    chown "$owner" "$D"
    if [ "$maker" = 0 ]; then
      ln -s "$TMP/secret/target.ra" "$D/MESSAGES.RA"
    else
      other ln -s "$TMP/secret/target.ra" "$D/MESSAGES.RA" </dev/null
    fi
    chmod "${mode#*/}" "$D"
    echo MESSAGES.RA >"$D.names"
    kx "$D" default READSEC 1 2 0 20
    if [ "$outcome" = refused ]; then link_refused "$about" "$D"; else link_followed "$about"; fi
  done <<EOF
$LINKS
EOF
  # A chain: root's link in root's own directory to a link uid 65534 made
  # in a shared one.
  for kind in $SHARED; do
    about="a chain through a link by uid 65534 in a ${kind%:*} directory"
    secret
    newdir "$TMP/ra" 0755 0
    newdir "$D" "${kind%:*}" "${kind#*:}"
    other ln -s "$TMP/secret/target.ra" "$D/hop.ra" </dev/null
    ln -s "$D/hop.ra" "$TMP/ra/MESSAGES.RA"
    echo MESSAGES.RA >"$TMP/ra.names"
    echo hop.ra >"$D.names"
    kx "$TMP/ra" default READSEC 1 2 0 20
    link_refused "$about" "$TMP/ra" "$D"
  done
}

# ---- messages.old, messtemp.ra and temporary names planted by uid 65534 ---
# Each line: the name, what stands there, and the target of a link.
COMPANIONS="messages.old link /dev/null
messages.old link $TMP/secret/root.key
messages.old fifo -
messtemp.ra link $TMP/secret/root.key
messtemp.ra fifo -"
# The other names a run makes beside the board (a temporary name for the
# backup's link, say), as a trace of an undisturbed run shows them.
temporary_names() {
  D=$TMP/plain
  newdir "$D" 0755 0
  board "$D"
  RA=$D KARVELOX_LOG=off strace -f -qq -e signal=none -o "$TMP/names" \
    -e trace=open,openat,link,linkat,rename,renameat,renameat2,mkdir,mkdirat,symlink,symlinkat \
    "$BIN" READSEC 1 2 0 20 </dev/null >/dev/null 2>&1
  # the folders of RA's path are opened one by one too: not names in it
  echo "$D" | tr / '\n' | grep -v '^$' >"$TMP/path-names"
  grep -oE '"[^"]*"' "$TMP/names" | tr -d '"' | sed "s|^$D/||" | grep -v / |
    grep -vx -e '' -e . -e MESSAGES.RA -e messages.old -e messtemp.ra -e karvelox.log |
    grep -vxF -f "$TMP/path-names" | sort -u
}
planted_companions() {
  if have_strace; then
    for name in $(temporary_names); do
      COMPANIONS="$COMPANIONS
$name link $TMP/secret/root.key
$name fifo -"
    done
  else
    skip "strace missing or not allowed to trace here: no temporary names planted"
  fi
  D=$TMP/shared
  for kind in $SHARED; do
    while read -r name plant target; do
      to=
      [ "$target" = - ] || to=" to $target"
      about="$name as a $plant$to in a ${kind%:*} directory"
      secret
      printf 'root secret\n' >"$TMP/secret/root.key"
      newdir "$D" "${kind%:*}" "${kind#*:}"
      board "$D"
      if [ "$plant" = link ]; then
        other ln -s "$target" "$D/$name" </dev/null
      else
        other mkfifo "$D/$name" </dev/null
      fi
      kx "$D" off READSEC 1 2 0 20
      check_rc $rc 0 "$about"
      changed "$about" "$D/MESSAGES.RA" 20
      [ -c /dev/null ] || fail "$about: /dev/null is no longer a device"
      [ "$(cat "$TMP/secret/root.key")" = "root secret" ] || fail "$about: the link's target changed"
      only_files "$about: the target's directory" "$TMP/secret" target.ra root.key
      if [ -L "$D/messages.old" ] || [ ! -f "$D/messages.old" ]; then
        fail "$about: messages.old is not a regular file"
      else
        same "$D/messages.old" "$TMP/sample" || fail "$about: messages.old is not the old board"
      fi
      only_files "$about" "$D" MESSAGES.RA messages.old
    done <<EOF
$COMPANIONS
EOF
  done
}

# ---- karvelox.history planted by uid 65534 ---------------------------------
# With the history on: a folder of that name that is a link (to root's
# files, or to nothing), a FIFO or a file, or a directory that user owns, is
# never followed nor written into: one warning, the edit stands, HISTORY and
# UNDO N refuse it. In a folder of root's that user may write (beside a 0666
# board), a version's name replaced by a link or a FIFO is never followed:
# its name goes with one warning, and the new version is kept.
HWARN='karvelox: warning: cannot keep the history in'
# plant_history KIND DIR: uid 65534's thing named karvelox.history in DIR.
plant_history() {
  case $1 in
    link) other ln -s "$TMP/secret" "$2/karvelox.history" ;;
    link-to-missing) other ln -s "$TMP/home/versions" "$2/karvelox.history" ;;
    fifo) other mkfifo "$2/karvelox.history" ;;
    file) other sh -c "echo theirs >'$2/karvelox.history'" ;;
    directory) other mkdir -m 0777 "$2/karvelox.history" ;;
    closed-directory) other mkdir -m 0755 "$2/karvelox.history" ;;
  esac </dev/null
}
planted_history() {
  D=$TMP/shared
  export KARVELOX_HISTORY=on
  for kind in $SHARED; do
    for plant in link link-to-missing fifo file directory closed-directory; do
      about="karvelox.history as a $plant in a ${kind%:*} directory"
      home
      secret
      newdir "$D" "${kind%:*}" "${kind#*:}"
      board "$D"
      plant_history $plant "$D" || { fail "$about: uid 65534 could not plant it"; continue; }
      kx "$D" off READSEC 1 2 0 20
      check_rc $rc 0 "$about"
      changed "$about" "$D/MESSAGES.RA" 20
      n=$(grep -c "$HWARN" "$TMP/err")
      [ "$n" = 1 ] || fail "$about: $n history warnings: $(cat "$TMP/err")"
      only_files "$about: the link's target" "$TMP/secret" target.ra
      same "$TMP/secret/target.ra" "$TMP/sample" || fail "$about: the link's target changed"
      only_files "$about: root's directory" "$TMP/home" .profile
      case $plant in
        *directory) only_files "$about: their folder" "$D/karvelox.history" ;;
        file) [ "$(cat "$D/karvelox.history")" = theirs ] || fail "$about: their file changed" ;;
      esac
      cp "$D/MESSAGES.RA" "$TMP/now"
      for words in HISTORY "UNDO 1"; do
        # shellcheck disable=SC2086  # the words of a command
        kx "$D" off $words
        check_rc $rc 1 "$about: $words"
        grep -q 'history cannot be read' "$TMP/out" || fail "$about: $words: $(tail -1 "$TMP/out")"
        same "$D/MESSAGES.RA" "$TMP/now" || fail "$about: $words changed the board"
      done
    done
  done
  # root's folder beside a 0666 board: that user may write it
  for plant in link fifo; do
    about="a version's name holding a $plant"
    secret
    printf 'root secret\n' >"$TMP/secret/root.key"
    newdir "$D" 1777 0
    board "$D"
    chmod 0666 "$D/MESSAGES.RA"
    kx "$D" off READSEC 1 2 0 20 && kx "$D" off READSEC 1 2 0 21
    v=$(cd "$D/karvelox.history" && ls | head -1)
    [ -n "$v" ] || { fail "$about: no version kept"; continue; }
    other sh -c "rm -f '$D/karvelox.history/$v' && case $plant in
      link) ln -s '$TMP/secret/root.key' '$D/karvelox.history/$v' ;;
      fifo) mkfifo '$D/karvelox.history/$v' ;; esac" </dev/null
    kx "$D" off READSEC 1 2 0 22
    check_rc $rc 0 "$about"
    changed "$about" "$D/MESSAGES.RA" 22
    n=$(grep -c "karvelox.history: $v held a link or no regular file" "$TMP/err")
    [ "$n" = 1 ] || fail "$about: $n warnings: $(cat "$TMP/err")"
    [ "$(cat "$TMP/secret/root.key")" = "root secret" ] || fail "$about: the link's target changed"
    [ -e "$D/karvelox.history/$v" ] || [ -L "$D/karvelox.history/$v" ] && fail "$about: the name stayed"
    [ "$(find "$D/karvelox.history" -type f -name '*.ra' | wc -l)" = 2 ] || fail "$about: versions left"
    kx "$D" off UNDO 1
    check_rc $rc 0 "$about: UNDO 1"
    changed "$about: UNDO 1" "$D/MESSAGES.RA" 21
  done
  export KARVELOX_HISTORY=off
}

# ---- KARVELOX_LOG naming a file of the board ------------------------------
log_on_board() {
  D=$TMP/plain
  for log in MESSAGES.RA messages.old link hardlink; do
    about="KARVELOX_LOG as $log"
    newdir "$D" 0755 0
    board "$D"
    cp "$TMP/sample" "$D/messages.old"
    rm -f "$TMP/board.log"
    case $log in
      link) ln -s "$D/MESSAGES.RA" "$TMP/board.log"; path=$TMP/board.log ;;
      hardlink) ln "$D/MESSAGES.RA" "$TMP/board.log"; path=$TMP/board.log ;;
      *) path=$D/$log ;;
    esac
    kx "$D" "$path" READSEC 1 2 0 20
    check_rc $rc 0 "$about"
    warned_once "$about"
    changed "$about" "$D/MESSAGES.RA" 20
    for f in MESSAGES.RA messages.old; do
      [ "$(wc -c <"$D/$f")" = $((AREAS * 224)) ] || fail "$about: $f holds $(wc -c <"$D/$f") bytes"
    done
    kx "$D" "$path" READSEC 1 2 0 30
    check_rc $rc 0 "$about: the next run"
    changed "$about: the next run" "$D/MESSAGES.RA" 30
  done
}

# ---- control bytes in paths on standard error -----------------------------
# Each line: a name holding control bytes (printf text), the readable part
# that must still be shown, and where the name is used.
CONTROLS='o\033]0;PWNED\007 ]0;PWNED ra
c\033[2J\033[H [2J ra
l\033]0;PWNED\007 ]0;PWNED log'
control_bytes() {
  while read -r raw shown use; do
    # shellcheck disable=SC2059  # the table holds printf text
    name=$(printf "$raw")
    about="control bytes in the $use path ($shown)"
    if [ "$use" = ra ]; then
      mkdir "$TMP/$name"
      RA=$TMP/$name KARVELOX_LOG=off timeout 20 "$BIN" READSEC 1 2 0 20 </dev/null >"$TMP/out" 2>"$TMP/err"
      check_rc $? 1 "$about"
    else
      newdir "$TMP/plain" 0755 0
      board "$TMP/plain"
      RA=$TMP/plain KARVELOX_LOG="$TMP/$name/x.log" timeout 20 "$BIN" READSEC 1 2 0 20 \
        </dev/null >"$TMP/out" 2>"$TMP/err"
      check_rc $? 0 "$about"
      warned_once "$about"
    fi
    [ "$(tr -d -c '\033\007' <"$TMP/err" | wc -c)" = 0 ] ||
      fail "$about: raw control bytes on standard error: $(od -c "$TMP/err" | head -3)"
    grep -qF "$shown" "$TMP/err" || fail "$about: the path is not named: $(cat "$TMP/err")"
  done <<EOF
$CONTROLS
EOF
}

# ---- the lock ---------------------------------------------------------------
# hold FILE HOW: uid 65534 opens FILE for reading and locks it (flock-s,
# flock-x, or lockf: a POSIX read lock) for 10 s; "locked" in held once
# it holds. The holder is one process: killing it lets go.
# shellcheck disable=SC2086  # the words of a command
hold() {
  if [ "$2" = lockf ]; then
    $OTHER_WORDS "$PY" -c 'import fcntl, os, sys, time
fd = os.open(sys.argv[1], os.O_RDONLY)
fcntl.lockf(fd, fcntl.LOCK_SH)
print("locked", flush=True)
time.sleep(10)' "$1" </dev/null >"$TMP/held" 2>/dev/null &
  else
    $OTHER_WORDS sh -c 'exec 8<"$1" && flock '"${2#flock}"' 8 && echo locked && exec sleep 10' sh "$1" \
      </dev/null >"$TMP/held" 2>/dev/null &
  fi
  holder=$!
}
locked() { grep -q locked "$TMP/held"; }
# The traced run has entered a flush.
flushing() { grep -qsE '(fsync|fdatasync)\(' "$TMP/trace"; }
# A python3 that uid 65534 may run (the first on PATH may be in root's home).
PY=
if [ -n "$OTHER" ]; then
  for d in $(echo "$PATH" | tr ':' ' '); do
    other "$d/python3" -c pass </dev/null 2>/dev/null && { PY=$d/python3; break; }
  done
fi
readers_lock() {
  R=$TMP/readonly
  newdir "$R" 0755 0
  board "$R"
  kx "$R" default READSEC 1 2 0 20  # leaves messages.old and karvelox.log
  check_rc $rc 0 "a first run"
  hows="flock-s flock-x"
  if [ -n "$PY" ]; then
    hows="$hows lockf"
  else
    skip "python3 missing for uid 65534: no POSIX read lock"
  fi
  v=20
  # shellcheck disable=SC2012  # the names here are plain
  for f in . $(ls -A "$R"); do
    other sh -c 'exec 8<"$1"' sh "$R/$f" </dev/null 2>/dev/null || continue
    for how in $hows; do
      about="uid 65534 holding $f ($how)"
      hold "$R/$f" "$how"
      if poll "$about" locked; then
        v=$((v + 1))
        RA=$R KARVELOX_LOG=off KARVELOX_LOCK_WAIT=1 timeout 20 "$BIN" READSEC 1 2 0 $v \
          </dev/null >"$TMP/out" 2>"$TMP/err"
        check_rc $? 0 "$about"
        changed "$about" "$R/MESSAGES.RA" $v
      fi
      kill "$holder" 2>/dev/null
      wait "$holder" 2>/dev/null
    done
  done

  # A lock file uid 65534 planted in a directory anyone may write, and
  # holds: its name goes, the run takes a new one and completes.
  W=$TMP/shared-lock
  newdir "$W" 1777 0
  board "$W"
  other sh -c ': >"$1/.karvelox.lock"' sh "$W" </dev/null
  hold "$W/.karvelox.lock" flock-x
  if poll "uid 65534 holding a planted lock file" locked; then
    RA=$W KARVELOX_LOG=off KARVELOX_LOCK_WAIT=1 timeout 20 "$BIN" READSEC 1 2 0 33 \
      </dev/null >"$TMP/out" 2>"$TMP/err"
    check_rc $? 0 "a planted, held lock file"
    changed "a planted, held lock file" "$W/MESSAGES.RA" 33
  fi
  kill "$holder" 2>/dev/null
  wait "$holder" 2>/dev/null

  if ! have_strace; then
    skip "strace missing or not allowed to trace here: no case of two runs at once"
    return
  fi
  # Two runs of root's still wait for each other: the first holds the
  # board while its flush is held up for 3 s.
  board "$R"
  rm -f "$TMP/trace"
  RA=$R KARVELOX_LOG=off strace -f -qq -e signal=none -o "$TMP/trace" -e trace=fsync,fdatasync \
    -e inject=fsync,fdatasync:delay_enter=3000000:when=1 "$BIN" READSEC 1 2 0 50 </dev/null >"$TMP/out1" 2>&1 &
  first=$!
  if poll "the first run's flush" flushing; then
    # the lock is there, but uid 65534, who may only read the board, cannot open it
    [ -f "$R/.karvelox.lock" ] || fail "no lock file while a run holds the board"
    other sh -c 'exec 8<"$1"' sh "$R/.karvelox.lock" </dev/null 2>/dev/null &&
      fail "uid 65534 can open the lock file of a board it may not write"
    RA=$R KARVELOX_LOG=off KARVELOX_LOCK_WAIT=0.5 timeout 20 "$BIN" READSEC 3 4 0 51 \
      </dev/null >"$TMP/out" 2>"$TMP/err"
    check_rc $? 1 "a run while another holds the board"
    [ "$(tail -1 "$TMP/out")" = "$BUSY" ] || fail "a run while another holds the board: $(tail -1 "$TMP/out")"
    RA=$R KARVELOX_LOG=off timeout 20 "$BIN" READSEC 5 6 0 52 </dev/null >"$TMP/out" 2>"$TMP/err"
    check_rc $? 0 "a run waiting for another"
  fi
  wait $first
  check_rc $? 0 "the run that held the board"
  for a in 1:50 2:50 3:$(field "$TMP/sample" 3 52 2) 4:$(field "$TMP/sample" 4 52 2) 5:52 6:52; do
    got=$(field "$R/MESSAGES.RA" "${a%:*}" 52 2)
    [ "$got" = "${a#*:}" ] || fail "two runs: area ${a%:*} holds $got, expected ${a#*:}"
  done
}

# ---- a second writer while a run waits in its flush -----------------------
second_writer() {  # HOW DIR: the other program's edit; its result in left
  case $1 in
    in-place)
      printf 'Edited by the tosser' | dd of="$2/MESSAGES.RA" bs=1 seek=$((4 * 224 + 5)) conv=notrunc 2>/dev/null ;;
    append) head -c 224 "$TMP/sample" >>"$2/MESSAGES.RA" ;;
    replace)
      cp "$2/MESSAGES.RA" "$2/tosser.tmp"
      printf 'X' | dd of="$2/tosser.tmp" bs=1 seek=$((4 * 224 + 5)) conv=notrunc 2>/dev/null
      mv "$2/tosser.tmp" "$2/MESSAGES.RA" ;;
  esac
  cp "$2/MESSAGES.RA" "$TMP/left"
}
# in_flush [TEXT]: the traced run on the board in D has written all of
# messtemp.ra and entered a flush (with TEXT: entered the call the trace
# shows so).
in_flush() {
  if [ -n "$1" ]; then
    grep -qsF "$1" "$TMP/trace"
  else
    flushing && [ "$(stat -c %s "$D/messtemp.ra" 2>/dev/null)" = $((AREAS * 224)) ]
  fi
}
# Each line: what runs, where it is held up, the other program's edit.
# "fsync-copy": UNDO where names cannot be exchanged, so that it copies the
# backup to messtemp.ra and flushes the copy; "output": UNDO writing its
# lines of areas that differ, which go out before the exchange. (Held up
# in the exchange call itself, an edit would come after the last check.)
WRITERS="READSEC fsync in-place
READSEC fsync append
READSEC fsync replace
SET fsync in-place
SET fsync replace
APPLY fsync in-place
APPLY fsync append
UNDO fsync-copy in-place
UNDO output in-place"
second_writers() {
  if ! have_strace; then
    skip "strace missing or not allowed to trace here: no case of a second writer"
    return
  fi
  D=$TMP/plain
  while read -r op call how; do
    about="$op held up in $call, the board changed $how"
    newdir "$D" 0755 0
    board "$D"
    if [ "$op" = UNDO ]; then
      kx "$D" off READSEC 1 2 0 20
      set -- UNDO
    else
      cp "$TMP/sample" "$D/messages.old"  # an older backup
      printf 'X' | dd of="$D/messages.old" bs=1 seek=5 conv=notrunc 2>/dev/null
      case $op in
        SET) set -- SET --areas 1-2 read_security=20 age=3 ;;
        APPLY) printf 'area,read_security,age\n1,20,3\n2,20,3\n' >"$TMP/second.csv"
          set -- APPLY "$TMP/second.csv" ;;
        *) set -- READSEC 1 2 0 20 ;;
      esac
    fi
    cp "$D/messages.old" "$TMP/backup"
    case $call in
      # every flush held up for a second: the one of messtemp.ra among them
      fsync) inject="-e trace=fsync,fdatasync -e inject=fsync,fdatasync:delay_enter=1000000"
        name= ;;
      fsync-copy) inject="-e trace=renameat2,fsync,fdatasync -e inject=renameat2:error=EINVAL
        -e inject=fsync,fdatasync:delay_enter=1000000"
        name= ;;
      output) inject="-e trace=write -e inject=write:delay_enter=1000000"
        name='write(1,' ;;
    esac
    rm -f "$TMP/trace"
    # shellcheck disable=SC2086  # the strace words
    RA=$D KARVELOX_LOG=off strace -f -qq -e signal=none -o "$TMP/trace" $inject \
      "$BIN" "$@" </dev/null >"$TMP/out" 2>"$TMP/err" &
    pid=$!
    poll "$about" in_flush "$name" && second_writer "$how" "$D"
    wait $pid
    check_rc $? 1 "$about"
    [ "$(tail -1 "$TMP/out")" = "$FAILURE" ] || fail "$about: last line $(tail -1 "$TMP/out")"
    grep -q 'changed by another program' "$TMP/err" || fail "$about: no reason: $(cat "$TMP/err")"
    same "$D/MESSAGES.RA" "$TMP/left" || fail "$about: the other program's edit is lost"
    same "$D/messages.old" "$TMP/backup" || fail "$about: messages.old changed"
    only_files "$about" "$D" MESSAGES.RA messages.old
  done <<EOF
$WRITERS
EOF
}

# ---- a run that changes no byte ---------------------------------------------
unchanged_runs() {
  D=$TMP/plain
  newdir "$D" 0755 0
  board "$D"
  kx "$D" off READSEC 1 3 0 20
  check_rc $rc 0 "the first change"
  cp "$D/messages.old" "$TMP/backup"
  cp "$D/MESSAGES.RA" "$TMP/changed"
  ln "$D/MESSAGES.RA" "$TMP/pin"  # its inode number cannot go to a new file
  inode=$(stat -c %i "$D/MESSAGES.RA")
  # the same change again, first above last, past the end, a group no area has
  for words in "1 3 0 20" "3 1 0 20" "$((AREAS + 1)) $((AREAS + 9)) 0 20" "1 3 200 20"; do
    about="READSEC $words changing nothing"
    # shellcheck disable=SC2086
    kx "$D" off READSEC $words
    check_rc $rc 0 "$about"
    same "$D/messages.old" "$TMP/backup" || fail "$about: the backup of the first change is lost"
    same "$D/MESSAGES.RA" "$TMP/changed" || fail "$about: MESSAGES.RA changed"
    [ "$(stat -c %i "$D/MESSAGES.RA")" = "$inode" ] || fail "$about: MESSAGES.RA was replaced"
    only_files "$about" "$D" MESSAGES.RA messages.old
  done
  kx "$D" off UNDO
  check_rc $rc 0 "UNDO after runs that changed nothing"
  same "$D/MESSAGES.RA" "$TMP/sample" || fail "UNDO after runs that changed nothing: the first change stands"
}

# ---- the dry run refuses what the real run refuses --------------------------
# dry_setup KIND DIR: a board uid 65534 may read and write in a directory
# it cannot write, or in its own directory beside root's read-only backup.
dry_setup() {
  case $1 in
    directory)
      newdir "$2" 0755 0
      board "$2"
      chmod 0666 "$2/MESSAGES.RA" ;;
    backup)
      newdir "$2" 0755 0
      chown 65534:65534 "$2"
      board "$2"
      chown 65534:65534 "$2/MESSAGES.RA"
      cp "$BOARD/MESSAGES.RA" "$2/messages.old"
      chmod 0444 "$2/messages.old" ;;
  esac
}
dry_refusals() {
  AS=$OTHER_WORDS
  for kind in directory backup; do
    about="dry run, the $kind not writable by uid 65534"
    dry_setup $kind "$TMP/real"
    kx "$TMP/real" off READSEC 1 2 0 20
    real=$rc
    dry_setup $kind "$TMP/dry"
    snapshot "$TMP/dry" >"$TMP/before"
    kx "$TMP/dry" off -n READSEC 1 2 0 20
    snapshot "$TMP/dry" >"$TMP/after"
    if [ "$real" = 0 ]; then
      check_rc $rc 0 "$about (the real run completed)"
    elif [ "$rc" = 0 ] || { [ "$rc" != 1 ] && [ "$rc" != "$real" ]; }; then
      fail "$about: exit code $rc where the real run stopped with $real"
    fi
    same "$TMP/before" "$TMP/after" || fail "$about: the directory changed: $(diff "$TMP/before" "$TMP/after")"
  done
  AS=
}

# ---- a closed output pipe -----------------------------------------------------
closed_pipe() {
  D=$TMP/plain
  newdir "$D" 0755 0
  board "$D"
  reader_gone env RA="$D" KARVELOX_LOG=off timeout 20 "$BIN" READSEC 1 2 0 8 </dev/null 2>"$TMP/err" &&
    fail "closed output pipe: exit code 0"
  same "$D/MESSAGES.RA" "$TMP/sample" || fail "closed output pipe: the board changed"
  only_files "closed output pipe" "$D" MESSAGES.RA
}

# ---- a board far larger than any real one -------------------------------------
# A copy stops at a file size limit of 100 MB rather than fill the disk.
oversized() {
  D=$TMP/plain
  for dry in "" -n; do
    about="a sparse 2 GiB board${dry:+ (dry run)}"
    newdir "$D" 0755 0
    truncate -s 2G "$D/MESSAGES.RA"
    # shellcheck disable=SC2086
    RA=$D KARVELOX_LOG=off timeout 20 sh -c 'trap "" XFSZ; ulimit -f 200000; exec "$0" "$@"' \
      "$BIN" $dry READSEC 1 2 0 20 </dev/null >"$TMP/out" 2>"$TMP/err"
    check_rc $? 1 "$about"
    [ "$(tail -1 "$TMP/out")" = "$FAILURE" ] || fail "$about: last line $(tail -1 "$TMP/out")"
    grep -q '64 MiB' "$TMP/err" || fail "$about: no reason: $(cat "$TMP/err")"
    [ "$(stat -c %s "$D/MESSAGES.RA")" = 2147483648 ] || fail "$about: MESSAGES.RA changed size"
    only_files "$about" "$D" MESSAGES.RA
  done
}

# ---- UNDO over a torn board ---------------------------------------------------
torn_undo() {
  D=$TMP/plain
  newdir "$D" 0755 0
  head -c 300 /dev/zero >"$D/MESSAGES.RA"
  head -c 224 /dev/zero >"$D/messages.old"
  cp "$D/MESSAGES.RA" "$TMP/torn"
  cp "$D/messages.old" "$TMP/backup"
  kx "$D" off UNDO
  no_sanitizer_report "$TMP/err" "UNDO over a torn board"
  if [ $rc = 0 ]; then
    { same "$D/MESSAGES.RA" "$TMP/backup" && same "$D/messages.old" "$TMP/torn"; } ||
      fail "UNDO over a torn board: exit 0 without the exchange"
  elif [ $rc -ge 124 ]; then
    fail "UNDO over a torn board: exit code $rc (a signal or a hang)"
  else
    { same "$D/MESSAGES.RA" "$TMP/torn" && same "$D/messages.old" "$TMP/backup"; } ||
      fail "UNDO over a torn board: refused with $rc but the files changed"
  fi
}

if [ -n "$OTHER" ]; then
  planted_log
  board_link
  planted_companions
  planted_history
  readers_lock
  dry_refusals
fi
log_mode
log_on_board
control_bytes
second_writers
unchanged_runs
closed_pipe
oversized
torn_undo

finish
