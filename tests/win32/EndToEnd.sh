#!/usr/bin/env bash
# EndToEnd.sh: runs the real tarvik.exe under wine on an Xvfb display and drives it with
# xdotool, as a person would. Usage: EndToEnd.sh TARVIK_EXE ZONBREL_SIM_EXE ZONBREL_DLL
set -euo pipefail
source "$(dirname "$0")/../xvfb.bash"
source "$(dirname "$0")/wine.bash"
title='Tarvik: User EEPROM access for Zonbrel devices'

begin_test
on_end() { end_own_wine; }
own_wine_prefix "$work"

# The program and the library side by side, as they stand on a production PC.
mkdir "$work/app"
cp "$1" "$3" "$work/app/"
tarvik="$work/app/tarvik.exe"
sim() { on_wine 60 "$sim_exe" "$@"; }
sim_exe=$2

start_xvfb
export ZONBREL_SIM_DIR
ZONBREL_SIM_DIR=$(windows_path "$work/boards")

echo "== the import table names Zonbrel.dll with exactly its two functions"
imports=$(x86_64-w64-mingw32-objdump -p "$tarvik" |
  awk '/DLL Name:/ { dll = $3; next } /^$/ { dll = "" } dll == "Zonbrel.dll" && $2 ~ /^[0-9]+$/ { print $3 }' |
  sort | tr '\n' ' ')
[ "$imports" = "CustomEEPROMWrite QueryDeviceInfo " ] || fail "imports from Zonbrel.dll: $imports"

echo "== one board: the window opens centred and Alt+W writes the sentinel"
sim attach >/dev/null
timeout 120 wine "$tarvik" & app=$!
win=$(wait_window "^$title\$")
# With no window manager the X window is the client area, inside the frame wine draws.
expect_centred "$win" 555 399 8 30
xdotool windowfocus --sync "$win"
xdotool key --clearmodifiers alt+w
expect_sentinel sim dump board1
kill "$app"; wait "$app" 2>/dev/null || true; app=''
restart_own_wine

echo "== no board: only the ERROR box, then the program ends with status 0"
sim detach board1 >/dev/null
refuses_to_start timeout 60 wine "$tarvik"

echo "== two boards: only the ERROR box, then the program ends with status 0"
sim attach >/dev/null
sim attach >/dev/null
refuses_to_start timeout 60 wine "$tarvik"

echo "== without Zonbrel.dll the loader refuses to start the program"
rm "$work/app/Zonbrel.dll"
start_xev
status=0
timeout 60 wine "$tarvik" || status=$?
stop_xev
[ "$status" != 0 ] || fail "tarvik.exe started without Zonbrel.dll"
[ "$maps" = 0 ] || fail "a window was mapped without Zonbrel.dll"

echo "end-to-end under wine: all passed"
