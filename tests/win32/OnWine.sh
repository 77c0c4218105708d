#!/usr/bin/env bash
# OnWine.sh: runs a Windows test program under wine on an Xvfb display of its own, with the
# display at DPI dots per inch. Usage: OnWine.sh DPI PROGRAM [ARGS]
set -euo pipefail
dpi=$1
shift
source "$(dirname "$0")/../xvfb.bash"
# A prefix per DPI, for the setting is the prefix's; the first start of one takes seconds.
export WINEPREFIX="${WINEPREFIX:-$HOME/.wine}-${dpi}dpi" WINEDEBUG=-all
start_xvfb
trap 'wineserver -k 2>/dev/null || true; stop_xvfb' EXIT
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null
wineserver -w
wine "$@"
