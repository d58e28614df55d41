#!/bin/sh
# shellcheck disable=SC2317  # the predicates that poll runs
# What a user of a modern system expects: --help, -h and --version, the man
# page, make install and uninstall (with the completion); then in tmux
# NO_COLOR and terminals without colours (bars in reverse video), an
# unknown or missing TERM (plain output, never escape sequences), common
# terminal types and the C locale. Arguments: $1 the binary, $2 the sample-board directory.
BIN=$1
SAMPLE=$2
HERE=$(cd "$(dirname "$0")" && pwd)
SRC=$(cd "$HERE/../.." && pwd)
# shellcheck source=tests/e2e/lib.sh
. "$HERE/lib.sh"

# ---- without a terminal --------------------------------------------------------

# Lines 1-17 and 19-34 of the help listing, exactly.
cp "$E2E/../golden/listing.txt" "$TMP/listing"  # the one golden listing

# --help and -h: the listing without its pause, then the flags; no banner,
# no board needed, nothing on standard error, exit 0, no escape sequence.
for flag in --help -h; do
  RA=$TMP/no-board "$BIN" $flag </dev/null >"$TMP/help$flag" 2>"$TMP/err"
  rc=$?
  [ $rc = 0 ] || fail "$flag: exit code $rc"
  [ -s "$TMP/err" ] && fail "$flag wrote to standard error: $(cat "$TMP/err")"
  head -n 33 "$TMP/help$flag" | cmp -s - "$TMP/listing" ||
    fail "$flag: listing differs: $(head -n 33 "$TMP/help$flag" | diff "$TMP/listing" -)"
  sed 1,33d "$TMP/help$flag" >"$TMP/flags"
  for f in '-h, --help' --version '-n, --dry-run' --csv --json --alt-groups --areas --group \
      --name --type --used --all --where; do
    grep -qF -- "$f" "$TMP/flags" || fail "$flag: the flag $f is not listed after the listing"
  done
  grep -qF 'Hit a key to continue' "$TMP/help$flag" && fail "$flag: the pause line is there"
  grep -qF 'KARVELOX; Remote Access' "$TMP/help$flag" && fail "$flag: a banner is there"
  grep -q "$(printf '\033')" "$TMP/help$flag" && fail "$flag: an escape sequence in the output"
done
cmp -s "$TMP/help--help" "$TMP/help-h" || fail "--help and -h differ"

# The keyword "?" keeps its own listing: banner, lines 1-17, the pause
# (standard input at its end counts as the key), lines 19-34, four line ends.
RA=$TMP/no-board "$BIN" '?' </dev/null >"$TMP/out"
rc=$?
[ $rc = 0 ] || fail "?: exit code $rc"
{
  printf '%s\n%s\n' "$BANNER1" "$BANNER2"
  sed -n 1,17p "$TMP/listing"
  echo 'Hit a key to continue...'
  sed -n 18,33p "$TMP/listing"
  printf '\n\n\n\n'
} >"$TMP/want"
cmp -s "$TMP/want" "$TMP/out" || fail "? listing: $(diff "$TMP/want" "$TMP/out")"

# --version: the one line, exit 0, also when a keyword follows.
for args in --version "--version READSEC 1 2 0 5"; do
  # shellcheck disable=SC2086  # the words of args are the arguments
  RA=$TMP/no-board "$BIN" $args </dev/null >"$TMP/out" 2>"$TMP/err"
  rc=$?
  [ $rc = 0 ] || fail "$args: exit code $rc"
  printf 'KARVELOX 2.03\n' | cmp -s - "$TMP/out" || fail "$args wrote: $(cat "$TMP/out")"
done

# The man page: renders without a warning and names every keyword and flag
# that --help lists.
MAN=$SRC/man/karvelox.1
if [ ! -f "$MAN" ]; then
  fail "no man page at $MAN"
elif ! command -v groff >/dev/null 2>&1; then
  echo "SKIP man page checks: groff is not installed"
else
  groff -man -Tutf8 -ww -z "$MAN" 2>"$TMP/err" || fail "groff failed on the man page"
  [ -s "$TMP/err" ] && fail "groff warnings: $(cat "$TMP/err")"
  groff -man -Tutf8 -P-c -P-b -P-u "$MAN" 2>/dev/null >"$TMP/man.txt"
  words=$(sed -n 's/^   \([A-Z][A-Z]*\) .*/\1/p; s/^   \([A-Z][A-Z]*\)$/\1/p' "$TMP/help--help" | sort -u)
  flags=$(grep -o -- '--*[a-z][a-z-]*' "$TMP/flags" | sort -u)
  [ "$(echo "$words" | wc -w)" -ge 22 ] || fail "too few keywords found in --help: $words"
  for w in $words $flags '?'; do
    grep -qF -- "$w" "$TMP/man.txt" || fail "the man page does not mention $w"
  done
  for w in RA TERM NO_COLOR KARVELOX_LOG ESCDELAY MESSAGES.RA messtemp.ra messages.old \
    karvelox.log 'EXIT STATUS' EXAMPLES 255 162 106 101 100; do
    grep -qF -- "$w" "$TMP/man.txt" || fail "the man page does not mention $w"
  done
