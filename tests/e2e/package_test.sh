#!/bin/sh
# The packages: make install into a DESTDIR and make uninstall; make dist's
# tarball and (with a stand-in exe) its Windows zip; make deb's package,
# its control fields and files; as root with dpkg, the package installed,
# run on a scratch board and removed without a trace; lintian where it is
# installed. Arguments: $1 the binary, $2 the sample-board directory.
BIN=$1
SAMPLE=$2
HERE=$(cd "$(dirname "$0")" && pwd)
SRC=$(cd "$HERE/../.." && pwd)
# shellcheck source=tests/e2e/lib.sh
. "$HERE/lib.sh"

BUILDDIR=$(cd "$(dirname "$BIN")" && pwd)
if ! command -v make >/dev/null 2>&1 || [ ! -f "$BUILDDIR/CMakeCache.txt" ]; then
  skip_all "no make, or $BIN is not in a CMake build tree"
fi
unset MAKEFLAGS MFLAGS MAKELEVEL  # a make of its own, not a part of the caller's
VERSION=$(sed -n 's/^project(karvelox VERSION \([0-9.]*\).*/\1/p' "$SRC/CMakeLists.txt")
[ -n "$VERSION" ] || fail "no version in CMakeLists.txt"
# mk TARGET...: the Makefile's targets with the binary under test (-o all:
# nothing is built here), their output in $TMP/make.out.
mk() { make -s -o all -o windows -C "$SRC" BUILD="$BUILDDIR" DIST="$TMP/dist" WIN="$TMP/win" "$@" >"$TMP/make.out" 2>&1; }
# mode FILE: its permission bits, octal.
mode() { stat -c %a "$1"; }
# crlf_only FILE: every line ends in CR LF.
crlf_only() { [ -s "$1" ] && awk '!/\r$/ { bad = 1 } END { exit bad }' "$1"; }

# ---- make install DESTDIR=... and make uninstall ------------------------------------

D=$TMP/dest
mk install DESTDIR="$D" PREFIX=/usr || fail "make install DESTDIR failed: $(cat "$TMP/make.out")"
for f in "bin/karvelox $BIN 755" "share/man/man1/karvelox.1 $SRC/man/karvelox.1 644" \
  "share/bash-completion/completions/karvelox $SRC/completion/karvelox.bash 644"; do
  # shellcheck disable=SC2086  # the words of f are the three fields
  set -- $f
  cmp -s "$2" "$D/usr/$1" || fail "make install: /usr/$1 is not $2"
  [ "$(mode "$D/usr/$1")" = "$3" ] || fail "make install: /usr/$1 has mode $(mode "$D/usr/$1"), not $3"
done
mk uninstall DESTDIR="$D" PREFIX=/usr || fail "make uninstall failed: $(cat "$TMP/make.out")"
left=$(find "$D" -type f)
[ -z "$left" ] || fail "make uninstall left: $left"

# ---- make dist ----------------------------------------------------------------------

LINUX=karvelox-$VERSION-linux-$(uname -m)
WINDOWS=karvelox-$VERSION-windows-x86_64
mk dist || fail "make dist failed: $(cat "$TMP/make.out")"
grep -qxF "make dist: skipped $WINDOWS.zip: $TMP/win/karvelox.exe is absent (make windows builds it)" \
  "$TMP/make.out" || fail "make dist without the exe does not say it skipped the zip: $(cat "$TMP/make.out")"
[ -e "$TMP/dist/$WINDOWS.zip" ] && fail "make dist wrote a zip without the exe"
TAR=$TMP/dist/$LINUX.tar.gz
tar -tzvf "$TAR" >"$TMP/tar.list" 2>&1 || fail "the tarball does not read: $(cat "$TMP/tar.list")"
awk '{ print $1, $2, $6 }' "$TMP/tar.list" | sort >"$TMP/tar.got"
sort >"$TMP/tar.want" <<EOF
-rw-r--r-- 0/0 $LINUX/README.md
-rw-r--r-- 0/0 $LINUX/karvelox.1
-rw-r--r-- 0/0 $LINUX/karvelox.bash
-rwxr-xr-x 0/0 $LINUX/karvelox
drwxr-xr-x 0/0 $LINUX/
EOF
expect_same "$TMP/tar.want" "$TMP/tar.got" "the tarball's entries"
mkdir "$TMP/x" && tar -xzf "$TAR" -C "$TMP/x"
for f in README.md:README.md karvelox.1:man/karvelox.1 karvelox.bash:completion/karvelox.bash; do
  cmp -s "$TMP/x/$LINUX/${f%%:*}" "$SRC/${f#*:}" || fail "the tarball's ${f%%:*} is not ${f#*:}"
