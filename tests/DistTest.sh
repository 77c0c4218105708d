#!/usr/bin/env bash
# DistTest.sh: scripts/package as a factory's IT department meets its packages. Two copies of
# this tree at two paths, packaged a while apart, give the same bytes; with a throwaway
# certificate, tarvik.exe and the MSI are signed and verify, one changed byte breaks the
# signature, and the stand-ins carry none; the signed program runs end to end under wine; the
# MSI installs, upgrades, refuses a downgrade and uninstalls silently under wine, and never
# carries a Zonbrel.dll; everything says the project's version. Usage: DistTest.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
source "$here/xvfb.bash"
source "$here/win32/wine.bash"
begin_test
on_end() { end_own_wine; }
version=$(sed -n 's/^project(Tarvik VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
[ -n "$version" ] || fail "no version in CMakeLists.txt"

echo "== a throwaway certificate authority and code-signing certificate"
keys=$work/keys
mkdir "$keys"
# Valid long before any commit: an untimestamped signature carries the commit's time.
past=(faketime -f '@2020-01-01 00:00:00')
(
  cd "$keys"
  "${past[@]}" openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem \
    -days 36500 -subj '/CN=Tarvik test CA' 2>/dev/null
  "${past[@]}" openssl req -newkey rsa:2048 -nodes -keyout signer.key -out signer.csr \
    -subj '/CN=Tarvik test signer' 2>/dev/null
  printf 'basicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nextendedKeyUsage=codeSigning\n' >ext
  "${past[@]}" openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -CAcreateserial \
    -days 36500 -extfile ext -out signer.pem 2>/dev/null
  printf 'throwaway' >password
  openssl pkcs12 -export -inkey signer.key -in signer.pem -certfile ca.pem \
    -passout file:password -out signer.p12
)
export TARVIK_SIGN_PKCS12=$keys/signer.p12 TARVIK_SIGN_PASSWORD_FILE=$keys/password
unset TARVIK_SIGN_TIMESTAMP_URL

echo "== two copies at two paths, packaged a while apart, give the same bytes"
package() {
  mkdir -p "$1"
  (cd "$root" && tar cf - --exclude='./build-*' --exclude=./dist .) | (cd "$1" && tar xf -)
  (cd "$1" && scripts/package >"$1.log" 2>&1) || { tail -30 "$1.log"; fail "scripts/package failed in $1"; }
}
started=$(date +%s)
package "$work/first/tarvik"
sleep 2
package "$work/second/place/tarvik"
a=$work/first/tarvik/dist b=$work/second/place/tarvik/dist
grep -q '^package: signing tarvik.exe and the MSI' "$work/first/tarvik.log" ||
  fail "scripts/package did not say it signs"
[ "$(ls "$a")" = "$(ls "$b")" ] || fail "the two runs made different files: $(ls "$a") / $(ls "$b")"
# The checksums last, for they differ whenever a package does.
for file in $(ls "$a" | grep -vx SHA256SUMS) SHA256SUMS; do
  cmp -s "$a/$file" "$b/$file" || fail "first artifact that differs: dist/$file"
done
for zip in "$a"/*.zip; do
  name=$(basename "$zip" .zip)
  unzip -q "$zip" -d "$work/a-$name" && unzip -q "$b/$name.zip" -d "$work/b-$name"
  for file in $(ls "$work/a-$name"); do
    cmp -s "$work/a-$name/$file" "$work/b-$name/$file" || fail "$name.zip: $file differs"
  done
done
echo "identical: $(ls "$a" | tr '\n' ' ')and what the zips hold; two runs took $(($(date +%s) - started)) s"

echo "== tarvik.exe and the MSI verify against the throwaway CA; the stand-ins are unsigned"
program=$work/a-tarvik-$version-windows-x64 kit=$work/a-tarvik-rehearsal-kit-$version-windows-x64
msi=$a/tarvik-$version-windows-x64.msi
verify() { osslsigncode verify -CAfile "$keys/ca.pem" -in "$1" >"$work/verify.log" 2>&1; }
for file in "$program/tarvik.exe" "$kit/tarvik.exe" "$msi"; do
  verify "$file" || { cat "$work/verify.log"; fail "$(basename "$file") does not verify"; }
done
# One byte changed after signing: in the middle of the program, in the MSI's summary.
cp "$program/tarvik.exe" "$work/changed.exe"
printf 'X' | dd of="$work/changed.exe" bs=1 seek=$(($(stat -c %s "$work/changed.exe") / 2)) \
  conv=notrunc status=none
at=$(grep -obUa -m1 'Writes the Reference Board' "$msi" | cut -d: -f1)
[ -n "$at" ] || fail "no summary text found in the MSI"
cp "$msi" "$work/changed.msi"
printf 'w' | dd of="$work/changed.msi" bs=1 seek="$at" conv=notrunc status=none
for file in "$work/changed.exe" "$work/changed.msi"; do
  ! verify "$file" || fail "$(basename "$file"), changed after signing, still verifies"
done
for file in "$kit/Zonbrel.dll" "$kit/zonbrel-sim.exe"; do
  ! verify "$file" && grep -q 'No signature found' "$work/verify.log" ||
    fail "the stand-in $(basename "$file") is signed"
done
# Without a certificate nothing is signed, and the file stays as it was.
mkdir "$work/unsigned" && cp "$kit/Zonbrel.dll" "$work/unsigned/"
osslsigncode remove-signature -in "$program/tarvik.exe" -out "$work/unsigned/tarvik.exe" >/dev/null
cp "$work/unsigned/tarvik.exe" "$work/unsigned.exe"
env -u TARVIK_SIGN_PKCS12 "$root/packaging/sign" "$work/unsigned/tarvik.exe"
cmp -s "$work/unsigned/tarvik.exe" "$work/unsigned.exe" ||
  fail "packaging/sign changed a file without a certificate"
! "$root/packaging/sign" "$work/unsigned/Zonbrel.dll" 2>/dev/null ||
  fail "packaging/sign signed a stand-in"

echo "== the versions: $version"
for file in "$program/tarvik.exe" "$kit/Zonbrel.dll" "$kit/zonbrel-sim.exe"; do
  for field in FileVersion ProductVersion; do
    said=$(strings -el "$file" | grep -A1 -x "$field" | sed -n 2p)
    [ "$said" = "$version" ] || fail "$(basename "$file"): $field $said"
  done
done
said=$(strings "$program/tarvik.exe" | sed -n 's/.*name="Velmont.Tarvik" version="\([^"]*\)".*/\1/p')
[ "$said" = "$version.0" ] || fail "the manifest says $said"
said=$(msiinfo export "$msi" Property | awk '$1 == "ProductVersion" { print $2 }' | tr -d '\r')
[ "$said" = "$version" ] || fail "the MSI says $said"
said=$(dpkg-deb -f "$a/tarvik_${version}_amd64.deb" Version)
[ "$said" = "$version" ] || fail "the .deb says $said"

echo "== the MSI never carries a Zonbrel.dll, and the check would see one"
# Any row of the File table, whatever the form of its name (short|long among them).
standin_free() { ! msiinfo export "$1" File | tail -n +4 | grep -i 'zonbrel\.dll' >/dev/null; }
standin_free "$msi" || fail "the MSI carries a Zonbrel.dll"
mkdir "$work/tainted" && cp "$program"/* "$kit/Zonbrel.dll" "$work/tainted/"
sed 's|<File Id="README.txt"|<File Id="Zonbrel.dll" Name="Zonbrel.dll" Source="Zonbrel.dll"/>\n&|' \
  "$root/packaging/tarvik.wxs" >"$work/tainted.wxs"
"$root/packaging/make-msi" "$version" "$work/tainted" "$work/tainted.msi" "$work/tainted.wxs"
! standin_free "$work/tainted.msi" || fail "an MSI with the stand-in added passes the check"

echo "== the signed tarvik.exe, from the program zip, runs end to end under wine"
bash "$here/win32/EndToEnd.sh" "$program/tarvik.exe" \
  "$kit/zonbrel-sim.exe" "$kit/Zonbrel.dll" >"$work/end-to-end.log" 2>&1 ||
  { cat "$work/end-to-end.log"; fail "the signed program fails end to end"; }

echo "== the MSI under wine: silent install, upgrade, no downgrade, silent uninstall"
start_xvfb
own_wine_prefix "$work"
installed="$WINEPREFIX/drive_c/Program Files/Tarvik"
newer=${version%.*}.$((${version##*.} + 1))
"$root/packaging/make-msi" "$newer" "$program" "$work/newer.msi"
# The uninstall entries named Tarvik, each as its version and publisher.
entries() {
  on_wine 60 reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null |
    tr -d '\r' | awk '/^HKEY/ { name = ""; ver = ""; pub = "" }
      $1 == "DisplayName" { name = $3 } $1 == "DisplayVersion" { ver = $3 }
      $1 == "Publisher" { pub = $3 } name == "Tarvik" && ver != "" && pub != "" { print ver, pub; name = "" }'
}
shortcuts() { find "$WINEPREFIX/drive_c" -path '*Start Menu/Programs/Tarvik.lnk' | wc -l; }
timeout 300 wine msiexec /i "$msi" /qn || fail "silent install failed"
cmp -s "$installed/tarvik.exe" "$program/tarvik.exe" || fail "the installed tarvik.exe is not the zip's"
[ -f "$installed/README.txt" ] && [ ! -e "$installed/Zonbrel.dll" ] || fail "installed: $(ls "$installed")"
[ "$(entries)" = "$version Velmont" ] || fail "uninstall entries after install: $(entries)"
[ "$(shortcuts)" = 1 ] || fail "no Start menu shortcut"
timeout 300 wine msiexec /i "$work/newer.msi" /qn || fail "the upgrade to $newer failed"
[ "$(entries)" = "$newer Velmont" ] || fail "uninstall entries after the upgrade: $(entries)"
! timeout 300 wine msiexec /i "$msi" /qn || fail "$version installed over $newer"
[ "$(entries)" = "$newer Velmont" ] || fail "uninstall entries after the refused downgrade: $(entries)"
timeout 300 wine msiexec /x "$work/newer.msi" /qn || fail "silent uninstall failed"
[ ! -e "$installed" ] && [ -z "$(entries)" ] && [ "$(shortcuts)" = 0 ] ||
  fail "left after uninstall: $(ls "$installed" 2>/dev/null) $(entries) shortcuts $(shortcuts)"
echo "dist: passed"
