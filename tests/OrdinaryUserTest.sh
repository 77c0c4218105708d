#!/usr/bin/env bash
# OrdinaryUserTest.sh: the stand-in as an ordinary user runs it, who passes no file mode as root
# does: under wine, in a prefix of his own, attach and then two writes answer 0 and land,
# through the lock files the first write made; wine protects the board and makes it writable
# again; the Linux library writes through the lock files wine made, and wine through those the
# Linux library made, in one folder, also those of a Linux library killed while it made them;
# both refuse to detach a protected board, in the same words. Run by root, it becomes nobody;
# by anyone else, it runs as him. With --others, run by root, it acts as other users: nobody's
# wine cannot make a read-only board of root's writable, and a third user outside his group
# finds the lock files nobody's wine made closed to him.
# Usage: OrdinaryUserTest.sh [--others] ZONBREL_CALL ZONBREL_SIM WINDOWS_BIN_DIR FAULT_SHIM
set -euo pipefail
with_others=''
[ "$1" != --others ] || { with_others=1 && shift; }
linux_call=$1 linux_sim=$2 windows=$3 fault_shim=$4
[ -e "$windows/zonbrel-call.exe" ] ||
  { echo "SKIP: no Windows build in $windows (cmake --preset windows && cmake --build --preset windows)"; exit 77; }

