# Shared by the fault scripts (sourced, not run): failure counting, boards
# of any size built from the sample board, reading fields back, the check
# that a board is one of the states it may be in, and the tools' presence.
# The caller sets TMP (a scratch directory) and BIN (the binary).
fails=0
fail() { echo "  FAIL: $*"; fails=$((fails + 1)); }
skip() { echo "  SKIP: $*"; }
check_rc() { [ "$1" = "$2" ] || fail "$3: exit code $1, expected $2"; }
FAILURE='MESSAGES.RA not found!! Please check your RA environment setting!!'
BUSY='MESSAGES.RA is in use by another run; nothing changed.'

# repeat_board SRC N DST: N records, the records of SRC over and over.
repeat_board() {
  cp "$1" "$3.seed"
  while [ "$(wc -c <"$3.seed")" -lt $(($2 * 224)) ]; do
    cat "$3.seed" "$3.seed" >"$3.twice" && mv "$3.twice" "$3.seed"
  done
  head -c $(($2 * 224)) "$3.seed" >"$3"
  rm -f "$3.seed"
}

# field FILE AREA OFFSET WIDTH: the unsigned little-endian field, decimal.
field() {
  od -A n -t u1 -j $((($2 - 1) * 224 + $3)) -N "$4" "$1" |
    awk '{ v = 0; for (i = NF; i >= 1; i--) v = v * 256 + $i; print v }'
}

# same A B: byte for byte equal.
same() { cmp -s "$1" "$2"; }

# A sanitizer report on standard error is a failure whatever the exit code
# (the sanitizer's own exit code is 1, which is also the failure line's).
no_sanitizer_report() {
  if grep -qE 'Sanitizer|runtime error:|LeakSanitizer' "$1" 2>/dev/null; then
    fail "$2: sanitizer report: $(head -5 "$1")"
  fi
}

# whole_board WHAT DIR OLD NEW OLDER: after a stop, MESSAGES.RA is exactly
# OLD or NEW and messages.old exactly OLDER (the backup before the run, or
# absent when OLDER is "none") or OLD; a new MESSAGES.RA has OLD beside it.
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
  [ $state = new ] && [ $backup != old ] && { fail "$1: new MESSAGES.RA without its backup"; return 1; }
  return 0
}

# only_files WHAT DIR NAMES...: the directory holds exactly these names.
only_files() {
  what=$1 d=$2
  shift 2
  want=$(printf '%s\n' "$@" | sort)
  have=$(ls -A "$d" | sort)
  [ "$have" = "$want" ] || fail "$what: files left: $(echo "$have" | tr '\n' ' ')"
}

# strace that may trace and tamper here (ptrace can be refused).
have_strace() {
  command -v strace >/dev/null 2>&1 && strace -qq -o /dev/null true 2>/dev/null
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
