#!/usr/bin/env bash
# DistTest.sh: scripts/package as a factory's IT department, a reproducible-builds reviewer
# and a compliance office meet it. A tree without git history is refused unless given the
# commit's time; given it, that tree and a clone elsewhere, packaged a while apart by another
# user under umask 002 in another time zone and language, give the same bytes. Signing fails
# closed: an expired certificate, one not for code signing, a partial or double key, a
# time-stamp service that goes down, and a stand-in of any case end it with no dist/; a key on
# a PKCS#11 token (SoftHSM2) signs, and every signature verifies against the chain; one
# tarvik.exe, signed once, is in the program zip, the kit and the MSI. The kit unpacks into a
# folder of its own; the notices travel in the zips and the MSI; the bill of materials
# validates against the published CycloneDX schema. The signed program runs end to end under
# wine; the MSI, whose package code follows its content, installs, upgrades, refuses a
# downgrade and uninstalls silently under wine, shows where it went and a link in Programs
# and Features, and never carries a Zonbrel.dll; everything says the project's version.
# Usage: DistTest.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
source "$here/xvfb.bash"
source "$here/win32/wine.bash"
begin_test
tsa=''
on_end() { [ -z "$tsa" ] || kill "$tsa" 2>/dev/null; end_own_wine; }
# Where two artifacts first differ, for a reader to look: in a zip, the first member that
# differs and the first byte of it that does, or its date or mode; in a .deb, its first member
# that differs; else, and in the archive's own bytes, the first byte that differs.
# Usage: where_differ A B
where_differ() {
  case $1 in
    *.zip)
      python3 - "$1" "$2" <<'PY'
import sys, zipfile
a, b = (zipfile.ZipFile(path) for path in sys.argv[1:3])
if a.namelist() != b.namelist():
    sys.exit(print("its members: " + " ".join(a.namelist()) + " / " + " ".join(b.namelist())))
for x, y in zip(a.infolist(), b.infolist()):
    one, two = a.read(x), b.read(y)
    if one != two:
        at = next((i for i, (p, q) in enumerate(zip(one, two)) if p != q), min(len(one), len(two)))
        sys.exit(print(f"member {x.filename}, from byte {at}"))
    if (x.date_time, x.external_attr) != (y.date_time, y.external_attr):
        sys.exit(print(f"member {x.filename}: its date or mode"))
print("the zip's own bytes: " + __import__("subprocess").run(["cmp", *sys.argv[1:3]], capture_output=True, text=True).stdout.strip())
PY
      ;;
    *.deb)
      local member
      for member in $(ar t "$1"); do
        cmp -s <(ar p "$1" "$member") <(ar p "$2" "$member") ||
          { echo "member $member: $(cmp <(ar p "$1" "$member") <(ar p "$2" "$member") | sed 's/.*differ: //')"; return; }
      done
      echo "the archive's own bytes: $(cmp "$1" "$2" | sed 's/.*differ: //')"
      ;;
    *) echo "$(cmp "$1" "$2" | sed 's/.*differ: //')" ;;
  esac
}

echo "== where two artifacts differ is said: the member of a zip, and the byte"
mkdir "$work/differ"
python3 - "$work/differ" <<'PY'
import sys, zipfile
for name, text in (("a.zip", b"0123456789"), ("b.zip", b"0123X56789")):
    with zipfile.ZipFile(f"{sys.argv[1]}/{name}", "w") as z:
        z.writestr(zipfile.ZipInfo("same.txt", (2020, 1, 1, 0, 0, 0)), b"same")
        z.writestr(zipfile.ZipInfo("changed.txt", (2020, 1, 1, 0, 0, 0)), text)
PY
said=$(where_differ "$work/differ/a.zip" "$work/differ/b.zip")
[ "$said" = "member changed.txt, from byte 4" ] || fail "where two zips differ: '$said'"