fi

# make install and uninstall into a scratch prefix, with the binary under
# test (-o all: nothing is built here).
BUILDDIR=$(dirname "$BIN")
if ! command -v make >/dev/null 2>&1 || [ ! -f "$BUILDDIR/CMakeCache.txt" ]; then
  echo "SKIP install checks: no make, or $BIN is not in a CMake build tree"
else
  P="$TMP/prefix dir"
  unset MAKEFLAGS MFLAGS MAKELEVEL  # a make of its own, not a part of the caller's
  make -s -o all -C "$SRC" install BUILD="$BUILDDIR" PREFIX="$P" >"$TMP/log" 2>&1 ||
    fail "make install failed: $(cat "$TMP/log")"
  cmp -s "$BIN" "$P/bin/karvelox" || fail "installed binary differs from $BIN"
  [ -x "$P/bin/karvelox" ] || fail "installed binary not executable"
  cmp -s "$MAN" "$P/share/man/man1/karvelox.1" || fail "installed man page differs"
  cmp -s "$SRC/completion/karvelox.bash" "$P/share/bash-completion/completions/karvelox" ||
    fail "installed bash completion differs"
  [ "$("$P/bin/karvelox" --version </dev/null)" = "KARVELOX 2.03" ] || fail "installed binary does not run"
  if command -v man >/dev/null 2>&1; then
    MANPATH="$P/share/man" MANWIDTH=80 man karvelox 2>/dev/null </dev/null | grep -q 'KARVELOX' ||
      fail "man does not find the installed page"
  fi
  make -s -C "$SRC" uninstall PREFIX="$P" >"$TMP/log" 2>&1 || fail "make uninstall failed: $(cat "$TMP/log")"
  [ -e "$P/bin/karvelox" ] && fail "uninstall left the binary"
  [ -e "$P/share/man/man1/karvelox.1" ] && fail "uninstall left the man page"
  [ -e "$P/share/bash-completion/completions/karvelox" ] && fail "uninstall left the completion"
  make -s -C "$SRC" uninstall PREFIX="$P" >"$TMP/log" 2>&1 || fail "a second uninstall failed"
fi

# Plain mode does not depend on the locale: the transcript is UTF-8 in C
# too, byte for byte the same.
mkdir -p "$TMP/b1" "$TMP/b2"
cp "$SAMPLE/MESSAGES.RA" "$TMP/b1/" && cp "$SAMPLE/MESSAGES.RA" "$TMP/b2/"
LC_ALL=C.UTF-8 RA=$TMP/b1 "$BIN" READSEC 1 50 0 33 </dev/null >"$TMP/utf8.out" 2>&1
LC_ALL=C RA=$TMP/b2 "$BIN" READSEC 1 50 0 33 </dev/null >"$TMP/c.out" 2>&1
cmp -s "$TMP/utf8.out" "$TMP/c.out" || fail "plain transcript differs in the C locale"
cmp -s "$TMP/b1/MESSAGES.RA" "$TMP/b2/MESSAGES.RA" || fail "C locale run changed the board otherwise"

# The terminal checks build on these: they run only when all is well here.
[ "$fails" -eq 0 ] || finish

# ---- in a terminal (tmux) ----------------------------------------------------------

# shellcheck source=tests/e2e/termlib.sh
. "$HERE/termlib.sh"

# settled: the screen, colours included, is the one seen last time.
settled() {
  now=$(colours)
  [ "$now" = "$last_seen" ] && return 0
  last_seen=$now
  return 1
}
# wait_still TEXT: polls until TEXT shows and the screen is the same twice
# running.
wait_still() {
  wait_for "$1"
  last_seen=
  poll "the screen never settled" settled
}

