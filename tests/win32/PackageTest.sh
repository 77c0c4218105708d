#!/usr/bin/env bash
# PackageTest.sh: what each of the two Windows packages holds, as packaging/assemble takes it
# from the install components: the program's never a Zonbrel.dll, which would take the place
# of the maker's library; each a README that says what it is and where it runs, and a
# stripped tarvik.exe. Usage: PackageTest.sh BUILD_DIR
set -euo pipefail
build=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

for component in program rehearsal; do
  cmake --install "$build" --component "$component" --prefix "$out/$component" --strip >/dev/null
done
program=$out/program kit=$out/rehearsal
list() { (cd "$1" && find . -type f | sed 's|^\./||' | sort | tr '\n' ' '); }

[ "$(list "$program")" = "README.txt tarvik.exe " ] || fail "the program's package holds: $(list "$program")"
[ "$(list "$kit")" = "README.txt Zonbrel.dll tarvik.exe zonbrel-sim.exe " ] ||
  fail "the rehearsal kit holds: $(list "$kit")"
grep -q "install Velmont's Zonbrel device library" "$program/README.txt" ||
  fail "the program's README does not say what to install"
for folder in "$program" "$kit"; do
  grep -q 'runs on 64-bit Windows 7 SP1 and every later' "$folder/README.txt" ||
    fail "$(basename "$folder"): its README does not say which Windows it runs on"
  ! x86_64-w64-mingw32-objdump -h "$folder/tarvik.exe" | grep '\.debug' >/dev/null ||
    fail "$(basename "$folder"): tarvik.exe is not stripped"
done
grep -q 'Tarvik rehearsal kit: try Tarvik without a board' "$kit/README.txt" ||
  fail "the rehearsal kit's README is not its own"
grep -q "never beside the tarvik.exe of a production PC" "$kit/README.txt" ||
  fail "the rehearsal kit's README does not warn against its Zonbrel.dll on a production PC"
echo "packages: program: $(list "$program"); rehearsal kit: $(list "$kit")"
echo "tarvik.exe: $(stat -c %s "$program/tarvik.exe") bytes"