version=$(sed -n 's/^project(Tarvik VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
[ -n "$version" ] || fail "no version in CMakeLists.txt"
# Another user packages in here too.
chmod 755 "$work"

echo "== throwaway keys: a CA, a code-signing certificate (also on a SoftHSM2 token), an expired one, one for servers, a time-stamp authority"
keys=$work/keys
mkdir "$keys"
# Valid long before any commit: an untimestamped signature carries the commit's time.
past=(faketime -f '@2020-01-01 00:00:00')
(
  cd "$keys"
  "${past[@]}" openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem \
    -days 36500 -subj '/CN=Tarvik test CA' 2>/dev/null
  # NAME, its extended key usage and how many days from 2020 it is valid.
  certificate() {
    "${past[@]}" openssl req -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.csr" \
      -subj "/CN=Tarvik test $1" 2>/dev/null
    printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=critical,%s\n' \
      "$2" >"$1.ext"
    "${past[@]}" openssl x509 -req -in "$1.csr" -CA ca.pem -CAkey ca.key -CAcreateserial \
      -days "$3" -extfile "$1.ext" -out "$1.pem" 2>/dev/null
    openssl pkcs12 -export -inkey "$1.key" -in "$1.pem" -certfile ca.pem -passout file:password \
      -out "$1.p12"
  }
  printf 'throwaway' >password
  certificate signer codeSigning 36500
  certificate expired codeSigning 30
  certificate server serverAuth 36500
  certificate tsa timeStamping 36500
  cat signer.pem ca.pem >chain.pem
  echo 01 >tsa.serial
  printf '[tsa]\ndefault_tsa = here\n[here]\nserial = %s/tsa.serial\nsigner_cert = %s/tsa.pem\nsigner_key = %s/tsa.key\ncerts = %s/ca.pem\nsigner_digest = sha256\ndefault_policy = 1.2.3.4.1\ndigests = sha256\ness_cert_id_alg = sha256\n' \
    "$PWD" "$PWD" "$PWD" "$PWD" >tsa.cnf
  # The signer's key on a token, as a public CA issues it.
  mkdir tokens
  printf 'directories.tokendir = %s/tokens\nobjectstore.backend = file\n' "$PWD" >softhsm2.conf
  export SOFTHSM2_CONF=$PWD/softhsm2.conf
  softhsm2-util --init-token --free --label tarvik --pin 1234 --so-pin 4321 >/dev/null
  openssl pkcs8 -topk8 -nocrypt -in signer.key -out signer.pk8
  softhsm2-util --import signer.pk8 --token tarvik --label signer --id 01 --pin 1234 >/dev/null
  printf 1234 >pin
)
chmod -R a+rX "$keys"
unset TARVIK_SIGN_TIMESTAMP_URL TARVIK_SIGN_PKCS11_MODULE TARVIK_SIGN_PKCS11_KEY TARVIK_SIGN_CERT \
  TARVIK_SIGN_PIN_FILE
export TARVIK_SIGN_PKCS12=$keys/signer.p12 TARVIK_SIGN_PASSWORD_FILE=$keys/password

# A copy of this tree, as it stands, without its build folders and packages.
copy() {
  mkdir -p "$1"
  (cd "$root" && tar cf - --exclude='./build-*' --exclude=./dist .) | (cd "$1" && tar xf -)
}
# Runs scripts/package in the tree with env's OPTIONs and NAME=VALUEs, in that order; it must
# fail, saying `said`, and leave no dist/.
refused() {
  local tree=$1 said=$2 status=0
  shift 2
  mkdir -p "$tree/dist"
  (cd "$tree" && env "$@" scripts/package >"$work/refused.log" 2>&1) || status=$?
  [ "$status" != 0 ] && grep -q "$said" "$work/refused.log" && [ ! -e "$tree/dist" ] ||
    fail "scripts/package ($*): status $status, $(ls -d "$tree/dist" 2>/dev/null) $(tail -3 "$work/refused.log")"
}

echo "== a tree without git history is refused unless given SOURCE_DATE_EPOCH"
first=$work/first/tarvik
copy "$first"
rm -rf "$first/.git"
refused "$first" 'give SOURCE_DATE_EPOCH' -u SOURCE_DATE_EPOCH

echo "== before anything is built, a certificate that cannot sign, or a key given in part, stops it"
refused "$first" 'certificate has expired' SOURCE_DATE_EPOCH=1 "TARVIK_SIGN_PKCS12=$keys/expired.p12"
refused "$first" 'not for code signing' SOURCE_DATE_EPOCH=1 "TARVIK_SIGN_PKCS12=$keys/server.p12"
refused "$first" 'needs both' -u TARVIK_SIGN_PASSWORD_FILE SOURCE_DATE_EPOCH=1
refused "$first" 'needs all of' -u TARVIK_SIGN_PKCS12 -u TARVIK_SIGN_PASSWORD_FILE SOURCE_DATE_EPOCH=1 \
  "TARVIK_SIGN_PKCS11_MODULE=/usr/lib/softhsm/libsofthsm2.so"
refused "$first" 'give one' SOURCE_DATE_EPOCH=1 "TARVIK_SIGN_CERT=$keys/chain.pem" \
  "TARVIK_SIGN_PKCS11_MODULE=/usr/lib/softhsm/libsofthsm2.so" "TARVIK_SIGN_PIN_FILE=$keys/pin" \
  "TARVIK_SIGN_PKCS11_KEY=pkcs11:token=tarvik;object=signer;type=private"

echo "== that tree, given the commit's time, and a clone elsewhere, packaged by another user under umask 002 in another time zone and language, give the same bytes"
started=$(date +%s)
(cd "$first" && SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct) scripts/package \
  >"$first.log" 2>&1) || { tail -30 "$first.log"; fail "scripts/package failed in $first"; }
