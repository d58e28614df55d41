#!/bin/sh
# A MESSAGES.RA that is a symbolic link, and the owner, group and
# permission bits of the board file, through the real binary: the link
# stays a link with the same text, messtemp.ra and messages.old are made
# beside the target and the target is replaced there; mode, owner and
# group come through onto the new file and the backup, also when hard
# links are refused and the backup is a copy, and the group alone when a
# user may keep the group but not the owner.
# Arguments: $1 the binary, $2 the sample board.
BIN=$1 BOARD=$2
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "$0")/lib.sh"
chmod 0755 "$TMP"
ROOT=$([ "$(id -u)" = 0 ] && echo yes)

# meta FILE: mode, owner and group, as numbers.
meta() { stat -c '%a %u %g' "$1"; }

# board_behind_links KIND: the ra directory with MESSAGES.RA a link of that
# kind to data/board.ra (mode 0640, owned by nobody:nogroup when root).
board_behind_links() {
  rm -rf "$TMP/ra" "$TMP/data" "$TMP/other"
  mkdir "$TMP/ra" "$TMP/data" "$TMP/other"
  cp "$BOARD/MESSAGES.RA" "$TMP/data/board.ra"
  chmod 0640 "$TMP/data/board.ra"
  [ -n "$ROOT" ] && chown 65534:65534 "$TMP/data/board.ra"
  case $1 in
    relative) ln -s ../data/board.ra "$TMP/ra/MESSAGES.RA" ;;
    absolute) ln -s "$TMP/data/board.ra" "$TMP/ra/MESSAGES.RA" ;;
    chain)  # a link to a link in a third directory
      ln -s ../data/board.ra "$TMP/other/hop.ra"
      ln -s ../other/hop.ra "$TMP/ra/MESSAGES.RA" ;;
    dirlink)  # the ra directory itself reached through a link
      ln -s ../data/board.ra "$TMP/ra/MESSAGES.RA"
      ln -s "$TMP/ra" "$TMP/ralink" 2>/dev/null || true ;;
  esac
  readlink "$TMP/ra/MESSAGES.RA" >"$TMP/linktext"
  meta "$TMP/data/board.ra" >"$TMP/meta"
}

# After a pass through the link: everything in its place.
judge() {
  what=$1
  [ -L "$TMP/ra/MESSAGES.RA" ] || fail "$what: MESSAGES.RA is no longer a link"
  [ "$(readlink "$TMP/ra/MESSAGES.RA")" = "$(cat "$TMP/linktext")" ] || fail "$what: the link text changed"
  only_files "$what: the link's directory" "$TMP/ra" MESSAGES.RA
  only_files "$what: the target's directory" "$TMP/data" board.ra messages.old
  same "$TMP/data/messages.old" "$BOARD/MESSAGES.RA" || fail "$what: messages.old is not the old board"
  same "$TMP/data/board.ra" "$BOARD/MESSAGES.RA" && fail "$what: the target was not changed"
  [ "$(field "$TMP/data/board.ra" 2 52 2)" = 20 ] || fail "$what: the change is not in the target"
  [ "$(meta "$TMP/data/board.ra")" = "$(cat "$TMP/meta")" ] ||
    fail "$what: the target is $(meta "$TMP/data/board.ra"), was $(cat "$TMP/meta")"
  [ "$(meta "$TMP/data/messages.old")" = "$(cat "$TMP/meta")" ] ||
    fail "$what: messages.old is $(meta "$TMP/data/messages.old"), was $(cat "$TMP/meta")"
}
pass() {
  RA=${RA_DIR:-$TMP/ra} KARVELOX_LOG=off "$@" "$BIN" READSEC 1 40 0 20 </dev/null >"$TMP/out" 2>"$TMP/err"
}

for kind in relative absolute chain dirlink; do
  board_behind_links $kind
  RA_DIR=
  [ $kind = dirlink ] && RA_DIR=$TMP/ralink
  pass
  check_rc $? 0 "link ($kind)"
  judge "link ($kind)"
done
RA_DIR=

# Hard links refused (as on file systems without them): the backup is a
# flushed copy, which must carry the mode, owner and group all the same.
if have_strace; then
  board_behind_links relative
  pass strace -f -qq -o /dev/null -e trace=link,linkat -e inject=link,linkat:error=EPERM
  check_rc $? 0 "hard links refused"
  judge "hard links refused"
else
  skip "strace missing or not allowed to trace here: no case with hard links refused"
fi

# A user who may not give the file to its owner may still keep its group
# when it is one of the user's groups: nobody, also in group 100, edits a
# board owned by root with group 100.
if [ -z "$ROOT" ]; then
  skip "not root: no case of another user keeping the group"
elif ! setpriv --reuid=nobody --regid=nogroup --groups=100 true 2>/dev/null; then
  skip "setpriv cannot switch to nobody here"
else
  rm -rf "$TMP/g" && mkdir "$TMP/g"
  chown 0:100 "$TMP/g" && chmod 0775 "$TMP/g"
  cp "$BOARD/MESSAGES.RA" "$TMP/g/MESSAGES.RA"
  chown 0:100 "$TMP/g/MESSAGES.RA" && chmod 0664 "$TMP/g/MESSAGES.RA"
  RA=$TMP/g KARVELOX_LOG=off setpriv --reuid=nobody --regid=nogroup --groups=100 \
    "$BIN" READSEC 1 40 0 20 </dev/null >"$TMP/out" 2>"$TMP/err"
  check_rc $? 0 "group kept by another user"
  [ "$(stat -c '%a %g' "$TMP/g/MESSAGES.RA")" = "664 100" ] ||
    fail "group kept by another user: MESSAGES.RA is $(meta "$TMP/g/MESSAGES.RA")"
  [ "$(field "$TMP/g/MESSAGES.RA" 2 52 2)" = 20 ] || fail "group kept by another user: no change"
fi

finish