done
[ "$("$TMP/x/$LINUX/karvelox" --version </dev/null)" = "KARVELOX $VERSION" ] ||
  fail "the tarball's binary does not run"

# The Windows zip, from a stand-in for the exe.
if ! command -v zip >/dev/null 2>&1 || ! command -v unzip >/dev/null 2>&1 ||
  ! command -v groff >/dev/null 2>&1; then
  skip "the Windows zip: zip, unzip or groff is not installed"
else
  mkdir "$TMP/win" && printf 'MZ stand-in\n' >"$TMP/win/karvelox.exe"
  mk dist || fail "make dist with the exe failed: $(cat "$TMP/make.out")"
  grep -qxF "make dist: wrote $TMP/dist/$WINDOWS.zip" "$TMP/make.out" ||
    fail "make dist with the exe: $(cat "$TMP/make.out")"
  unzip -Z1 "$TMP/dist/$WINDOWS.zip" | sort >"$TMP/zip.got"
  printf '%s\n' "$WINDOWS/" "$WINDOWS/README.txt" "$WINDOWS/karvelox.exe" "$WINDOWS/karvelox.txt" |
    sort >"$TMP/zip.want"
  expect_same "$TMP/zip.want" "$TMP/zip.got" "the zip's entries"
  (cd "$TMP/x" && unzip -q "$TMP/dist/$WINDOWS.zip")
  W=$TMP/x/$WINDOWS
  cmp -s "$TMP/win/karvelox.exe" "$W/karvelox.exe" || fail "the zip's exe is not the build's"
  for f in README.txt karvelox.txt; do crlf_only "$W/$f" || fail "the zip's $f has lines without CRLF"; done
  tr -d '\r' <"$W/README.txt" | cmp -s - "$SRC/README.md" || fail "the zip's README.txt is not README.md"
  [ "$(LC_ALL=C tr -d '\r\n\t\040-\176' <"$W/karvelox.txt" | wc -c)" = 0 ] ||
    fail "the zip's manual has bytes that are not plain ASCII"
  for w in NAME SYNOPSIS SELECTIONS 'EXIT STATUS' 'karvelox --json LIST'; do
    grep -qF -- "$w" "$W/karvelox.txt" || fail "the zip's manual lacks \"$w\""
  done
fi

# ---- make deb -----------------------------------------------------------------------

if ! command -v dpkg-deb >/dev/null 2>&1; then
  skip "the Debian package: dpkg-deb is not installed"
  finish
fi
ARCH=$(dpkg --print-architecture)
mk deb || fail "make deb failed: $(cat "$TMP/make.out")"
DEB=$(ls "$TMP"/dist/karvelox_"$VERSION"-*_"$ARCH".deb 2>/dev/null)
[ -f "$DEB" ] || { fail "make deb wrote no karvelox_$VERSION-*_$ARCH.deb: $(cat "$TMP/make.out")"; finish; }
field() { dpkg-deb -f "$DEB" "$1"; }
[ "$(field Package)" = karvelox ] || fail "Package: $(field Package)"
case $(field Version) in "$VERSION"-[0-9]*) ;; *) fail "Version: $(field Version)" ;; esac
[ "$(field Architecture)" = "$ARCH" ] || fail "Architecture: $(field Architecture)"
# Every library the binary links, by the package that holds it.
for lib in $(ldd "$BIN" | awk '$2 == "=>" && $3 ~ /^\// { print $3 }'); do
  p=$(dpkg -S "$(readlink -f "$lib")" 2>/dev/null || dpkg -S "$lib" 2>/dev/null)
  p=${p%%:*}
  [ -z "$p" ] || field Depends | tr ',' '\n' | grep -q "^ *$p\b" ||
    fail "Depends: $(field Depends) lacks $p (for $lib)"
done
[ "$(field Suggests)" = bash-completion ] || fail "Suggests: $(field Suggests)"
dpkg-deb -x "$DEB" "$TMP/root" && dpkg-deb -e "$DEB" "$TMP/control"
(cd "$TMP/root" && find . ! -type d | sort) >"$TMP/deb.got"
sort >"$TMP/deb.want" <<'EOF'
./usr/bin/karvelox
./usr/share/bash-completion/completions/karvelox
./usr/share/doc/karvelox/changelog.Debian.gz
./usr/share/doc/karvelox/copyright
./usr/share/lintian/overrides/karvelox
./usr/share/man/man1/karvelox.1.gz
EOF
expect_same "$TMP/deb.want" "$TMP/deb.got" "the package's files"
size=$(find "$TMP/root/usr" \( -type f -printf '%s\n' \) -o -printf '1024\n' |
  awk '{ s += int(($1 + 1023) / 1024) } END { print s }')
