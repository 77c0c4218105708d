#!/usr/bin/env bash
# PackageTest.sh: makes the Debian package, checks it with lintian and desktop-file-validate,
# unpacks it and runs its program on an Xvfb display: the window maps and Alt+W writes the
# sentinel into a simulated board. Usage: PackageTest.sh BUILD_DIR
set -euo pipefail
build=$1
source "$(dirname "$0")/xvfb.bash"
begin_test

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >/dev/null
deb=$(ls "$work"/tarvik_*.deb)
echo "== lintian: no errors"
status=0
lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 || status=$?
grep -v 'root privileges' "$work/lintian.log" || true
[ "$status" = 0 ] || fail "lintian reports errors"

echo "== contents: program, tool, private library, menu entry and icon"
dpkg-deb -x "$deb" "$work/root"
root=$work/root/usr
for file in bin/tarvik bin/zonbrel-sim lib/tarvik/libZonbrel.so share/applications/tarvik.desktop \
            share/icons/hicolor/scalable/apps/tarvik.svg share/doc/tarvik/copyright; do
  [ -e "$root/$file" ] || fail "the package has no /usr/$file"
done
desktop-file-validate "$root/share/applications/tarvik.desktop" || fail "invalid desktop entry"
grep -qx 'Icon=tarvik' "$root/share/applications/tarvik.desktop" || fail "the entry names another icon"
dpkg-deb -f "$deb" Depends | grep libqt6widgets6 >/dev/null || fail "Depends lacks Qt: $(dpkg-deb -f "$deb" Depends)"
found=$(ldd "$root/bin/tarvik" | awk '/libZonbrel/ { print $3 }')
[ "$(realpath "$found")" = "$(realpath "$root/lib/tarvik/libZonbrel.so")" ] ||
  fail "tarvik binds $found, not the package's library"

echo "== the unpacked program: the window maps and Alt+W writes"
start_xvfb
export ZONBREL_SIM_DIR="$work/boards" XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
"$root/bin/zonbrel-sim" attach >/dev/null
"$root/bin/tarvik" 2>"$work/tarvik.log" & app=$!
win=$(wait_window '^Tarvik: ')
xdotool windowfocus --sync "$win"
xdotool key --clearmodifiers alt+w
expect_sentinel "$root/bin/zonbrel-sim" dump board1
echo "package: $(basename "$deb") passed"
