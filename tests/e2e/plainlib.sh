# Shared by the plain-mode scripts (sourced, not run): a scratch directory,
# failure counting, comparing files, a fresh copy of the board and the state
# of a directory. The caller sets BOARD (the sample board's directory).
TMP=$(mktemp -d) || exit 1
trap 'rm -rf "$TMP"' EXIT
fails=0
fail() { echo "  FAIL: $*"; fails=$((fails + 1)); }
check_rc() { [ "$1" = "$2" ] || fail "$3: exit code $1, expected $2"; }
# same A B WHAT: byte for byte equal, else a failure that shows the diff.
same() { cmp -s "$1" "$2" || fail "$3: $(diff "$1" "$2" | head -20)"; }
fresh() { rm -rf "$TMP/b"; mkdir "$TMP/b"; cp "$BOARD/MESSAGES.RA" "$TMP/b/MESSAGES.RA"; }
# snapshot DIR: the directory itself and each entry (inode, size, times),
# then the bytes of its files.
snapshot() {
  find "$1" -maxdepth 1 -exec stat -c '%n %i %s %y %z' {} + | sort
  cat "$1"/* 2>/dev/null | cksum
}
