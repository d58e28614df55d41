# shellcheck shell=sh
# Shared by the Windows scripts that drive karvelox.exe in a tmux pane,
# sourced after lib.sh and termlib.sh: $EXE run through wine in the run's
# prefix and server, with no TERM, as a Windows console has none.
WINE_BIN=$TMP/karvelox-wine
cat >"$WINE_BIN" <<EOF2
#!/bin/sh
export WINEPREFIX='$WINEPREFIX' WINEDEBUG=-all
unset TERM
exec '$WINE' '$EXE' "\$@"
EOF2
chmod +x "$WINE_BIN"
