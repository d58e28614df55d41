#!/bin/sh
# The Windows tool chain: the mingw-w64 cross compiler and wine.
#   windows-tools.sh check    exit 0 when both are present
#   windows-tools.sh wine     print the wine64 loader's path
#   windows-tools.sh install  install what is missing (as root, quietly)
CXX=x86_64-w64-mingw32-g++-posix

FindWine() {
  for W in "$(command -v wine64 2>/dev/null)" /usr/lib/wine/wine64 \
           /usr/lib/x86_64-linux-gnu/wine/wine64; do
    [ -n "$W" ] && [ -x "$W" ] && { echo "$W"; return 0; }
  done
  return 1
}

Present() {
  command -v $CXX >/dev/null 2>&1 && FindWine >/dev/null
}

case "$1" in
  check) Present ;;
  wine) FindWine ;;
  install)
    Present && exit 0
    if [ "$(id -u)" != 0 ]; then
      echo "windows-tools: not root, the Windows tools stay missing" >&2
      exit 0
    fi
    export DEBIAN_FRONTEND=noninteractive
    # Twice, for a mirror that fails once; a machine that cannot get them
    # still runs every Linux test, and make test says what it skipped.
    for Try in 1 2; do
      apt-get update -q >/dev/null &&
        apt-get install -y -q --no-install-recommends \
          g++-mingw-w64-x86-64-posix wine wine64 >/dev/null && break
      echo "windows-tools: apt-get install failed (attempt $Try of 2)" >&2
    done
    Present || echo "windows-tools: the Windows tools are still missing; their tests will be skipped" >&2 ;;
  *) echo "usage: windows-tools.sh check|wine|install" >&2; exit 2 ;;
esac
