#!/bin/sh
# HACKING.md stays true: every name in backticks that looks like one of the
# code's (a CamelCase word, with platform:: or not) is defined or declared
# in src/, and every path it names in backticks exists.
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
# shellcheck source=tests/e2e/lib.sh
. "$HERE/../e2e/lib.sh"
MAP=$ROOT/HACKING.md
[ -f "$MAP" ] || skip_all "no HACKING.md"
grep -o '`[^`]*`' "$MAP" | tr -d '`' | sort -u >"$TMP/quoted"
names=0
while read -r q; do
  name=${q#platform::}
  case $name in
    *[!A-Za-z0-9_]* | '' | [!A-Z]*) continue ;;  # not a single CamelCase name
  esac
  case $name in *[a-z]*[A-Z]* | [A-Z][a-z]*) ;; *) continue ;; esac
  names=$((names + 1))
  grep -rqE "\\b$name\\b" "$ROOT/src" || fail "HACKING.md names $q, which src/ does not hold"
done <"$TMP/quoted"
[ $names -ge 30 ] || fail "only $names names read from HACKING.md"
while read -r q; do
  case $q in
    src/* | tests/* | man/* | tools/* | fuzz/* | bench/*)
      p=${q%% *}
      [ -e "$ROOT/${p%/}" ] || case $p in *'<'*) ;; *) fail "HACKING.md names $p, which does not exist" ;; esac ;;
  esac
done <"$TMP/quoted"
finish
