#!/usr/bin/env bash
# OnWine.sh: runs a Windows test program under wine, in a wine prefix and on an Xvfb display of
# the run's own, within LIMIT seconds (540 unless given: short of the test presets' limit, so
# that it says what happened); with --dpi, a window test, on a display of DPI dots per inch.
# Usage: OnWine.sh [--dpi DPI] [--limit LIMIT] PROGRAM [ARGS]
set -euo pipefail
dpi='' limit=540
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
if [ -n "$dpi" ]; then
  on_wine 60 reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null
  # No window manager runs on the display: wine places the windows itself, instead of waiting
  # two seconds for a manager to take each one that goes.
  on_wine 60 reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null
  # The settings reach the programs that start after.
  restart_own_wine
fi
on_wine "$limit" "$@"
