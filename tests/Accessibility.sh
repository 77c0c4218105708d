#!/usr/bin/env bash
# Accessibility.sh: runs the real tarvik on an Xvfb display with the AT-SPI accessibility bus,
# and reads it with a real AT-SPI client (AccessibleNames.py), as a screen reader would.
# Usage: Accessibility.sh TARVIK ZONBREL_SIM
set -euo pipefail
tarvik=$1 sim=$2
here=$(dirname "$0")

if [ -z "${TARVIK_ON_SESSION_BUS:-}" ]; then
  exec env TARVIK_ON_SESSION_BUS=1 dbus-run-session -- bash "$0" "$@"
fi

source "$here/xvfb.bash"
begin_test
bus=''
on_end() { [ -n "$bus" ] && kill "$bus" 2>/dev/null; }

start_xvfb
export ZONBREL_SIM_DIR="$work/boards" XDG_RUNTIME_DIR="$work/runtime"
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
mkdir -m 700 "$XDG_RUNTIME_DIR"
# Qt serves the accessibility bus once a screen reader is on; here none is, so it is told.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
/usr/libexec/at-spi-bus-launcher --launch-immediately & bus=$!
# Started before the launcher owns its name, the program would have the bus activate a
# second launcher for it.
for _ in $(seq 100); do
  dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
    org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep true >/dev/null && break
  sleep 0.1
done
"$sim" attach >/dev/null
"$tarvik" 2>"$work/tarvik.log" & app=$!
/usr/bin/python3 "$here/AccessibleNames.py" || {
  echo "tarvik said: $(cat "$work/tarvik.log")" >&2
  exit 1
}
[[ $("$sim" dump board1) == "000: 01 D0 01 61 FF"* ]] || {
  echo "FAIL: the board holds: $("$sim" dump board1 | head -1)" >&2
  exit 1
}
