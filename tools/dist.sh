#!/bin/sh
# The release archives of `make dist`: dist.sh BINARY EXE OUTDIR writes
# OUTDIR/karvelox-<version>-linux-<machine>.tar.gz (the binary, the manual
# page, the bash completion, the README) and, when the Windows build EXE is
# there, OUTDIR/karvelox-<version>-windows-x86_64.zip (the exe, the README
# and the manual as text, with CRLF line ends).
set -eu
SRC=$(cd "$(dirname "$0")/.." && pwd)
BIN=$1
EXE=$2
OUT=$3

[ -x "$BIN" ] || { echo "make dist: no binary at $BIN" >&2; exit 1; }
VERSION=$(sed -n 's/^project(karvelox VERSION \([0-9.]*\).*/\1/p' "$SRC/CMakeLists.txt")
# The files are stamped with the last commit's time where there is one, so
# the same sources give the same archives.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$SRC" log -1 --format=%ct 2>/dev/null || date +%s)}

mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)
WORK=$(mktemp -d "$OUT/dist.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
stamp() { find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +; }

LINUX=karvelox-$VERSION-linux-$(uname -m)
D=$WORK/$LINUX
install -d -m 755 "$D"
strip --strip-unneeded --remove-section=.comment -o "$D/karvelox" "$BIN"
chmod 755 "$D/karvelox"
install -m 644 "$SRC/man/karvelox.1" "$SRC/README.md" "$SRC/completion/karvelox.bash" "$D/"
stamp "$D"
tar -C "$WORK" --sort=name --owner=0 --group=0 --numeric-owner -cf - "$LINUX" |
  gzip -9n >"$OUT/$LINUX.tar.gz"
echo "make dist: wrote $OUT/$LINUX.tar.gz"

WINDOWS=karvelox-$VERSION-windows-x86_64
skip() {
  echo "make dist: skipped $WINDOWS.zip: $*"
  exit 0
}
[ -f "$EXE" ] || skip "$EXE is absent (make windows builds it)"
command -v zip >/dev/null 2>&1 || skip "zip is not installed"
command -v groff >/dev/null 2>&1 || skip "groff is not installed (it makes the manual as text)"
W=$WORK/$WINDOWS
crlf() { sed 's/\r$//; s/$/\r/'; }
install -d -m 755 "$W"
# Without its debugging sections where the cross tools can strip it.
x86_64-w64-mingw32-strip --strip-unneeded -o "$W/karvelox.exe" "$EXE" 2>/dev/null ||
  install -m 644 "$EXE" "$W/karvelox.exe"
chmod 644 "$W/karvelox.exe"
crlf <"$SRC/README.md" >"$W/README.txt"
# The manual page as plain text: no bold or underline by overstriking, no
# escape sequences, ASCII only.
groff -man -Tascii -P-c -P-b -P-u "$SRC/man/karvelox.1" 2>/dev/null | crlf >"$W/karvelox.txt"
[ -s "$W/karvelox.txt" ] || { echo "make dist: groff wrote no manual" >&2; exit 1; }
chmod 644 "$W/README.txt" "$W/karvelox.txt"
stamp "$W"
rm -f "$OUT/$WINDOWS.zip"
(cd "$WORK" && find "$WINDOWS" | LC_ALL=C sort | zip -q -X -@ "$OUT/$WINDOWS.zip")
echo "make dist: wrote $OUT/$WINDOWS.zip"
