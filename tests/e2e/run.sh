#!/bin/sh
# Runs every end-to-end script against the binary and the sample board.
# Names given after the two arguments (as "crash" for crash_test.sh) are
# left out: the build runs those as tests of their own, side by side.
BIN=$1 BOARD=$2
shift 2
DIR=$(dirname "$0")
status=0
for t in "$DIR"/*_test.sh; do
  [ -e "$t" ] || continue
  name=$(basename "$t" _test.sh)
  case " $* " in *" $name "*) continue ;; esac
  if sh "$t" "$BIN" "$BOARD"; then echo "PASS $(basename "$t")"; else echo "FAIL $(basename "$t")"; status=1; fi
done
exit $status
