#!/bin/sh
# The flushes that make a change survive a power cut, seen in the order of
# the real binary's system calls under strace: messtemp.ra reaches the disk
# after its last write and before it is renamed onto MESSAGES.RA, the board
# directory after every rename or exchange that puts a file in place, and
# karvelox.log after its last write; where hard links are refused, the
# flushed copies (the board kept aside, a version) after their last write
# and before their rename, and the history folder after a version is put
# in. The trace names each descriptor's file
# (-y), so the checks go by file names, whatever form the calls take (open
# or openat, absolute names or names relative to a directory descriptor).
# Arguments: $1 the binary, $2 the sample board.
BIN=$1 BOARD=$2
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "$0")/lib.sh"

command -v strace >/dev/null 2>&1 || skip_all "strace is missing"
have_strace || skip_all "strace cannot trace here (ptrace refused)"

# The board as the kernel names it: the trace shows resolved paths.
mkdir "$TMP/b"
B=$(cd "$TMP/b" && pwd -P)
TRACED=openat,open,fsync,fdatasync,rename,renameat,renameat2,link,linkat,close,write,pwrite64,writev,pwritev
fresh() { copy_board "$BOARD/MESSAGES.RA" "$B"; }

# events TRACE: one line per call that succeeded, numbered in order:
#   N write PATH | N fsync PATH | N rename FROM TO | N exchange A B
# with every name made absolute through the directory it is relative to.
events() {
  awk '
    # a call another thread broke in two: joined again
    / <unfinished \.\.\.>$/ { sub(/ <unfinished \.\.\.>$/, ""); part[$1] = $0; next }
    /<\.\.\. [a-z0-9_]+ resumed>/ {
      if (!($1 in part)) next
      rest = $0
      sub(/^[0-9]+ +<\.\.\. [a-z0-9_]+ resumed>/, "", rest)
      $0 = part[$1] rest
      delete part[$1]
    }
    # failed calls (the error stands after the last quoted argument)
    / = -1 E[A-Z0-9]+ \([^"]*$/ { next }
    {
      line = $0
      sub(/^[0-9]+ +/, "", line)            # the process id of -f
      if (!match(line, /^[a-z0-9_]+\(/)) next
      call = substr(line, 1, RLENGTH - 1)
      args = substr(line, RLENGTH + 1)
    }
    # The file behind the first argument, a descriptor shown as 5</path>.
    function fdpath(s) {
      if (!match(s, /^[0-9]+</)) return ""
      s = substr(s, RLENGTH + 1)
      return substr(s, 1, index(s, ">") - 1)
    }
    # Names in order: each quoted name, made absolute with the directory
    # descriptor (AT_FDCWD</cwd> or 3</dir>) shown before it.
    function names(s,    dir, n, q, name) {
      n = 0; dir = ""
      while (s != "") {
        if (match(s, /^[A-Z_0-9]+</)) {
          s = substr(s, RLENGTH + 1)
          dir = substr(s, 1, index(s, ">") - 1)
          s = substr(s, index(s, ">") + 1)
        } else if (substr(s, 1, 1) == "\"") {
          s = substr(s, 2)
          q = index(s, "\"")
          name = substr(s, 1, q - 1)
          s = substr(s, q + 1)
          if (substr(name, 1, 1) != "/" && dir != "") name = dir "/" name
          NAME[++n] = name
        } else {
          s = substr(s, 2)
        }
      }
      return n
    }
    call ~ /^(write|pwrite64|writev|pwritev)$/ { print ++k, "write", fdpath(args); next }
    call ~ /^(fsync|fdatasync)$/ { print ++k, "fsync", fdpath(args); next }
    call ~ /^rename/ {
      if (names(args) < 2) next
      print ++k, (args ~ /RENAME_EXCHANGE/ ? "exchange" : "rename"), NAME[1], NAME[2]
    }
    call ~ /^link/ {
      if (names(args) < 2) next
      print ++k, "link", NAME[1], NAME[2]
    }
  ' "$1"
}

# last OP A [B]: the number of the last such event, 0 when there is none.
last() {
  awk -v op="$1" -v a="$2" -v b="${3-}" \
    '$2 == op && $3 == a && (b == "" || $4 == b) { n = $1 } END { print n + 0 }' "$TMP/events"
}
# fsync_between PATH LOW HIGH: an fsync on PATH after event LOW and before
# event HIGH.
fsync_between() {
  awk -v p="$1" -v lo="$2" -v hi="$3" \
    '$2 == "fsync" && $3 == p && $1 > lo && $1 < hi { f = 1 } END { exit !f }' "$TMP/events"
}
NEVER=999999999

# The checks, by name:
#   temp       messtemp.ra flushed after its last write, before its rename
#              onto MESSAGES.RA
#   dir:NAME   the directory flushed after the last rename of NAME onto
#              MESSAGES.RA
#   exchange   the directory flushed after MESSAGES.RA and messages.old
#              change places
#   log        karvelox.log flushed after its last write
check() {
  what=$1 kind=$2
  case $kind in
    temp)
      r=$(last rename "$B/messtemp.ra" "$B/MESSAGES.RA")
      [ "$r" -gt 0 ] || { fail "$what: messtemp.ra never renamed onto MESSAGES.RA"; return; }
      w=$(awk -v p="$B/messtemp.ra" -v r="$r" '$2 == "write" && $3 == p && $1 < r { n = $1 } END { print n + 0 }' "$TMP/events")
      [ "$w" -gt 0 ] || { fail "$what: no write to messtemp.ra seen"; return; }
      fsync_between "$B/messtemp.ra" "$w" "$r" ||
        fail "$what: messtemp.ra not flushed between its last write and its rename" ;;
    dir:*)
      r=$(last rename "$B/${kind#dir:}" "$B/MESSAGES.RA")
      [ "$r" -gt 0 ] || { fail "$what: ${kind#dir:} never renamed onto MESSAGES.RA"; return; }
      fsync_between "$B" "$r" $NEVER || fail "$what: the directory not flushed after the rename of ${kind#dir:}" ;;
    exchange)
      x=$(last exchange "$B/MESSAGES.RA" "$B/messages.old")
      [ "$x" -gt 0 ] || x=$(last exchange "$B/messages.old" "$B/MESSAGES.RA")
      [ "$x" -gt 0 ] || { fail "$what: MESSAGES.RA and messages.old never exchanged"; return; }
      fsync_between "$B" "$x" $NEVER || fail "$what: the directory not flushed after the exchange" ;;
    copy:*)
      # a flushed copy (where hard links are refused) named PREFIX..., flushed
      # after its last write and before its rename onto TARGET
      pair=${kind#copy:} prefix=${pair%%:*} target=${pair#*:}
      r=$(awk -v p="$B/$prefix" -v t="$B/$target" '$2 == "rename" && index($3, p) == 1 && index($4, t) == 1 { n = $1; f = $3 } END { print n + 0, f }' "$TMP/events")
      f=${r#* } r=${r%% *}
      [ "$r" -gt 0 ] || { fail "$what: no copy $prefix... renamed onto $target"; return; }
      w=$(awk -v p="$f" -v r="$r" '$2 == "write" && $3 == p && $1 < r { n = $1 } END { print n + 0 }' "$TMP/events")
      [ "$w" -gt 0 ] || w=$(awk -v t="$B/$target" -v r="$r" '$2 == "write" && index($3, t) == 1 && $1 < r { n = $1 } END { print n + 0 }' "$TMP/events")
      [ "$w" -gt 0 ] || { fail "$what: nothing written to the copy $f"; return; }
      fsync_between "$f" "$w" "$r" || fsync_between "$B/$target" "$w" "$r" ||
        fail "$what: the copy $f not flushed between its last write and its rename" ;;
    folder:*)
      # the folder flushed after the last name put into it
      d=$B/${kind#folder:}
      r=$(awk -v d="$d/" '($2 == "rename" && index($4, d) == 1) || ($2 == "link" && index($4, d) == 1) { n = $1 } END { print n + 0 }' "$TMP/events")
      [ "$r" -gt 0 ] || { fail "$what: nothing put into $d"; return; }
      fsync_between "$d" "$r" $NEVER || fail "$what: $d not flushed after its last new name" ;;
    log)
      w=$(last write "$B/karvelox.log")
      [ "$w" -gt 0 ] || { fail "$what: nothing written to karvelox.log"; return; }
      fsync_between "$B/karvelox.log" "$w" $NEVER || fail "$what: karvelox.log not flushed after its last write" ;;
  esac
}

