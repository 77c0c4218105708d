#!/usr/bin/env bash
# OnWine.sh: runs a Windows test program under wine, in a wine prefix and on an Xvfb display of
# the run's own, the display at DPI dots per inch (96 unless given), within LIMIT seconds (600
# unless given). Usage: OnWine.sh [--dpi DPI] [--limit LIMIT] PROGRAM [ARGS]
set -euo pipefail
dpi=96 limit=600
while :; do
  case $1 in
    --dpi) dpi=$2 && shift 2 ;;
    --limit) limit=$2 && shift 2 ;;
    *) break ;;
  esac
done
here=$(dirname "$0")
source "$here/../xvfb.bash"
source "$here/wine.bash"
work=$(mktemp -d)
trap 'end_own_wine; stop_xvfb; rm -rf "$work"' EXIT
own_wine_prefix "$work"
start_xvfb
on_wine 60 reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null
# No window manager runs on the display: wine places the windows itself, instead of waiting
# two seconds for a manager to take each one that goes.
on_wine 60 reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null
# The setting reaches the programs that start once this wineserver has gone.
timeout 60 wineserver -w
on_wine "$limit" "$@"
