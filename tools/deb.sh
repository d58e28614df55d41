#!/bin/sh
# The Debian package of `make deb`: deb.sh BINARY OUTDIR writes
# OUTDIR/karvelox_<version>_<arch>.deb with the binary in /usr/bin, the
# manual page, the bash completion, the copyright, the changelog and
# lintian's overrides. The version is the project's, with the Debian
# revision of packaging/debian/changelog; the dependencies are
# dpkg-shlibdeps' where it is installed, else the packages that hold the
# libraries the binary links.
set -eu
SRC=$(cd "$(dirname "$0")/.." && pwd)
BIN=$1
OUT=$2
PKG=$SRC/packaging/debian

die() {
  echo "make deb: $*" >&2
  exit 1
}
command -v dpkg-deb >/dev/null 2>&1 || die "dpkg-deb is not installed (package dpkg)"
[ -x "$BIN" ] || die "no binary at $BIN"

VERSION=$(sed -n 's/^project(karvelox VERSION \([0-9.]*\).*/\1/p' "$SRC/CMakeLists.txt")
DEBVERSION=$(sed -n '1s/^karvelox (\([^)]*\)).*/\1/p' "$PKG/changelog")
[ "${DEBVERSION%-*}" = "$VERSION" ] ||
  die "the newest entry of packaging/debian/changelog is $DEBVERSION, the project is $VERSION: add an entry"
ARCH=$(dpkg --print-architecture)
MAINTAINER=$(sed -n 's/^ -- \(.*>\)  .*/\1/p' "$PKG/changelog" | head -n 1)
# The changelog's date stamps every file, so the same sources give the
# same package.
DATE=$(sed -n 's/^ -- .*>  //p' "$PKG/changelog" | head -n 1)
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(date -d "$DATE" +%s)}
export SOURCE_DATE_EPOCH

mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)
WORK=$(mktemp -d "$OUT/deb.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
ROOT=$WORK/debian/karvelox  # where dpkg-shlibdeps expects the files
DOC=$ROOT/usr/share/doc/karvelox
install -d -m 755 "$ROOT/DEBIAN" "$ROOT/usr/bin" "$ROOT/usr/share/man/man1" \
  "$ROOT/usr/share/bash-completion/completions" "$ROOT/usr/share/lintian/overrides" "$DOC"
strip --strip-unneeded --remove-section=.comment --remove-section=.note \
  -o "$ROOT/usr/bin/karvelox" "$BIN"
chmod 755 "$ROOT/usr/bin/karvelox"
gzip -9n <"$SRC/man/karvelox.1" >"$ROOT/usr/share/man/man1/karvelox.1.gz"
install -m 644 "$SRC/completion/karvelox.bash" "$ROOT/usr/share/bash-completion/completions/karvelox"
install -m 644 "$PKG/copyright" "$DOC/copyright"
install -m 644 "$PKG/lintian-overrides" "$ROOT/usr/share/lintian/overrides/karvelox"
gzip -9n <"$PKG/changelog" >"$DOC/changelog.Debian.gz"
chmod 644 "$ROOT/usr/share/man/man1/karvelox.1.gz" "$DOC/changelog.Debian.gz"

if command -v dpkg-shlibdeps >/dev/null 2>&1; then
  printf 'Source: karvelox\n\nPackage: karvelox\nArchitecture: any\n' >"$WORK/debian/control"
  DEPENDS=$(cd "$WORK" && dpkg-shlibdeps -O -e debian/karvelox/usr/bin/karvelox 2>"$WORK/why" |
    sed -n 's/^shlibs:Depends=//p')
  [ -n "$DEPENDS" ] || die "dpkg-shlibdeps failed: $(cat "$WORK/why")"
  rm "$WORK/debian/control" "$WORK/why"
else
  # Each library the binary links, by the package that holds it.
  DEPENDS=$(ldd "$BIN" | awk '$2 == "=>" && $3 ~ /^\// { print $3 }' | while read -r lib; do
    dpkg -S "$(readlink -f "$lib")" 2>/dev/null || dpkg -S "$lib"
  done | sed 's/:.*//' | sort -u | paste -sd, - | sed 's/,/, /g')
fi
[ -n "$DEPENDS" ] || die "could not tell which packages the binary needs"

# Installed-Size as dpkg counts it: each file in KiB rounded up, and one
# for every other entry.
SIZE=$(find "$ROOT/usr" \( -type f -printf '%s\n' \) -o -printf '1024\n' |
  awk '{ s += int(($1 + 1023) / 1024) } END { print s }')

{
  echo "Package: karvelox"
  echo "Version: $DEBVERSION"
  echo "Architecture: $ARCH"
  echo "Maintainer: $MAINTAINER"
  echo "Installed-Size: $SIZE"
  echo "Depends: $DEPENDS"
  echo "Suggests: bash-completion"
  echo "Section: utils"
  echo "Priority: optional"
  cat "$PKG/description"
} >"$ROOT/DEBIAN/control"
(cd "$ROOT" && find usr -type f | LC_ALL=C sort | xargs md5sum) >"$ROOT/DEBIAN/md5sums"
chmod 644 "$ROOT/DEBIAN/control" "$ROOT/DEBIAN/md5sums"
find "$ROOT" -type d -exec chmod 755 {} +
find "$ROOT" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

DEB=$OUT/karvelox_${DEBVERSION}_$ARCH.deb
dpkg-deb --root-owner-group --build "$ROOT" "$DEB" >/dev/null
echo "make deb: wrote $DEB"
