#!/bin/sh
# make demo: menu mode on a scratch copy of the sample board. The copy is
# kept, so what the demo changed can be looked at afterwards.
BIN=$1 BOARD=$2
DEMO=$(mktemp -d "${TMPDIR:-/tmp}/karvelox-demo-XXXXXX") || exit 1
cp "$BOARD/MESSAGES.RA" "$DEMO/MESSAGES.RA" || exit 1
echo "Sample board copied to $DEMO (leave menu mode with ESC)."
RA=$DEMO "$BIN" MENU
status=$?
echo "karvelox ended with exit code $status; the board copy is in $DEMO"
exit $status