if [ "$(id -u)" = 0 ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  chown 65534:65534 "$work"
  chmod 755 "$work"
  mine=()
  if [ -n "$with_others" ]; then
    # A read-only board of root's in a folder of his, without lock files, for his wine.
    others=$work/others
    ZONBREL_SIM_DIR=$others "$linux_sim" attach >/dev/null
    ZONBREL_SIM_DIR=$others "$linux_sim" protect board1 >/dev/null
    rm "$others/.lock" "$others/.door"
    chown 65534:65534 "$others"
    mine=(OTHERS="$others")
  fi
  # A home of his own, where wine keeps his template prefix; his boards kept in OWN_WORK.
  setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$work" TMPDIR="$work" \
    XDG_CACHE_HOME="$work/.cache" OWN_WORK="$work/boards" "${mine[@]}" bash "$0" "$@"
  [ -n "$with_others" ] || exit 0
  # As zonbrel-call read-lock would, whose build a third user may not reach: open to read,
  # and lock the first byte for reading.
  for name in .lock .door; do
    reader=$(setpriv --reuid=65533 --regid=65533 --clear-groups /usr/bin/python3 -c '
import fcntl, sys
try:
    fcntl.lockf(open(sys.argv[1], "rb"), fcntl.LOCK_SH | fcntl.LOCK_NB, 1)
    print("held")
except OSError:
    print("refused")' "$work/boards/wine-first/$name")
    [ "$reader" = refused ] || { echo "FAIL: a third user's read lock on $name: $reader" >&2; exit 1; }
  done
  echo "PASS: a third user cannot lock what nobody's wine made"
  exit
fi
[ -z "$with_others" ] || { echo "SKIP: acting as other users needs root"; exit 77; }

source "$(dirname "$0")/win32/wine.bash"
fail() { echo "FAIL: $*" >&2; exit 1; }
umask 022
if [ -n "${OWN_WORK:-}" ]; then
  work=$OWN_WORK
  mkdir "$work"
  trap end_own_wine EXIT
else
  work=$(mktemp -d)
  trap 'end_own_wine; rm -rf "$work"' EXIT
fi
own_wine_prefix "$work"

# Each side's write of the bytes HEX... into the board folder FOLDER; prints the library's
# answer.
wine_write() { ZONBREL_SIM_DIR=$(windows_path "$1") on_wine 60 "$windows/zonbrel-call.exe" write "${@:2}"; }
linux_write() { ZONBREL_SIM_DIR=$1 "$linux_call" write "${@:2}"; }
wine_sim() { ZONBREL_SIM_DIR=$(windows_path "$1") on_wine 60 "$windows/zonbrel-sim.exe" "${@:2}"; }
# The first two bytes of the board, as the Linux tool dumps them.
first_bytes() { ZONBREL_SIM_DIR=$1 "$linux_sim" dump board1 | head -1 | cut -c6-10; }
expect() { [ "$2" = "$3" ] || fail "$1: $2, where $3 was due"; }

echo "== wine makes the lock files, and writes through them again; then the Linux library"
boards=$work/wine-first
expect "attach under wine" "$(ZONBREL_SIM_DIR=$(windows_path "$boards") on_wine 60 \
  "$windows/zonbrel-sim.exe" attach)" "attached board1"
expect "the first write under wine" "$(wine_write "$boards" 01 02)" 0
expect "the second write under wine" "$(wine_write "$boards" 03 04)" 0
expect "the board after wine's writes" "$(first_bytes "$boards")" "03 04"
# As the other users' test needs: the lock files wine made, and the board of another's.
if [ -n "${OTHERS:-}" ]; then
  echo "== a read-only board of another's, in a folder of his own: his wine cannot make it writable"
  expect "unprotect under wine" "$(wine_sim "$OTHERS" unprotect board1 2>&1 | tr -d '\r')" \
    "zonbrel-sim: cannot change the protection of board 'board1'"
  expect "the board's mode" "$(stat -c %a "$OTHERS/board1.board")" 444
  echo "PASS"
  exit 0
fi
expect "the Linux library's write" "$(linux_write "$boards" 05 06)" 0
expect "the board after the Linux library's" "$(first_bytes "$boards")" "05 06"
expect "wine's write after the Linux library's" "$(wine_write "$boards" 07 08)" 0
expect "the board after it" "$(first_bytes "$boards")" "07 08"

echo "== wine write-protects the board, and makes it writable again"
expect "protect under wine" "$(wine_sim "$boards" protect board1)" "board1 is write-protected"
expect "the board's mode" "$(stat -c %a "$boards/board1.board")" 444
expect "unprotect under wine" "$(wine_sim "$boards" unprotect board1)" "board1 is writable"
expect "the board's mode" "$(stat -c %a "$boards/board1.board")" 644

echo "== detach of a protected board: refused in the same words under wine and on Linux"
refused="zonbrel-sim: cannot detach 'board1': it is write-protected; unprotect it first"
wine_sim "$boards" protect board1 >/dev/null
expect "detach under wine" "$(wine_sim "$boards" detach board1 2>&1 | tr -d '\r')" "$refused"
expect "detach on Linux" "$(ZONBREL_SIM_DIR=$boards "$linux_sim" detach board1 2>&1)" "$refused"
expect "the boards then" "$(ZONBREL_SIM_DIR=$boards "$linux_sim" list)" board1
expect "the board's mode then" "$(stat -c %a "$boards/board1.board")" 444
wine_sim "$boards" unprotect board1 >/dev/null

echo "== the Linux library makes the lock files; wine writes through them"
boards=$work/linux-first
ZONBREL_SIM_DIR=$boards "$linux_sim" attach >/dev/null
expect "the Linux library's write" "$(linux_write "$boards" 11 12)" 0
expect "wine's write" "$(wine_write "$boards" 13 14)" 0
expect "the board after wine's write" "$(first_bytes "$boards")" "13 14"

echo "== the Linux library killed while it makes the lock files; then wine and the Linux library write"
boards=$work/killed
# Killed at its first fchmod, where a mode given after the making would be given; the attach
# may also finish, where nothing is given after.
env LD_PRELOAD="$fault_shim" TARVIK_KILL_AT_FCHMOD=1 ZONBREL_SIM_DIR="$boards" \
  "$linux_sim" attach board1 >/dev/null 2>&1 || true
[ -e "$boards/board1.board" ] || ZONBREL_SIM_DIR=$boards "$linux_sim" attach board1 >/dev/null
expect "the door's mode" "$(stat -c %a "$boards/.door")" 600
expect "wine's write" "$(wine_write "$boards" 21 22)" 0
expect "the Linux library's write" "$(linux_write "$boards" 23 24)" 0
expect "the board after both" "$(first_bytes "$boards")" "23 24"

echo "PASS"