# Boards before each run: fresh, one change made (UNDO has its backup), and
# the change made with MESSAGES.RA then lost (UNDO renames messages.old back).
prepare() {
  fresh
  case $1 in
    changed | lost)
      RA=$B KARVELOX_LOG=off "$BIN" READSEC 1 2 0 20 </dev/null >/dev/null 2>&1 ||
        fail "$2: the change before it failed"
      [ "$1" = lost ] && rm "$B/MESSAGES.RA" ;;
  esac
  cp "$B/messages.old" "$TMP/expected" 2>/dev/null || : >"$TMP/expected"
}

# The cases: name, board, extra strace words ("-" for none), arguments,
# checks. The exchange refused (its first call failed with EINVAL, as on a
# file system without it) makes UNDO take the copy and the replacement.
while IFS='|' read -r name board extra args checks; do
  [ -n "$name" ] || continue
  [ "$extra" = - ] && extra=
  # shellcheck disable=SC2086
  if [ -n "$extra" ] && ! strace -qq -o /dev/null $extra true 2>/dev/null; then
    skip "$name: strace cannot inject a failure here"
    continue
  fi
  prepare "$board" "$name"
  # shellcheck disable=SC2086  # the words are split on purpose
  (
    unset KARVELOX_LOG  # the log beside the board
    case $name in *history*) KARVELOX_HISTORY=on ;; esac
    RA=$B exec strace -f -qq -y -o "$TMP/trace" -e trace=$TRACED $extra "$BIN" $args
  ) </dev/null >"$TMP/out" 2>"$TMP/err"
  rc=$?
  check_rc $rc 0 "$name"
  no_sanitizer_report "$TMP/err" "$name"
  case $board in
    fresh)
      [ "$(field "$B/MESSAGES.RA" 2 52 2)" = 20 ] || fail "$name: the change not made"
      same "$B/messages.old" "$BOARD/MESSAGES.RA" || fail "$name: messages.old is not the old board" ;;
    *)
      same "$B/MESSAGES.RA" "$TMP/expected" || fail "$name: MESSAGES.RA is not the backup" ;;
  esac
  events "$TMP/trace" >"$TMP/events"
  for c in $checks; do check "$name" "$c"; done
done <<'EOF'
change|fresh|-|READSEC 1 2 0 20|temp dir:messtemp.ra log
undo|changed|-|UNDO|exchange log
undo without the exchange|changed|-e inject=renameat2:error=EINVAL:when=1|UNDO|temp dir:messtemp.ra log
undo of a lost board|lost|-|UNDO|dir:messages.old log
change with the history, links refused|fresh|-e inject=linkat:error=EPERM|READSEC 1 2 0 20|temp dir:messtemp.ra copy:.karvelox-kept-:messages.old copy:karvelox.history/.karvelox-version-:karvelox.history/0 folder:karvelox.history log
change with the history|fresh|-|READSEC 1 2 0 20|temp dir:messtemp.ra folder:karvelox.history log
EOF

finish