second=$work/second/place/tarvik
copy "$second"
mkdir "$work/other-home"
# Another user where this one may act as one (root in CI); else this user.
as_other=()
if [ "$(id -u)" = 0 ]; then
  chown -R 65534:65534 "$work/second" "$work/other-home"
  as_other=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
sleep 2
"${as_other[@]}" env HOME="$work/other-home" TZ=Asia/Tokyo LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8 \
  bash -c 'umask 002 && cd "$1" && scripts/package' _ "$second" >"$second.log" 2>&1 ||
  { tail -30 "$second.log"; fail "scripts/package failed in $second"; }
a=$first/dist b=$second/dist
grep -q '^package: signing tarvik.exe and the MSI' "$first.log" || fail "scripts/package did not say it signs"
[ "$(ls "$a")" = "$(ls "$b")" ] || fail "the two runs made different files: $(ls "$a") / $(ls "$b")"
# The checksums last, for they differ whenever a package does.
for file in $(ls "$a" | grep -vx SHA256SUMS) SHA256SUMS; do
  cmp -s "$a/$file" "$b/$file" ||
    fail "first artifact that differs: dist/$file, $(where_differ "$a/$file" "$b/$file")"
done
echo "identical: $(ls "$a" | tr '\n' ' '); two runs took $(($(date +%s) - started)) s"

echo "== what the packages hold: one signed tarvik.exe; the kit in a folder of its own; the notices"
kit_name=tarvik-rehearsal-kit-$version
unzip -q "$a/tarvik-$version-windows-x64.zip" -d "$work/program"
unzip -q "$a/$kit_name-windows-x64.zip" -d "$work/unpacked-kit"
program=$work/program kit=$work/unpacked-kit/$kit_name
msi=$a/tarvik-$version-windows-x64.msi
[ "$(ls "$program" | tr '\n' ' ')" = "NOTICES.txt README.txt tarvik.exe " ] ||
  fail "the program zip holds: $(ls "$program")"
[ "$(ls "$work/unpacked-kit")" = "$kit_name" ] &&
  [ "$(ls "$kit" | tr '\n' ' ')" = "NOTICES.txt README.txt Zonbrel.dll tarvik.exe zonbrel-sim.exe " ] ||
  fail "the kit holds: $(unzip -Z1 "$a/$kit_name-windows-x64.zip" | tr '\n' ' ')"
cmp -s "$program/tarvik.exe" "$kit/tarvik.exe" || fail "the kit's tarvik.exe is not the program zip's"
for notices in "$program/NOTICES.txt" "$kit/NOTICES.txt"; do
  grep -q 'winpthreads' "$notices" && grep -q 'GCC RUNTIME LIBRARY EXCEPTION' "$notices" ||
    fail "$notices lacks the run-time's notices"
