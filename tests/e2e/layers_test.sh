#!/bin/sh
# The subsystems reach the operating system only through src/platform, and
# the platform layer includes none of their headers; <term.h> stays in the
# terminal's capabilities file, since its macros would break other code.
SRC=$(dirname "$0")/../../src
fails=0
fail() { echo "  FAIL: $*"; fails=$((fails + 1)); }

os=$(grep -n '#include <\(unistd\|fcntl\|termios\|signal\|poll\|dirent\|pwd\|sys/[a-z]*\)\.h>' \
  "$SRC"/shell/* "$SRC"/console/* "$SRC"/areas/*)
[ -z "$os" ] || fail "system headers outside src/platform: $os"
up=$(grep -n '#include "\(shell\|console\|areas\)/' "$SRC"/platform/*)
[ -z "$up" ] || fail "src/platform includes a subsystem header: $up"
term=$(grep -ln '#include <\(term\|curses\|ncurses\)\.h>' "$SRC"/*/* | grep -v '/platform/term\.cpp$')
[ -z "$term" ] || fail "<term.h> outside term.cpp: $term"
[ $fails -eq 0 ]
