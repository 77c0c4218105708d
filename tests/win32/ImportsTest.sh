#!/usr/bin/env bash
# ImportsTest.sh: tarvik.exe loads on 64-bit Windows 7 SP1: it imports nothing but the
# functions in Windows7Imports.txt and the maker's two, and its header asks for Windows 6.1.
# (Wine loads a program whatever it imports, so only its import table can tell.)
# Usage: ImportsTest.sh TARVIK_EXE
set -euo pipefail
exe=$1
allowed="$(dirname "$0")/Windows7Imports.txt"
fail() { echo "FAIL: $*" >&2; exit 1; }

headers=$(x86_64-w64-mingw32-objdump -p "$exe")
imports=$(awk '/DLL Name:/ { dll = $3; next } /^$/ { dll = "" }
  dll != "" && $2 ~ /^[0-9]+$/ { print dll "!" $3 }' <<<"$headers" | sort)
[ -n "$imports" ] || fail "no imports read from $exe"
unknown=$(grep -v '^Zonbrel\.dll!' <<<"$imports" | comm -23 - <(grep -v '^#' "$allowed" | sort)) || true
[ -z "$unknown" ] || fail "imports not known to be in Windows 7 SP1: $(tr '\n' ' ' <<<"$unknown")"
for version in MajorSubsystemVersion:6 MinorSubsystemVersion:1 MajorOSystemVersion:6 \
  MinorOSystemVersion:1; do
  grep -Eq "^${version%:*}[[:space:]]+${version#*:}\$" <<<"$headers" ||
    fail "$(grep "^${version%:*}" <<<"$headers")"
done
echo "imports: $(wc -l <<<"$imports") functions, all in Windows 7 SP1; subsystem 6.1"