ESC=$(printf '\033')
# colour_codes: the SGR parameters on the screen that set a colour.
colour_codes() {
  colours | grep -o "${ESC}\[[0-9;]*m" | tr -d "${ESC}[m" | tr ';' '\n' |
    grep -E '^(3[0-8]|4[0-8]|9[0-7]|10[0-7])$'
}
# bar_on N TEXT [ROWS]: row N shows TEXT in reverse video; ROWS rows (1
# unless given) show reverse video at all.
bar_on() {
  colours | sed -n "${1}p" | grep -qF -- "${ESC}[7m$2${ESC}[" || fail "row $1: no reverse bar on '$2'"
  [ "$(colours | grep -c "$ESC\[7m")" = "${3:-1}" ] || fail "reverse video on other rows"
}

# leave_menu: ESC on the main menu, a key at the closing screen, exit 0.
leave_menu() {
  $T send-keys Escape
  wait_for "Hit any key to continue!"
  $T send-keys Enter
  expect_exit 0
}

MENU1=" Group                           "
MENU2=" Age                             "
MENU3=" Security Levels                 "

# The menu in colour: the reference for the text of every other run.
new_board "$SAMPLE"
start MENU
wait_still "= All Groups"
screen >"$TMP/menu.colour"
[ -n "$(colour_codes)" ] || fail "no colours in the reference run"
leave_menu

# NO_COLOR set and not empty: the same text, no colour at all, the bars of
# the main menu and of a submenu in reverse video and nowhere else.
PANE_ENV="NO_COLOR=1"
start MENU
wait_still "= All Groups"
screen | cmp -s - "$TMP/menu.colour" || fail "NO_COLOR menu text differs: $(screen | diff "$TMP/menu.colour" -)"
[ -z "$(colour_codes)" ] || fail "colours sent with NO_COLOR: $(colour_codes | sort -u | tr '\n' ' ')"
bar_on 8 "$MENU1"
$T send-keys Down
wait_still "= All Groups"
bar_on 9 "$MENU2"
$T send-keys Down Enter
wait_still "Security Set"
[ -z "$(colour_codes)" ] || fail "colours in the submenu with NO_COLOR"
bar_on 11 "  Read        " 2
bar_on 10 "$(printf %.32s "$MENU3")" 2  # the chosen line keeps its bar up to the box
$T send-keys Down
wait_still "Security Set"
bar_on 12 "  Write       " 2
$T send-keys Escape
wait_still "= All Groups"
bar_on 10 "$MENU3"
leave_menu
expect_restored
[ -z "$(colour_codes)" ] || fail "colours on the closing screen with NO_COLOR"

# NO_COLOR set but empty: colours as usual.
PANE_ENV="NO_COLOR="
start MENU
wait_still "= All Groups"
[ -n "$(colour_codes)" ] || fail "an empty NO_COLOR turned the colours off"
leave_menu
PANE_ENV=

# A terminal of fewer than 8 colours (vt100 has none): as with NO_COLOR.
PANE_TERM=vt100
start MENU
wait_still "= All Groups"
screen | cmp -s - "$TMP/menu.colour" || fail "vt100 menu text differs: $(screen | diff "$TMP/menu.colour" -)"
[ -z "$(colour_codes)" ] || fail "colours sent to a vt100"
bar_on 8 "$MENU1"
leave_menu
expect_restored
PANE_TERM=tmux-256color

# The plain transcript of the empty command line, for the terminals that
# cannot be drawn on.
RA=$BOARD "$BIN" </dev/null >"$TMP/plain.out"
printf '[prompt]\n' >>"$TMP/plain.out"

# expect_plain: the screen is the plain transcript, with no escape sequence
# (no colour, no cursor movement: every row where plain output puts it).
expect_plain() {
  wait_for "[prompt]"
  screen | sed '/^$/d' | cmp -s - "$TMP/plain.out" ||
    fail "$1: screen is not the plain transcript: $(screen | sed '/^$/d' | diff "$TMP/plain.out" -)"
  colours | grep -q "$ESC" && fail "$1: escape sequences on the screen"
  grep -qx "karvelox: unknown terminal type, plain output" "$TMP/stderr" ||
    fail "$1: no unknown-terminal message: $(cat "$TMP/stderr")"
  [ "$(wc -l <"$TMP/stderr")" = 1 ] || fail "$1: more than the message on standard error"
}

# An unknown TERM and a missing TERM on a terminal.
PANE_TERM=no-such-terminal
start
expect_exit 0
expect_plain "unknown TERM"
PANE_TERM=tmux-256color
cat >"$TMP/run.sh" <<EOF
exec env -u TERM LC_ALL=C.UTF-8 RA='$BOARD' '$BIN' 2>'$TMP/stderr'
EOF
start_pane
expect_exit 0
expect_plain "missing TERM"

# A change under an unknown TERM works as in plain mode.
cp "$BOARD/MESSAGES.RA" "$TMP/before"
cat >"$TMP/run.sh" <<EOF
exec env TERM=no-such-terminal LC_ALL=C.UTF-8 RA='$BOARD' '$BIN' READSEC 1 3 0 44 2>'$TMP/stderr'
EOF
start_pane
expect_exit 0
wait_for "3 Message Areas Changed!"
colours | grep -q "$ESC" && fail "escape sequences in an unknown-terminal run"
for n in 1 2 3; do [ "$(u16 "$BOARD/MESSAGES.RA" $n 52)" = 44 ] || fail "area $n not changed"; done
cmp -s "$TMP/before" "$BOARD/messages.old" || fail "no backup after the unknown-terminal run"

# TERM=dumb: plain output without the message.
PANE_TERM=dumb
start
expect_exit 0
wait_for "[prompt]"
[ -s "$TMP/stderr" ] && fail "TERM=dumb wrote: $(cat "$TMP/stderr")"
colours | grep -q "$ESC" && fail "escape sequences with TERM=dumb"
PANE_TERM=tmux-256color

# --help and --version on a terminal: written as text where the cursor is,
# the screen not cleared, no banner, no colour.
cat >"$TMP/run.sh" <<EOF
echo 'before the program'
exec env TERM=tmux-256color LC_ALL=C.UTF-8 '$BIN' --version 2>'$TMP/stderr'
EOF
start_pane
expect_exit 0
wait_for "[prompt]"
expect_row 1 "before the program"
expect_row 2 "KARVELOX 2.03"
expect_row 3 "[prompt]"
cat >"$TMP/run.sh" <<EOF
echo 'before the program'
exec env TERM=tmux-256color LC_ALL=C.UTF-8 '$BIN' --help 2>'$TMP/stderr'
EOF
start_pane
expect_exit 0
wait_for "[prompt]"
$T capture-pane -p -S -100 | sed 's/ *$//' >"$TMP/scrollback"
[ "$(sed -n 1p "$TMP/scrollback")" = "before the program" ] || fail "--help cleared the screen"
[ "$(sed -n 2p "$TMP/scrollback")" = "KARVELOX -OPTION- [Parameter1] [Parameter2] etc" ] ||
  fail "--help does not start with the listing on a terminal"
[ -z "$(colour_codes)" ] || fail "--help on a terminal sent colours"

# Common terminal types, in a UTF-8 locale and in C: the menu shows the same
# text as the reference (the frames in the line-drawing set without UTF-8),
# a submenu opens, ESC ends with exit 0 and the terminal given back; a
# command-line change completes.
for lang in C.UTF-8 C; do
  for term in xterm-256color screen-256color linux vt100 tmux-256color; do
    [ "$lang" = C.UTF-8 ] && [ "$term" = tmux-256color ] && continue
    PANE_TERM=$term PANE_LANG=$lang
    what="TERM=$term LC_ALL=$lang"
    start MENU
    wait_still "SELECT OPTION FROM LIST"
    wait_still "All Groups"
    if [ "$lang" = C.UTF-8 ]; then
      screen | cmp -s - "$TMP/menu.colour" ||
        fail "$what: menu text differs: $(screen | diff "$TMP/menu.colour" -)"
    else
      # No UTF-8: frames through acsc, 176 its checkerboard, other
      # characters above 127 "?".
      colours | sed -n 7p | grep -q "$(printf '\016')lqqqq*k" || fail "$what: menu frame not in line drawing"
      row 7 | grep -qF -- "--? MENU MODE ?--" || fail "$what: row 7 is '$(row 7)'"
      row 8 | grep -qF -- "x$MENU1" || fail "$what: row 8 is '$(row 8)'"
      row 11 | grep -qF -- "Message Area to Start : aaaaaaaaaaaa" || fail "$what: row 11 is '$(row 11)'"
      screen | grep -q '[^ -~]' && fail "$what: characters outside ASCII on the screen"
    fi
    [ "$term" = vt100 ] || [ -n "$(colour_codes)" ] || fail "$what: no colours"
    $T send-keys Down Down Enter
    wait_still "Security Set"
    $T send-keys Escape
    wait_still "SELECT OPTION FROM LIST"
    leave_menu
    expect_restored
    [ -s "$TMP/stderr" ] && fail "$what: standard error: $(cat "$TMP/stderr")"

    new_board "$SAMPLE"
    start READSEC 1 5 0 21
    expect_exit 0
    wait_for "[prompt]"
    screen | grep -qF "5 Message Areas Changed!" || fail "$what: no completion"
    [ "$(u16 "$BOARD/MESSAGES.RA" 5 52)" = 21 ] || fail "$what: area 5 not changed"
    expect_restored
  done
done
finish
