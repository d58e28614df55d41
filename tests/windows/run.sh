#!/bin/sh
# The Windows build's tests under wine: the unit tests and the scripts of
# this folder, side by side, sharing one wine server that stays up for the
# whole run (wineserver -p) and is shut down at the end.
#   run.sh NATIVE-BUILD WINDOWS-BUILD
NATIVE=$(cd "$1" && pwd) || exit 1
WIN=$(cd "$2" && pwd) || exit 1
HERE=$(cd "$(dirname "$0")" && pwd)
WINE=$(sh "$HERE/../../tools/windows-tools.sh" wine) || { echo "run.sh: no wine64" >&2; exit 1; }
WINESERVER=$(dirname "$WINE")/wineserver
[ -x "$WINESERVER" ] || WINESERVER=wineserver
export WINE WINEPREFIX="$WIN/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
LOGS=$WIN/test-logs
rm -rf "$LOGS" && mkdir -p "$LOGS"

# A prefix of its own, made once; then one server for every run.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  "$WINE" wineboot -i >"$LOGS/wineboot.log" 2>&1 || { echo "run.sh: wineboot failed" >&2; exit 1; }
fi
"$WINESERVER" -p
trap '"$WINESERVER" -k 2>/dev/null' EXIT

started=$(date +%s)
names=unit
"$WINE" "$WIN/unit_windows.exe" --gtest_brief=1 >"$LOGS/unit.log" 2>&1 &
pids=$!
for script in "$HERE"/*_test.sh; do
  [ -e "$script" ] || continue
  name=$(basename "$script" _test.sh)
  sh "$script" "$WIN/karvelox.exe" "$NATIVE/karvelox" "$NATIVE/board" >"$LOGS/$name.log" 2>&1 &
  names="$names $name"
  pids="$pids $!"
done

failed=0
set -- $pids
for name in $names; do
  if wait "$1"; then
    echo "test-windows: $name passed"
    grep '^SKIP' "$LOGS/$name.log"
  else
    echo "test-windows: $name FAILED; its output:"
    cat "$LOGS/$name.log"
    failed=$((failed + 1))
  fi
  shift
done
echo "test-windows: $(( $(date +%s) - started )) s, $failed failed"
[ "$failed" -eq 0 ]