[ "$(field Installed-Size)" = "$size" ] || fail "Installed-Size: $(field Installed-Size), the files take $size KiB"
gunzip -c "$TMP/root/usr/share/man/man1/karvelox.1.gz" | cmp -s - "$SRC/man/karvelox.1" ||
  fail "the package's man page is not man/karvelox.1"
cmp -s "$TMP/root/usr/share/bash-completion/completions/karvelox" "$SRC/completion/karvelox.bash" ||
  fail "the package's completion is not completion/karvelox.bash"
gunzip -c "$TMP/root/usr/share/doc/karvelox/changelog.Debian.gz" | head -n 1 |
  grep -q "^karvelox ($(field Version)) " || fail "changelog.Debian.gz does not start with this version"
head -n 1 "$TMP/root/usr/share/doc/karvelox/copyright" |
  grep -qxF 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not in the machine-readable form"
(cd "$TMP/root" && md5sum -c --quiet "$TMP/control/md5sums") >"$TMP/md5.out" 2>&1 ||
  fail "md5sums: $(cat "$TMP/md5.out")"
"$TMP/root/usr/bin/karvelox" --version </dev/null | grep -qxF "KARVELOX $VERSION" ||
  fail "the package's binary does not run"

if command -v lintian >/dev/null 2>&1; then
  lintian --no-tag-display-limit "$DEB" >"$TMP/lintian.out" 2>&1
  grep -q '^[EW]:' "$TMP/lintian.out" && fail "lintian: $(grep '^[EW]:' "$TMP/lintian.out")"
else
  skip "lintian is not installed"
fi

# ---- the package installed and removed ----------------------------------------------

if [ "$(id -u)" != 0 ] || ! command -v dpkg >/dev/null 2>&1 || ! command -v flock >/dev/null 2>&1; then
  skip "installing the package: needs root, dpkg and flock"
  finish
fi
if dpkg -s karvelox >/dev/null 2>&1 || [ -e /usr/bin/karvelox ]; then
  skip "installing the package: karvelox is installed here already"
  finish
fi
# One install at a time on this machine; a failure on the way still
# purges the package.
exec 9>/tmp/karvelox-package-test.lock
flock -w 300 9 || { fail "another package test holds the lock"; finish; }
# shellcheck disable=SC2317  # run by the trap of lib.sh
cleanup() {
  dpkg -P karvelox >/dev/null 2>&1
  rm -rf "$TMP"
}
dpkg -i "$DEB" >"$TMP/dpkg.out" 2>&1 || fail "dpkg -i: $(cat "$TMP/dpkg.out")"
[ "$(command -v karvelox)" = /usr/bin/karvelox ] || fail "karvelox is not /usr/bin/karvelox after dpkg -i"
/usr/bin/karvelox --help </dev/null >"$TMP/help" 2>&1 || fail "the installed karvelox --help failed"
grep -qxF 'Flags, anywhere on the command line:' "$TMP/help" || fail "the installed --help: $(head -3 "$TMP/help")"
new_board "$SAMPLE"
RA=$BOARD /usr/bin/karvelox LIST 5 7 </dev/null >"$TMP/list" 2>&1 || fail "the installed LIST failed"
grep -qxF '3 Message Areas listed.' "$TMP/list" || fail "the installed LIST: $(tail -5 "$TMP/list")"
if command -v man >/dev/null 2>&1; then
  [ "$(man -w karvelox 2>/dev/null)" = /usr/share/man/man1/karvelox.1.gz ] || fail "man does not find the page"
fi
bash -c '. /usr/share/bash-completion/completions/karvelox && complete -p karvelox' >/dev/null 2>&1 ||
  fail "the installed completion does not load"
dpkg -L karvelox | while read -r p; do [ -d "$p" ] || echo "$p"; done >"$TMP/listed"
dpkg -r karvelox >"$TMP/dpkg.out" 2>&1 || fail "dpkg -r: $(cat "$TMP/dpkg.out")"
dpkg -P karvelox >"$TMP/dpkg.out" 2>&1 || fail "dpkg -P: $(cat "$TMP/dpkg.out")"
dpkg -s karvelox >/dev/null 2>&1 && fail "dpkg still knows karvelox after dpkg -P"
[ "$(wc -l <"$TMP/listed")" = 6 ] || fail "dpkg -L listed these files: $(cat "$TMP/listed")"
while read -r p; do
  [ -e "$p" ] && fail "left after dpkg -P: $p"
done <"$TMP/listed"
[ -e /usr/share/doc/karvelox ] && fail "left after dpkg -P: /usr/share/doc/karvelox"

finish
