#!/usr/bin/env bash
# EndToEnd.sh: runs the real tarvik.exe under wine on an Xvfb display and drives it with
# xdotool, as a person would. Usage: EndToEnd.sh TARVIK_EXE ZONBREL_SIM_EXE ZONBREL_DLL
set -euo pipefail
source "$(dirname "$0")/../xvfb.bash"
title='Tarvik: User EEPROM access for Zonbrel devices'
export WINEDEBUG=-all WINEPREFIX="${WINEPREFIX:-$HOME/.wine}"

begin_test
on_end() { wineserver -k 2>/dev/null || true; }

# The program and the library side by side, as they stand on a production PC.
mkdir "$work/app"
cp "$1" "$3" "$work/app/"
tarvik="$work/app/tarvik.exe"
sim() { wine "$sim_exe" "$@" | tr -d '\r'; }
sim_exe=$2

start_xvfb
wineserver -w 2>/dev/null || true
export ZONBREL_SIM_DIR
ZONBREL_SIM_DIR=$(wine winepath -w "$work/boards" 2>/dev/null | tr -d '\r')

echo "== the import table names Zonbrel.dll with exactly its two functions"
imports=$(x86_64-w64-mingw32-objdump -p "$tarvik" |
  awk '/DLL Name:/ { dll = $3; next } /^$/ { dll = "" } dll == "Zonbrel.dll" && $2 ~ /^[0-9]+$/ { print $3 }' |
  sort | tr '\n' ' ')
[ "$imports" = "CustomEEPROMWrite QueryDeviceInfo " ] || fail "imports from Zonbrel.dll: $imports"

echo "== one board: the window opens centred and Alt+W writes the sentinel"
sim attach >/dev/null
wine "$tarvik" & app=$!
win=$(wait_window "^$title\$")
eval "$(xdotool getwindowgeometry --shell "$win")"
# With no window manager the X window is the client area.
[ "$WIDTH" = 555 ] && [ "$HEIGHT" = 399 ] || fail "client area is ${WIDTH}x$HEIGHT, not 555x399"
[ $(( (1280 - WIDTH) / 2 - X )) -le 8 ] && [ $(( X - (1280 - WIDTH) / 2 )) -le 8 ] &&
  [ $(( (1024 - HEIGHT) / 2 - Y )) -le 30 ] && [ $(( Y - (1024 - HEIGHT) / 2 )) -le 30 ] ||
  fail "window at $X,$Y is not centred"
xdotool windowfocus --sync "$win"
xdotool key --clearmodifiers alt+w
expect_sentinel sim dump board1
kill "$app"; wait "$app" 2>/dev/null || true; app=''
wineserver -w

echo "== no board: only the ERROR box, then the program ends with status 0"
sim detach board1 >/dev/null
refuses_to_start wine "$tarvik"

echo "== two boards: only the ERROR box, then the program ends with status 0"
sim attach >/dev/null
sim attach >/dev/null
refuses_to_start wine "$tarvik"

echo "== without Zonbrel.dll the loader refuses to start the program"
rm "$work/app/Zonbrel.dll"
xev -root -event substructure >"$work/xev.log" 2>&1 & xev=$!
sleep 0.3
status=0
wine "$tarvik" || status=$?
sleep 0.3
kill "$xev"; wait "$xev" 2>/dev/null || true; xev=''
[ "$status" != 0 ] || fail "tarvik.exe started without Zonbrel.dll"
! grep -q '^MapNotify' "$work/xev.log" || fail "a window was mapped without Zonbrel.dll"

echo "end-to-end under wine: all passed"
