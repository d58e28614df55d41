#!/bin/sh
# The layers of the source only look down: platform < base < console <
# areas < shell. A file includes headers of its own layer and the layers
# below it, never one above; nothing below the shell reads the program's
# parameter block, which the shell hands down. Only src/platform reaches the
# operating system: the Windows headers only its windows folder, the POSIX
# ones only the rest of it; <term.h>, whose macros would break other code,
# stays in one file of it.
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "$0")/../e2e/lib.sh"
SRC=$(cd "$E2E/../../src" && pwd)

rank() {
  case $1 in
    platform) echo 0 ;; base) echo 1 ;; console) echo 2 ;; areas) echo 3 ;; shell) echo 4 ;;
    *) echo 99 ;;
  esac
}

for dir in "$SRC"/*/; do
  layer=$(basename "$dir")
  own=$(rank "$layer")
  [ "$own" = 99 ] && fail "src/$layer is no known layer"
  find "$dir" -name '*.h' -o -name '*.cpp' | sort | while read -r f; do
    grep -o '^#include "[a-z]*/' "$f" | sed 's/^#include "//; s/\/$//' | sort -u |
      while read -r used; do
        [ "$(rank "$used")" -le "$own" ] || echo "${f#"$SRC"/} includes $used/"
      done
  done
done >"$TMP/upward"
while read -r line; do fail "an include runs upward: $line"; done <"$TMP/upward"

# The parameter block is the shell's to hand down.
for layer in platform base console areas; do
  grep -n '\bParams\b' "$SRC/$layer"/*.h "$SRC/$layer"/*.cpp 2>/dev/null |
    sed 's|^'"$SRC"'/||' >"$TMP/params"
  while read -r line; do fail "the global parameter block read below the shell: $line"; done \
    <"$TMP/params"
done

POSIX_H='#include <\(unistd\|fcntl\|termios\|signal\|poll\|dirent\|pwd\|langinfo\|sys/[a-z]*\)\.h>'
WIN_H='#include <\(windows\|winbase\|wincon\|winnt\|io\|conio\|direct\|process\|share\)\.h>'
os=$(grep -rn -e "$POSIX_H" -e "$WIN_H" "$SRC"/base "$SRC"/shell "$SRC"/console "$SRC"/areas)
[ -z "$os" ] || fail "system headers outside src/platform: $os"
win=$(grep -rn "$WIN_H" "$SRC"/platform | grep -v "^$SRC/platform/windows/")
[ -z "$win" ] || fail "Windows headers outside src/platform/windows: $win"
posix=$(grep -rn "$POSIX_H" "$SRC"/platform/windows)
[ -z "$posix" ] || fail "POSIX headers in src/platform/windows: $posix"
# What both systems share knows neither: no system header, no header of
# posix/ or windows/ (the steps of a change are written once over the file
# calls of filecalls.h).
shared=$(grep -n -e "$POSIX_H" -e "$WIN_H" -e '#include "platform/\(posix\|windows\)/' \
  "$SRC"/platform/*.cpp "$SRC"/platform/*.h)
[ -z "$shared" ] || fail "a system's headers in the shared files of src/platform: $shared"
term=$(grep -rln '#include <\(term\|curses\|ncurses\)\.h>' "$SRC")
case $term in
  "$SRC"/platform/*.cpp)
    [ "$(echo "$term" | wc -l)" -eq 1 ] || fail "<term.h> in more than one file: $term" ;;
  "") ;;
  *) fail "<term.h> outside src/platform: $term" ;;
esac
finish
