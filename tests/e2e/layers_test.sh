#!/bin/sh
# The subsystems reach the operating system only through src/platform, and
# the platform layer includes none of their headers; <term.h> stays in the
# renderer, whose macros would break other code.
BIN=$1
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "$0")/lib.sh"
SRC=$E2E/../../src

os=$(grep -n '#include <\(unistd\|fcntl\|termios\|signal\|poll\|dirent\|pwd\|sys/[a-z]*\)\.h>' \
  "$SRC"/shell/* "$SRC"/console/* "$SRC"/areas/*)
[ -z "$os" ] || fail "system headers outside src/platform: $os"
up=$(grep -n '#include "\(shell\|console\|areas\)/' "$SRC"/platform/*)
[ -z "$up" ] || fail "src/platform includes a subsystem header: $up"
term=$(grep -ln '#include <\(term\|curses\|ncurses\)\.h>' "$SRC"/*/* | grep -v '/platform/render\.cpp$')
[ -z "$term" ] || fail "<term.h> outside the renderer: $term"
finish
