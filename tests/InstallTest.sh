#!/usr/bin/env bash
# InstallTest.sh: installs the build into a fresh prefix and checks that what is there runs
# from there. Usage: InstallTest.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
for file in bin/tarvik bin/zonbrel-sim lib/tarvik/libZonbrel.so share/applications/tarvik.desktop; do
  [ -e "$prefix/$file" ] || fail "$file is not installed"
done
"$prefix/bin/zonbrel-sim" --help >/dev/null || fail "zonbrel-sim does not run"
# The installed program must find the installed library, not the one in the build tree.
found=$(ldd "$prefix/bin/tarvik" | awk '/libZonbrel/ { print $3 }')
[ "$(realpath "$found")" = "$(realpath "$prefix/lib/tarvik/libZonbrel.so")" ] ||
  fail "tarvik binds $found, not the installed library"
echo "install: tarvik, zonbrel-sim and lib/tarvik/libZonbrel.so run from $prefix"
