#!/usr/bin/env bash
# OrdinaryUserTest.sh: the stand-in as an ordinary user runs it, who passes no file mode as root
# does: under wine, in a prefix of his own, attach and then two writes answer 0 and land,
# through the lock files the first write made; the Linux library writes through the lock files
# wine made, and wine through those the Linux library made, in one folder. Run by root, it
# becomes nobody; run by anyone else, it runs as him.
# Usage: OrdinaryUserTest.sh ZONBREL_CALL ZONBREL_SIM WINDOWS_BIN_DIR
set -euo pipefail
linux_call=$1 linux_sim=$2 windows=$3
[ -e "$windows/zonbrel-call.exe" ] ||
  { echo "SKIP: no Windows build in $windows (cmake --preset windows && cmake --build --preset windows)"; exit 77; }

if [ "$(id -u)" = 0 ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  chown 65534:65534 "$work"
  chmod 755 "$work"
  # A home of his own, where wine keeps his template prefix.
  setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$work" TMPDIR="$work" \
    XDG_CACHE_HOME="$work/.cache" bash "$0" "$@"
  exit
fi

source "$(dirname "$0")/win32/wine.bash"
work=$(mktemp -d)
trap 'end_own_wine; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
umask 022
own_wine_prefix "$work"

# Each side's write of the bytes HEX... into the board folder FOLDER; prints the library's
# answer.
wine_write() { ZONBREL_SIM_DIR=$(windows_path "$1") on_wine 60 "$windows/zonbrel-call.exe" write "${@:2}"; }
linux_write() { ZONBREL_SIM_DIR=$1 "$linux_call" write "${@:2}"; }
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
expect "the Linux library's write" "$(linux_write "$boards" 05 06)" 0
expect "the board after the Linux library's" "$(first_bytes "$boards")" "05 06"
expect "wine's write after the Linux library's" "$(wine_write "$boards" 07 08)" 0
expect "the board after it" "$(first_bytes "$boards")" "07 08"

echo "== the Linux library makes the lock files; wine writes through them"
boards=$work/linux-first
ZONBREL_SIM_DIR=$boards "$linux_sim" attach >/dev/null
expect "the Linux library's write" "$(linux_write "$boards" 11 12)" 0
expect "wine's write" "$(wine_write "$boards" 13 14)" 0
expect "the board after wine's write" "$(first_bytes "$boards")" "13 14"
echo "PASS"