done
msiinfo export "$msi" File | grep -q 'NOTICES.txt' || fail "the MSI carries no NOTICES.txt"

echo "== the bill of materials validates against CycloneDX 1.5 and names what each package carries"
bom=$a/tarvik-$version.cdx.json
modules=${XDG_CACHE_HOME:-$HOME/.cache}/tarvik/npm
[ -d "$modules/node_modules/@cyclonedx/cyclonedx-library/res/schema" ] ||
  timeout 300 npm install --prefix "$modules" --no-audit --no-fund --silent \
    @cyclonedx/cyclonedx-library@10.5.1 ajv@8.20.0 ajv-formats@3.0.1 >/dev/null ||
  fail "npm could not fetch the CycloneDX schema"
node "$here/ValidateBom.js" "$modules/node_modules" "$bom" || fail "the bill of materials is not valid CycloneDX 1.5"
named=$(python3 -c 'import json, sys
for package in json.load(open(sys.argv[1]))["components"]:
    print(package["name"], *sorted(c["name"] for c in package["components"]))' "$bom")
winpthreads=$(dpkg-query -W -f='${Version}' mingw-w64-x86-64-dev)
grep -q "\"version\": \"$winpthreads\"" "$bom" || fail "the bill of materials lacks winpthreads $winpthreads"
for package in "tarvik-$version-windows-x64.msi" "tarvik-$version-windows-x64.zip" "$kit_name-windows-x64.zip"; do
  grep -q "^$package .*libgcc.*libstdc++.*winpthreads" <<<"$named" || fail "the bill of materials: $named"
done
grep -q "^tarvik_${version}_amd64.deb .*libqt6widgets6" <<<"$named" || fail "the bill of materials: $named"

echo "== a time-stamp service that goes down while the MSI is signed leaves no dist/"
python3 "$here/TimestampService.py" "$keys/tsa.cnf" 1 >"$work/tsa.port" 2>"$work/tsa.log" & tsa=$!
for _ in $(seq 100); do [ -s "$work/tsa.port" ] && break; sleep 0.1; done
status=0
(cd "$first" && SOURCE_DATE_EPOCH=1 TARVIK_SIGN_TIMESTAMP_URL="http://127.0.0.1:$(cat "$work/tsa.port")" \
  TARVIK_SIGN_TIMESTAMP_CA="$keys/ca.pem" packaging/assemble build-package-windows \
  build-package-linux stamped >"$work/tsa-package.log" 2>&1) || status=$?
kill "$tsa" && tsa=''
[ "$status" != 0 ] && grep -q 'msi was not signed' "$work/tsa-package.log" &&
  [ -z "$(ls -A "$first" | grep -E '^stamped$|dist-staging')" ] ||
  fail "with the time-stamp service down: status $status, $(ls -a "$first" | grep -E 'stamped|staging') $(tail -3 "$work/tsa-package.log")"

echo "== a key on a PKCS#11 token signs tarvik.exe and the MSI"
mkdir "$work/token" && cp "$program/tarvik.exe" "$msi" "$work/token/"
for file in "$work/token"/*; do osslsigncode remove-signature -in "$file" -out "$file.bare" >/dev/null; done
(
  export SOFTHSM2_CONF=$keys/softhsm2.conf TARVIK_SIGN_PKCS11_MODULE=/usr/lib/softhsm/libsofthsm2.so \
    TARVIK_SIGN_PKCS11_KEY='pkcs11:token=tarvik;object=signer;type=private' \
    TARVIK_SIGN_CERT=$keys/chain.pem TARVIK_SIGN_PIN_FILE=$keys/pin
  unset TARVIK_SIGN_PKCS12 TARVIK_SIGN_PASSWORD_FILE
  "$root/packaging/sign" "$work/token"/*.bare
) || fail "the token did not sign"
for file in "$work/token"/*.bare; do
  osslsigncode verify -CAfile "$keys/ca.pem" -in "$file" >"$work/verify.log" 2>&1 ||
    { cat "$work/verify.log"; fail "$(basename "$file"), signed on the token, does not verify"; }
done

echo "== two MSIs of one version with other content have other package codes"
package_code() { msiinfo suminfo "$1" | sed -n 's/^Revision number (UUID): //p'; }
mkdir "$work/other" && cp "$program"/* "$work/other/" && echo changed >>"$work/other/README.txt"
"$root/packaging/make-msi" "$version" "$work/other" "$work/other.msi"
"$root/packaging/make-msi" "$version" "$work/other" "$work/other-again.msi"
[ -n "$(package_code "$msi")" ] && [ "$(package_code "$msi")" != "$(package_code "$work/other.msi")" ] &&
  [ "$(package_code "$work/other.msi")" = "$(package_code "$work/other-again.msi")" ] ||
  fail "package codes: $(package_code "$msi") $(package_code "$work/other.msi") $(package_code "$work/other-again.msi")"

echo "== tarvik.exe and the MSI verify against the throwaway CA; the stand-ins are unsigned"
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
env -u TARVIK_SIGN_PKCS12 -u TARVIK_SIGN_PASSWORD_FILE "$root/packaging/sign" "$work/unsigned/tarvik.exe"
cmp -s "$work/unsigned/tarvik.exe" "$work/unsigned.exe" ||
  fail "packaging/sign changed a file without a certificate"
cp "$kit/Zonbrel.dll" "$work/unsigned/zonbrel.dll"
for standin in Zonbrel.dll zonbrel.dll; do
  ! "$root/packaging/sign" "$work/unsigned/$standin" 2>/dev/null ||
    fail "packaging/sign signed the stand-in $standin"
done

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
# A value of the uninstall entry named Tarvik, as Programs and Features shows it.
entry_value() {
  on_wine 60 reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null |
    tr -d '\r' | awk -v want="$1" '/^HKEY/ { if (tarvik) print value; tarvik = 0; value = "" }
      $1 == "DisplayName" && $3 == "Tarvik" { tarvik = 1 }
      $1 == want { sub(/^ *[^ ]+ +[^ ]+ +/, ""); value = $0 } END { if (tarvik) print value }'
}
shortcuts() { find "$WINEPREFIX/drive_c" -path '*Start Menu/Programs/Tarvik.lnk' | wc -l; }
timeout 300 wine msiexec /i "$msi" /qn || fail "silent install failed"
cmp -s "$installed/tarvik.exe" "$program/tarvik.exe" || fail "the installed tarvik.exe is not the zip's"
[ -f "$installed/README.txt" ] && [ ! -e "$installed/Zonbrel.dll" ] || fail "installed: $(ls "$installed")"
[ "$(entries)" = "$version Velmont" ] || fail "uninstall entries after install: $(entries)"
[ "$(shortcuts)" = 1 ] || fail "no Start menu shortcut"
[ "$(entry_value InstallLocation)" = 'C:\Program Files\Tarvik\' ] &&
  [ "$(entry_value URLInfoAbout)" = https://velmont.example/tarvik ] &&
  [ "$(entry_value HelpLink)" = https://velmont.example/tarvik ] ||
  fail "Programs and Features: location '$(entry_value InstallLocation)', about '$(entry_value URLInfoAbout)', help '$(entry_value HelpLink)'"
timeout 300 wine msiexec /i "$work/newer.msi" /qn || fail "the upgrade to $newer failed"
[ "$(entries)" = "$newer Velmont" ] || fail "uninstall entries after the upgrade: $(entries)"
! timeout 300 wine msiexec /i "$msi" /qn || fail "$version installed over $newer"
[ "$(entries)" = "$newer Velmont" ] || fail "uninstall entries after the refused downgrade: $(entries)"
timeout 300 wine msiexec /x "$work/newer.msi" /qn || fail "silent uninstall failed"
[ ! -e "$installed" ] && [ -z "$(entries)" ] && [ "$(shortcuts)" = 0 ] ||
  fail "left after uninstall: $(ls "$installed" 2>/dev/null) $(entries) shortcuts $(shortcuts)"
echo "dist: passed"
