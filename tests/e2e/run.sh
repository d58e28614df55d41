#!/bin/sh
# Runs every end-to-end script against the binary and the sample board.
BIN=$1 BOARD=$2
DIR=$(dirname "$0")
status=0
for t in "$DIR"/*_test.sh; do
  [ -e "$t" ] || continue
  if sh "$t" "$BIN" "$BOARD"; then echo "PASS $(basename "$t")"; else echo "FAIL $(basename "$t")"; status=1; fi
done
exit $status
