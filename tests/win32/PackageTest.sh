#!/usr/bin/env bash
# PackageTest.sh: makes the two Windows packages and checks what each holds: the program's
# package never carries a Zonbrel.dll, which would take the place of the maker's library.
# Usage: PackageTest.sh BUILD_DIR VERSION
set -euo pipefail
build=$1 version=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$out" >/dev/null
program="$out/tarvik-$version-windows-x64.zip"
kit="$out/tarvik-rehearsal-kit-$version-windows-x64.zip"
list() { unzip -Z1 "$1" | sort | tr '\n' ' '; }

[ "$(list "$program")" = "README.txt tarvik.exe " ] || fail "the program's package holds: $(list "$program")"
! unzip -Z1 "$program" | grep -i 'zonbrel.*\.dll' >/dev/null || fail "the program's package holds a Zonbrel.dll"
[ "$(list "$kit")" = "README.txt Zonbrel.dll tarvik.exe zonbrel-sim.exe " ] ||
  fail "the rehearsal kit holds: $(list "$kit")"
unzip -p "$program" README.txt | grep "install Velmont's Zonbrel device library" >/dev/null ||
  fail "the program's README does not say what to install"
for zip in "$program" "$kit"; do
  unzip -p "$zip" README.txt | grep 'runs on 64-bit Windows 7 SP1 and every later' >/dev/null ||
    fail "$(basename "$zip"): its README does not say which Windows it runs on"
  unzip -p "$zip" tarvik.exe >"$out/tarvik.exe"
  ! x86_64-w64-mingw32-objdump -h "$out/tarvik.exe" | grep '\.debug' >/dev/null ||
    fail "$(basename "$zip"): tarvik.exe is not stripped"
done
unzip -p "$kit" README.txt | grep 'Tarvik rehearsal kit: try Tarvik without a board' >/dev/null ||
  fail "the rehearsal kit's README is not its own"
echo "packages: $(basename "$program"): $(list "$program"); $(basename "$kit"): $(list "$kit")"
unzip -l "$program" tarvik.exe | awk 'NR == 4 { print "tarvik.exe: " $1 " bytes" }'
