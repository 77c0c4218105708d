#!/usr/bin/env bash
# EndToEnd.sh: runs the real tarvik on an Xvfb display and drives it with xdotool, as a person
# would. Usage: EndToEnd.sh TARVIK ZONBREL_SIM INCOMPLETE_LIBRARY_DIR
set -euo pipefail
tarvik=$1 sim=$2 incomplete=$3
title='Tarvik: User EEPROM access for Zonbrel devices'

source "$(dirname "$0")/xvfb.bash"
begin_test

# A display of our own, so that nothing else on the machine can interfere.
start_xvfb
export ZONBREL_SIM_DIR="$work/boards"
export XDG_RUNTIME_DIR="$work/runtime" && mkdir -m 700 "$XDG_RUNTIME_DIR"
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"  # Qt's and fontconfig's caches

echo "== one board: the window opens centred and Alt+W writes the sentinel"
"$sim" attach >/dev/null
"$tarvik" 2>"$work/tarvik.log" & app=$!
win=$(wait_window "^$title\$")
expect_centred "$win" 555 399 1 1
xdotool windowfocus --sync "$win"
xdotool key --clearmodifiers alt+w
expect_sentinel "$sim" dump board1
kill "$app"; wait "$app" 2>/dev/null || true; app=''

echo "== no board: only the ERROR box, then the program ends with status 0"
"$sim" detach board1 >/dev/null
refuses_to_start "$tarvik"

echo "== two boards: only the ERROR box, then the program ends with status 0"
"$sim" attach >/dev/null
"$sim" attach >/dev/null
refuses_to_start "$tarvik"

echo "== a device library without CustomEEPROMWrite: the loader refuses to start the program"
status=0
LD_LIBRARY_PATH="$incomplete" "$tarvik" 2>"$work/tarvik.log" || status=$?
[ "$status" != 0 ] || fail "tarvik started without CustomEEPROMWrite"
grep -q 'CustomEEPROMWrite' "$work/tarvik.log" || fail "unexpected error: $(cat "$work/tarvik.log")"

echo "end-to-end: all passed"
