#!/usr/bin/env bash
# DistTest.sh: scripts/package as a factory's IT department, a reproducible-builds reviewer,
# a compliance office and another company's release engineer meet it: the promises of
# packaging/README.md that need a build, each under its own "==" heading below. Its keys are
# throwaway ones (tests/release-keys.bash), its time-stamp service tests/TimestampService.py.
# Usage: DistTest.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
source "$here/xvfb.bash"
source "$here/win32/wine.bash"
source "$here/release-keys.bash"
begin_test
tsa='' mark=''
# Whatever of this test's runs is left at work (see at_work) is killed too.
on_end() {
  [ -z "$tsa" ] || kill "$tsa" 2>/dev/null
  # shellcheck disable=SC2046 # process ids, one word each
  [ -z "$mark" ] || kill -KILL $(at_work) 2>/dev/null
  end_own_wine
}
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
newer=${version%.*}.$((${version##*.} + 1))
# Another user packages in here too.
chmod 755 "$work"

echo "== throwaway keys: a CA, code-signing certificates (one also on a SoftHSM2 token), an expired one, one for servers, one for OCSP, a time-stamp authority and an untrusted one"
keys=$work/keys
make_release_keys "$keys"
unset TARVIK_SIGN_TIMESTAMP_URL TARVIK_SIGN_TIMESTAMP_CA TARVIK_SIGN_TIMESTAMP_TIMEOUT \
  TARVIK_SIGN_PKCS11_MODULE TARVIK_SIGN_PKCS11_KEY TARVIK_SIGN_CERT TARVIK_SIGN_PIN_FILE \
  TARVIK_SOURCE_COMMIT TARVIK_SOURCE_CHANGED TARVIK_ALLOW_UNCOMMITTED
export TARVIK_SIGN_PKCS12=$keys/signer.p12 TARVIK_SIGN_PASSWORD_FILE=$keys/password
# The token, reached through OpenSC's PKCS#11 spy, which logs every call the signing makes.
export SOFTHSM2_CONF=$keys/softhsm2.conf PKCS11SPY=/usr/lib/softhsm/libsofthsm2.so
spy=/usr/lib/x86_64-linux-gnu/pkcs11-spy.so
token=(-u TARVIK_SIGN_PKCS12 -u TARVIK_SIGN_PASSWORD_FILE "TARVIK_SIGN_PKCS11_MODULE=$spy"
  "TARVIK_SIGN_PKCS11_KEY=pkcs11:token=tarvik;object=signer;type=private"
  "TARVIK_SIGN_CERT=$keys/chain.pem" "TARVIK_SIGN_PIN_FILE=$keys/pin")
# How many times the token was logged into since the spy's log was emptied.
logins() { grep -c ': C_Login$' "$work/spy.log" || true; }
export PKCS11SPY_OUTPUT=$work/spy.log

# Verifies the signed file $1 against the throwaway CA, with the verifier's further OPTIONs.
# Usage: verify FILE [OPTION...]
verify() { osslsigncode verify -CAfile "$keys/ca.pem" "${@:2}" -in "$1" >"$work/verify.log" 2>&1; }
# The time-stamp service: start_tsa ANSWER... (tests/TimestampService.py) sets $tsa_url.
start_tsa() {
  stop_tsa
  : >"$work/tsa.port" && : >"$work/tsa.served"
  python3 "$here/TimestampService.py" "$keys/tsa.cnf" "$work/tsa.served" "$@" >"$work/tsa.port" \
    2>"$work/tsa.log" & tsa=$!
  for _ in $(seq 100); do [ -s "$work/tsa.port" ] && break; sleep 0.1; done
  tsa_url=http://127.0.0.1:$(cat "$work/tsa.port")
}
stop_tsa() { [ -z "$tsa" ] || { kill "$tsa" 2>/dev/null; wait "$tsa" 2>/dev/null || true; tsa=''; }; }
served() { tr '\n' ' ' <"$work/tsa.served" | sed 's/ $//'; }

# A copy of this tree, as it stands, without its build folders and packages.
copy() {
  mkdir -p "$1"
  (cd "$root" && tar cf - --exclude='./build-*' --exclude=./dist .) | (cd "$1" && tar xf -)
}
# The processes of this test's runs, each started with $mark in its environment.
mark=TARVIK_DIST_TEST=$$.$RANDOM
at_work() { grep -lsxzF "$mark" /proc/[0-9]*/environ | cut -d/ -f3 | tr '\n' ' ' || true; }
# Sends TERM to the run $1, which must end, at the latest when the test would otherwise hang.
terminate() {
  kill -TERM "$1"
  for _ in $(seq 600); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  ! kill -0 "$1" 2>/dev/null || fail "a run given SIGTERM did not end: $(ps -o args= -p "$1")"
  wait "$1" || true
}
# A dist/ that an earlier run left, for a failing one to keep as it is.
earlier_dist() {
  rm -rf "$1/dist" && mkdir "$1/dist" && echo "the last good release" >"$1/dist/earlier.txt"
}
kept() { [ "$(cat "$1/dist/earlier.txt" 2>/dev/null)" = "the last good release" ] && [ "$(ls -A "$1/dist")" = earlier.txt ]; }
left() { ls -d "$1"/build-package-* "$1"/.dist-staging.* "$1"/.dist-probe.* 2>/dev/null | tr '\n' ' '; }
# Runs COMMAND..., marked, beside an earlier dist/ in DIR; it must fail, saying `said`, keep
# that dist/ and leave no build or staging folder there.
# Usage: fails_keeping DIR SAID COMMAND...
fails_keeping() {
  local dir=$1 said=$2 status=0
  shift 2
  earlier_dist "$dir"
  timeout 900 "$@" >"$work/refused.log" 2>&1 || status=$?
  [ "$status" != 0 ] && grep -q "$said" "$work/refused.log" && kept "$dir" && [ -z "$(left "$dir")" ] ||
    fail "$*: status $status, $(ls -A "$dir/dist" 2>/dev/null) $(left "$dir") $(tail -3 "$work/refused.log")"
}
# Runs scripts/package in the tree with env's OPTIONs and NAME=VALUEs, in that order; it must
# fail, saying `said`, before anything is built.
refused() {
  local tree=$1 said=$2
  shift 2
  fails_keeping "$tree" "$said" env -C "$tree" "$@" "$mark" scripts/package
}

echo "== a clone whose uncommitted changes, if any, are committed; a copy without git history inside another checkout"
second=$work/second/place/tarvik
copy "$second"
if [ -n "$(git -C "$second" status --porcelain)" ]; then
  git -C "$second" add -A
  git -C "$second" -c user.name=DistTest -c user.email=dist@test.example commit -qm 'as the tree stood'
fi
commit=$(git -C "$second" rev-parse HEAD) epoch=$(git -C "$second" log -1 --format=%ct)
first=$work/first/tarvik
copy "$first"
rm -rf "$first/.git"
git init -q "$work/first"
refused "$first" 'give SOURCE_DATE_EPOCH' -u SOURCE_DATE_EPOCH
refused "$first" 'and TARVIK_SOURCE_COMMIT' SOURCE_DATE_EPOCH=1
given=(SOURCE_DATE_EPOCH=1 "TARVIK_SOURCE_COMMIT=$commit")

echo "== a tree with uncommitted changes, or a version without a changelog entry, is refused"
echo changed >>"$second/README.md"
refused "$second" 'uncommitted changes (README.md'
# Allowed, they pass: here the expired certificate is what stops it.
refused "$second" 'certificate has expired' TARVIK_ALLOW_UNCOMMITTED=1 "TARVIK_SIGN_PKCS12=$keys/expired.p12"
git -C "$second" checkout -q README.md
# A file that git does not track yet would be built in, or left out, unseen.
echo new >"$second/untracked.txt"
refused "$second" 'uncommitted changes (untracked.txt'
rm "$second/untracked.txt"
refused "$second" "TARVIK_SOURCE_COMMIT is $(printf 'f%.0s' {1..40}), but this tree is at $commit" \
  "TARVIK_SOURCE_COMMIT=$(printf 'f%.0s' {1..40})"
refused "$first" "TARVIK_SOURCE_COMMIT is '${commit:0:12}': give the commit's full id" SOURCE_DATE_EPOCH=1 \
  "TARVIK_SOURCE_COMMIT=${commit:0:12}"
sed -i "s/^project(Tarvik VERSION $version/project(Tarvik VERSION 9.9.9/" "$first/CMakeLists.txt"
refused "$first" 'add an entry for 9.9.9' "${given[@]}"
cp "$root/CMakeLists.txt" "$first/CMakeLists.txt"

echo "== before anything is built, a key that cannot sign stops it, in the signing tool's words"
refused "$first" 'certificate has expired' "${given[@]}" "TARVIK_SIGN_PKCS12=$keys/expired.p12"
refused "$first" 'not for code signing' "${given[@]}" "TARVIK_SIGN_PKCS12=$keys/server.p12"
refused "$first" 'not for code signing' "${given[@]}" "TARVIK_SIGN_PKCS12=$keys/ocsp.p12"
refused "$first" 'needs both' -u TARVIK_SIGN_PASSWORD_FILE "${given[@]}"
refused "$first" 'needs all of' -u TARVIK_SIGN_PKCS12 -u TARVIK_SIGN_PASSWORD_FILE "${given[@]}" \
  "TARVIK_SIGN_PKCS11_MODULE=$spy"
refused "$first" 'give one' "${token[@]:4}" "${given[@]}"
refused "$first" 'cannot open shared object file' "${token[@]}" "${given[@]}" \
  TARVIK_SIGN_PKCS11_MODULE=/nowhere/token-pkcs11.so
refused "$first" 'object not found' "${token[@]}" "${given[@]}" \
  'TARVIK_SIGN_PKCS11_KEY=pkcs11:token=tarvik;object=nothing;type=private'
refused "$first" 'key values mismatch' "${token[@]}" "${given[@]}" "TARVIK_SIGN_CERT=$keys/other-chain.pem"
: >"$work/spy.log"
refused "$first" 'Login failed (PIN incorrect)' "${token[@]}" "${given[@]}" "TARVIK_SIGN_PIN_FILE=$keys/wrong-pin"
[ "$(logins)" = 1 ] || fail "a wrong PIN was presented $(logins) times"
# The token now counts a wrong PIN, and says so: no PIN is presented until its engineer has
# logged in once by hand, which it then forgets.
: >"$work/spy.log"
refused "$first" 'a wrong PIN was presented to the token since its last login' "${token[@]}" "${given[@]}"
[ "$(logins)" = 0 ] || fail "with a wrong PIN counted, the token was logged into $(logins) times"
printf 'Write-Output "by hand"\r\n' >"$work/by-hand.ps1"
osslsigncode sign -pkcs11module "$spy" -key 'pkcs11:token=tarvik;object=signer;type=private' \
  -certs "$keys/chain.pem" -readpass "$keys/pin" -in "$work/by-hand.ps1" -out "$work/by-hand.signed.ps1" \
  >/dev/null || fail "the login by hand failed"
# A certificate that cannot sign stops it before the token is touched.
: >"$work/spy.log"
refused "$first" 'certificate has expired' "${token[@]}" "${given[@]}" "TARVIK_SIGN_CERT=$keys/expired-chain.pem"
[ "$(logins)" = 0 ] || fail "with an expired certificate, the token was logged into $(logins) times"
refused "$first" 'needs TARVIK_SIGN_TIMESTAMP_CA' "${given[@]}" TARVIK_SIGN_TIMESTAMP_URL=http://127.0.0.1:9
refused "$first" 'TARVIK_SIGN_TIMESTAMP_TIMEOUT is 61: give whole seconds, 1 to 60' "${given[@]}" \
  TARVIK_SIGN_TIMESTAMP_URL=http://127.0.0.1:9 "TARVIK_SIGN_TIMESTAMP_CA=$keys/tsa-root.pem" TARVIK_SIGN_TIMESTAMP_TIMEOUT=61
start_tsa untrusted
refused "$first" 'carries no time stamp that verifies' "${given[@]}" "TARVIK_SIGN_TIMESTAMP_URL=$tsa_url" \
  "TARVIK_SIGN_TIMESTAMP_CA=$keys/tsa-root.pem"
# A service that never answers: each of the three calls ends at the bound, which only a call
# cut off there reports.
start_tsa silent
refused "$first" "$tsa_url did not answer within 2 s" "${given[@]}" "TARVIK_SIGN_TIMESTAMP_URL=$tsa_url" \
  "TARVIK_SIGN_TIMESTAMP_CA=$keys/tsa-root.pem" TARVIK_SIGN_TIMESTAMP_TIMEOUT=2
[ "$(served)" = "silent silent silent" ] || fail "a service that never answers was asked: $(served)"
stop_tsa

echo "== a file system that cannot put a dist/ in place in one step is found before the build"
# renameat2 refusing RENAME_EXCHANGE alone, as a file system without it does.
cat >"$work/no-exchange.c" <<'EOF'
#define _GNU_SOURCE
#include <errno.h>
#include <sys/syscall.h>
#include <unistd.h>
int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
    if (flags & 2) {
        errno = EINVAL;
        return -1;
    }
    return (int)syscall(SYS_renameat2, from_dir, from, to_dir, to, flags);
}
EOF
gcc -shared -fPIC -Wall -Werror "$work/no-exchange.c" -o "$work/no-exchange.so"
refused "$first" 'in place in one step (renameat2 with RENAME_EXCHANGE): Invalid argument; build on' \
  "${given[@]}" "LD_PRELOAD=$work/no-exchange.so"

echo "== a signal to scripts/package in the middle of the build ends it there, leaving nothing of it at work"
(cd "$first" && exec env "${given[@]}" "$mark" scripts/package >"$work/signal.log" 2>&1) & top=$!
# An object of the build itself; the configuration's trial compilations come and go deeper.
compiled() { compgen -G "$first/build-package-windows/*/CMakeFiles/*.dir/*.obj" >/dev/null; }
for _ in $(seq 1200); do compiled && break; sleep 0.1; done
compiled || fail "the build never began: $(tail -3 "$work/signal.log")"
terminate "$top"
[ -z "$(at_work)" ] && [ ! -e "$first/build-package-windows/bin/tarvik.exe" ] ||
  fail "after SIGTERM, still at work: $(at_work), or built on: $(ls "$first/build-package-windows/bin" 2>/dev/null)"
# A child of a step that will not end on TERM is killed once the step has ended.
cat >"$work/stubborn" <<'EOF'
source "$1/packaging/jobs.bash"
step bash -c '(trap "" TERM && touch "$0" && exec sleep 1000000) & wait' "$2"
EOF
(exec env "$mark" bash "$work/stubborn" "$root" "$work/stubborn.started") & top=$!
for _ in $(seq 100); do [ -e "$work/stubborn.started" ] && break; sleep 0.1; done
terminate "$top"
[ -z "$(at_work)" ] || fail "a child that does not end on TERM is left at work: $(at_work)"

echo "== that tree, given the commit, and the clone elsewhere, packaged by another user under umask 002 in another time zone and language, give the same bytes"
started=$(date +%s)
(cd "$first" && SOURCE_DATE_EPOCH=$epoch TARVIK_SOURCE_COMMIT=$commit scripts/package \
  >"$first.log" 2>&1) || { tail -30 "$first.log"; fail "scripts/package failed in $first"; }
mkdir "$work/other-home"
# Another user: root acts as nobody; an ordinary user is another in a user namespace of his
# own, where the files he makes are another uid's, for whatever reads an owner into a package.
other=$(($(id -u) == 4242 ? 4243 : 4242))
if [ "$(id -u)" = 0 ]; then
  chown -R 65534:65534 "$work/second" "$work/other-home"
  as_other=(setpriv --reuid=65534 --regid=65534 --clear-groups)
elif unshare --map-user="$other" --map-group="$other" true 2>/dev/null; then
  as_other=(unshare --map-user="$other" --map-group="$other")
else
  fail "this machine lets $(id -un) act as no other user (kernel.unprivileged_userns_clone, user.max_user_namespaces); run as root"
fi
sleep 2
"${as_other[@]}" env HOME="$work/other-home" TZ=Asia/Tokyo LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8 \
  bash -c 'umask 002 && cd "$1" && scripts/package' _ "$second" >"$second.log" 2>&1 ||
  { tail -30 "$second.log"; fail "scripts/package failed in $second"; }
a=$first/dist b=$second/dist
grep -q '^package: signing tarvik.exe and the MSI' "$first.log" || fail "scripts/package did not say it signs"
# Each in place of the dist/ that a refused run kept, wholly.
[ "$(ls "$a" | tr '\n' ' ')" = "SHA256SUMS SOURCE.txt tarvik-$version-windows-x64.msi tarvik-$version-windows-x64.zip tarvik-$version.buildinfo tarvik-$version.cdx.json tarvik-$version.intoto.json tarvik-$version.intoto.json.p7s tarvik-rehearsal-kit-$version-windows-x64.zip tarvik_${version}_amd64.deb " ] ||
  fail "dist/ holds: $(ls "$a" | tr '\n' ' ')"
[ "$(ls "$a")" = "$(ls "$b")" ] || fail "the two runs made different files: $(ls "$a") / $(ls "$b")"
# The checksums last, for they differ whenever a package does.
# shellcheck disable=SC2010 # the packages' own names, without spaces
for file in $(ls "$a" | grep -vx SHA256SUMS) SHA256SUMS; do
  cmp -s "$a/$file" "$b/$file" ||
    fail "first artifact that differs: dist/$file, $(where_differ "$a/$file" "$b/$file")"
done
echo "identical: $(ls "$a" | tr '\n' ' '); two runs took $(($(date +%s) - started)) s"
[ "$(sed -n 's/^commit=//p' "$a/SOURCE.txt")" = "$commit" ] &&
  [ "$(sed -n 's/^source_date_epoch=//p' "$a/SOURCE.txt")" = "$epoch" ] ||
  fail "SOURCE.txt says: $(cat "$a/SOURCE.txt")"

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
[ -d "$modules/node_modules/@cyclonedx/cyclonedx-library/res/schema" ] &&
  [ -d "$modules/node_modules/packageurl-js" ] ||
  timeout 300 npm install --prefix "$modules" --no-audit --no-fund --silent \
    @cyclonedx/cyclonedx-library@10.5.1 ajv@8.20.0 ajv-formats@3.0.1 packageurl-js@2.0.1 >/dev/null ||
  fail "npm could not fetch the CycloneDX schema and packageurl-js"
node "$here/ValidateBom.js" "$modules/node_modules" "$bom" || fail "the bill of materials is not valid CycloneDX 1.5"
node "$here/ReadPurls.js" "$modules/node_modules" "$bom" ||
  fail "the bill of materials' package URLs are not read back by packageurl-js as they are due"
named=$(python3 -c 'import json, sys
for package in json.load(open(sys.argv[1]))["components"]:
    print(package["name"], *sorted(c["name"] for c in package["components"]))' "$bom")
for package in "tarvik-$version-windows-x64.msi" "tarvik-$version-windows-x64.zip" "$kit_name-windows-x64.zip"; do
  grep -q "^$package .*libgcc.*libstdc++.*winpthreads" <<<"$named" || fail "the bill of materials: $named"
done
grep -q "^tarvik_${version}_amd64.deb .*libqt6widgets6" <<<"$named" || fail "the bill of materials: $named"
# Each component's name, version and package URL; what depends on what; the commit.
python3 - "$bom" >"$work/bom.txt" <<'PY'
import json, sys
bom = json.load(open(sys.argv[1]))
for package in bom["components"]:
    for c in package["components"]:
        print("component", package["name"], c["name"], c["version"], c.get("purl", "-"))
for d in bom.get("dependencies", []):
    print("depends", d["ref"], *d["dependsOn"])
print("commit", *[c["uid"] for c in bom["metadata"]["component"].get("pedigree", {}).get("commits", [])])
PY
grep -qx "commit $commit" "$work/bom.txt" || fail "the bill of materials names the commit as: $(grep ^commit "$work/bom.txt")"
for line in "component tarvik-$version-windows-x64.msi Tarvik $version pkg:generic/velmont/tarvik@$version" \
  "component $kit_name-windows-x64.zip Zonbrel stand-in $version pkg:generic/velmont/zonbrel-stand-in@$version" \
  "depends tarvik-release tarvik-$version-windows-x64.msi tarvik-$version-windows-x64.zip $kit_name-windows-x64.zip tarvik_${version}_amd64.deb" \
  "depends tarvik_${version}_amd64.deb/tarvik .*/libqt6widgets6 .*/zonbrel-stand-in" \
  "depends tarvik_${version}_amd64.deb/zonbrel-sim tarvik_${version}_amd64.deb/libc6 tarvik_${version}_amd64.deb/libgcc-s1 tarvik_${version}_amd64.deb/libstdc++6" \
  "depends tarvik-$version-windows-x64.zip/tarvik tarvik-$version-windows-x64.zip/libgcc tarvik-$version-windows-x64.zip/libstdc++ tarvik-$version-windows-x64.zip/mingw-w64-crt tarvik-$version-windows-x64.zip/winpthreads"; do
  grep -qx "$line" "$work/bom.txt" || fail "the bill of materials lacks '$line'"
done
# The run-times' versions as the toolchain and the system tell them, never through dpkg-query,
# as the bill of materials reads them; and their Debian package URLs.
status_version() {
  awk -v p="$1" 'BEGIN { RS = "" } $0 ~ "(^|\n)Package: " p "\n" {
    match($0, /\nVersion: [^\n]*/); print substr($0, RSTART + 10, RLENGTH - 10) }' /var/lib/dpkg/status
}
owner() { dpkg -S "$1" | cut -d: -f1; }
mingw=$(awk '/#define __MINGW64_VERSION_(MAJOR|MINOR|BUGFIX) / { v = v (v == "" ? "" : ".") $3 } END { print v }' \
  /usr/share/mingw-w64/include/_mingw_mac.h)
gcc=$(status_version "$(owner "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++.a)")")
glibc=$(getconf GNU_LIBC_VERSION | cut -d' ' -f2)
qt=$(pkg-config --modversion Qt6Widgets)
for expected in "winpthreads $mingw-" "mingw-w64 run-time $mingw-" "libstdc++ $gcc" "libgcc $gcc" \
  "libc6 $glibc-" "libqt6widgets6 $qt+"; do
  name=${expected% *} want=${expected##* }
  awk -v name="$name" '$1 == "component" && $3 " " $4 == name || $1 == "component" && $3 == name' "$work/bom.txt" |
    grep -q . || fail "the bill of materials has no $name"
  awk -v name="$name" -v want="$want" '$1 == "component" && (($3 == name && index($4, want) != 1) ||
    ($3 " " $4 == name && index($5, want) != 1)) { print; bad = 1 } END { exit bad }' "$work/bom.txt" >&2 ||
    fail "the bill of materials gives $name another version than $want"
done
grep -q "^component .* libqt6widgets6 $qt+[^ ]* pkg:deb/debian/libqt6widgets6@${qt}%2B[^ ]*?arch=amd64$" "$work/bom.txt" ||
  fail "libqt6widgets6's package URL: $(grep -m1 libqt6widgets6 "$work/bom.txt")"

echo "== the assembly on those builds: a failure keeps the last good dist/, a service that fails once still stamps"
# Runs packaging/assemble on the first tree's builds into $assembly/dist with NAME=VALUEs; it
# must fail, saying `said`.
assembly=$work/assembly
mkdir "$assembly"
assembly_refused() {
  local said=$1
  shift
  fails_keeping "$assembly" "$said" env -C "$first" "$@" "$mark" packaging/assemble \
    build-package-windows build-package-linux "$assembly/dist"
}
stamped=("SOURCE_DATE_EPOCH=$epoch" "TARVIK_SOURCE_COMMIT=$commit" "TARVIK_SIGN_TIMESTAMP_CA=$keys/tsa-root.pem")
start_tsa untrusted
assembly_refused 'tarvik.exe, signed, carries no time stamp that verifies' "${stamped[@]}" \
  "TARVIK_SIGN_TIMESTAMP_URL=$tsa_url"
start_tsa stamp down
assembly_refused "tarvik-$version-windows-x64.msi was not time-stamped by $tsa_url, tried 3 times" \
  "${stamped[@]}" "TARVIK_SIGN_TIMESTAMP_URL=$tsa_url"
[ "$(served)" = "stamp down down down" ] || fail "a service that went down was asked: $(served)"
start_tsa down stamp
(cd "$first" && env "${stamped[@]}" "TARVIK_SIGN_TIMESTAMP_URL=$tsa_url" packaging/assemble \
  build-package-windows build-package-linux "$work/stamped" >"$work/assemble.log" 2>&1) ||
  { tail -5 "$work/assemble.log"; fail "a service that failed once did not stamp"; }
[ "$(served)" = "down stamp stamp" ] || fail "a service that failed once was asked: $(served)"
unzip -q "$work/stamped/tarvik-$version-windows-x64.zip" tarvik.exe -d "$work/stamped-exe"
for file in "$work/stamped-exe/tarvik.exe" "$work/stamped/tarvik-$version-windows-x64.msi"; do
  verify "$file" -TSA-CAfile "$keys/tsa-root.pem" &&
    grep -q '^Timestamp Server Signature verification: ok' "$work/verify.log" ||
    { cat "$work/verify.log"; fail "$(basename "$file") is not signed and stamped"; }
done

echo "== packaged with uncommitted changes, SOURCE.txt and the bill of materials say so"
(cd "$first" && env -u TARVIK_SIGN_PKCS12 -u TARVIK_SIGN_PASSWORD_FILE SOURCE_DATE_EPOCH=$epoch "TARVIK_SOURCE_COMMIT=$commit" \
  TARVIK_SOURCE_CHANGED=1 packaging/assemble build-package-windows build-package-linux "$work/uncommitted" \
  >"$work/assemble.log" 2>&1) || { tail -5 "$work/assemble.log"; fail "the assembly with uncommitted changes failed"; }
grep -qx "commit=$commit, with uncommitted changes" "$work/uncommitted/SOURCE.txt" &&
  grep -q '"value": "with uncommitted changes"' "$work/uncommitted/tarvik-$version.cdx.json" ||
  fail "with uncommitted changes: $(cat "$work/uncommitted/SOURCE.txt")"

echo "== a disk that fills in the assembly: one line says which step, the last dist/ kept"
# A small tmpfs of a mount namespace of its own, which an ordinary user may make in a user
# namespace, holds dist/ and its staging folder.
mkdir "$work/small"
SOURCE_DATE_EPOCH=$epoch TARVIK_SOURCE_COMMIT=$commit \
  unshare --map-root-user --mount bash -c 'mount -t tmpfs -o size=1m tmpfs "$1" &&
  mkdir "$1/dist" && echo "the last good release" >"$1/dist/earlier.txt" && cd "$2" &&
  { packaging/assemble build-package-windows build-package-linux "$1/dist" 2>"$1.err" >/dev/null;
    echo "status $?"; cat "$1/dist/earlier.txt"; ls -A "$1"; }' _ "$work/small" "$first" \
  >"$work/small.log" 2>&1 || true
[ "$(cat "$work/small.log")" = "status 1
the last good release
dist" ] && [[ $(tail -1 "$work/small.err") == "package: "*" failed (a full disk, or what is said above): the last dist/ is kept" ]] ||
  fail "a full disk in the assembly: $(cat "$work/small.log") / $(tail -3 "$work/small.err")"

echo "== a signal to packaging/assemble while it waits on the service leaves nothing of it at work"
start_tsa silent
earlier_dist "$assembly"
mkdir "$work/tmp"
(cd "$first" && exec env "${stamped[@]}" "TARVIK_SIGN_TIMESTAMP_URL=$tsa_url" "$mark" TMPDIR="$work/tmp" \
  packaging/assemble build-package-windows build-package-linux "$assembly/dist" >"$work/signal.log" 2>&1) & top=$!
for _ in $(seq 600); do [ -s "$work/tsa.served" ] && break; sleep 0.1; done
[ "$(served)" = silent ] || fail "the assembly never asked the service: $(tail -3 "$work/signal.log")"
terminate "$top"
# The service, asked once, is never asked again; the signing's scratch folder is gone.
[ -z "$(at_work)" ] && kept "$assembly" && [ -z "$(left "$assembly")" ] && [ "$(served)" = silent ] &&
  [ -z "$(ls -A "$work/tmp")" ] ||
  fail "after SIGTERM: at work $(at_work), dist/ $(ls -A "$assembly/dist"), $(left "$assembly"), the service asked: $(served), left: $(ls -A "$work/tmp")"
stop_tsa

echo "== a second builder's check: the stamped release is the unsigned rebuild but for its signatures; a changed byte, a malformed checksum are found"
(cd "$first" && env -u TARVIK_SIGN_PKCS12 -u TARVIK_SIGN_PASSWORD_FILE "${stamped[@]}" packaging/assemble \
  build-package-windows build-package-linux "$work/rebuilt" >"$work/assemble.log" 2>&1) ||
  { tail -5 "$work/assemble.log"; fail "the unsigned assembly failed"; }
# Against the roots the checker gives: the signer's and the time-stamp authority's; then the
# signer's alone, which leaves the time stamps unchecked, as its last line says.
"$first/packaging/check-release" --roots "$keys/ca.pem" --timestamp-roots "$keys/tsa-root.pem" \
  "$work/stamped" "$work/rebuilt" >"$work/check.log" 2>&1 ||
  { cat "$work/check.log"; fail "the second builder's check fails on the stamped release"; }
[ "$(tail -1 "$work/check.log")" = "check-release: the signed release is the rebuild of $commit, but for its signatures; not checked: revocation" ] ||
  fail "the second builder's check ends: $(tail -1 "$work/check.log")"
"$first/packaging/check-release" --roots "$keys/ca.pem" "$work/stamped" "$work/rebuilt" >"$work/check.log" 2>&1 &&
  [ "$(tail -1 "$work/check.log")" = "check-release: the signed release is the rebuild of $commit, but for its signatures; not checked: revocation, the time stamps (give --timestamp-roots)" ] ||
  fail "checked without time-stamp roots: $(tail -1 "$work/check.log")"
! "$first/packaging/check-release" --roots "$keys/ca.pem" --timestamp-roots "$keys/ca.pem" \
  "$work/stamped" "$work/rebuilt" >"$work/check.log" 2>&1 &&
  grep -q "tarvik.exe's time stamp does not verify against $keys/ca.pem" "$work/check.log" ||
  fail "time stamps pass against the signer's root: $(tail -1 "$work/check.log")"
# The whole release signed by another company's key, made as a forger would: every package
# the rebuild's, with tarvik.exe and the MSI signed by that key, and sums to match.
forged=$work/forged-release
cp -r "$work/stamped" "$forged"
osslsigncode remove-signature -in "$program/tarvik.exe" -out "$work/forged.exe" >/dev/null
foreign=(env "TARVIK_SIGN_PKCS12=$keys/foreign.p12" "TARVIK_SIGN_PASSWORD_FILE=$keys/password")
"${foreign[@]}" "$root/packaging/sign" "$work/forged.exe"
for zip in "$forged"/*.zip; do
  rm -rf "$work/forged-files" && unzip -q "$work/rebuilt/$(basename "$zip")" -d "$work/forged-files"
  find "$work/forged-files" -name tarvik.exe -exec cp "$work/forged.exe" {} \;
  # shellcheck disable=SC2046 # the package's own names, without spaces
  (cd "$first" && SOURCE_DATE_EPOCH=$epoch packaging/pack-zip "$zip" "$work/forged-files" $(ls "$work/forged-files"))
done
rm -rf "$work/forged-files" && unzip -q "$forged/tarvik-$version-windows-x64.zip" -d "$work/forged-files"
(cd "$first" && SOURCE_DATE_EPOCH=$epoch packaging/make-msi "$version" "$work/forged-files" \
  "$forged/tarvik-$version-windows-x64.msi")
"${foreign[@]}" "$root/packaging/sign" "$forged/tarvik-$version-windows-x64.msi"
(cd "$first" && SOURCE_DATE_EPOCH=$epoch TARVIK_SOURCE_COMMIT=$commit packaging/bill-of-materials \
  "$version" "$forged" >"$work/forged.cdx.json") && mv "$work/forged.cdx.json" "$forged/tarvik-$version.cdx.json"
(export LC_ALL=C && cd "$forged" && rm SHA256SUMS ./*.intoto.json* && sha256sum -- * >SHA256SUMS)
(cd "$first" && SOURCE_DATE_EPOCH=$epoch TARVIK_SOURCE_COMMIT=$commit packaging/provenance \
  "$version" "$forged" >"$work/forged.intoto.json") &&
  mv "$work/forged.intoto.json" "$forged/tarvik-$version.intoto.json"
"${foreign[@]}" "$root/packaging/sign" --detached "$forged/tarvik-$version.intoto.json"
(export LC_ALL=C && cd "$forged" && rm SHA256SUMS && sha256sum -- * >SHA256SUMS)
"$first/packaging/check-release" "$forged" "$work/rebuilt" >"$work/check.log" 2>&1 ||
  { cat "$work/check.log"; fail "the forged release is not a faithful one, but for its key"; }
! "$first/packaging/check-release" --roots "$keys/ca.pem" "$forged" "$work/rebuilt" >"$work/check.log" 2>&1 &&
  grep -q "tarvik.exe's signature does not verify against $keys/ca.pem" "$work/check.log" ||
  fail "a release signed by another company's key passes the check against the roots: $(tail -1 "$work/check.log")"
grep -qx 'builders: the same packages' "$work/check.log" || fail "one builder's check: $(cat "$work/check.log")"
# A second builder with libc6 one version on, as his dpkg says: the check names it before it
# compares bytes, and still finds the same bill of materials, made of the release's
# environment.
arch=$(dpkg --print-architecture)
libc=$(dpkg-query -W -f='${Version}' "libc6:$arch")
cp -r "$work/rebuilt" "$work/other-builder"
sed -i "s/^ libc6:$arch (= .*)\$/ libc6:$arch (= $libc+1)/" "$work/other-builder/tarvik-$version.buildinfo"
mkdir "$work/other-dpkg"
printf '#!/usr/bin/env bash\n/usr/bin/dpkg-query "$@" | sed "s/%s/&+1/"\n' "$libc" >"$work/other-dpkg/dpkg-query"
chmod +x "$work/other-dpkg/dpkg-query"
PATH=$work/other-dpkg:$PATH "$first/packaging/check-release" "$work/stamped" "$work/other-builder" \
  >"$work/check.log" 2>&1 &&
  grep -qxF "builders: libc6:$arch $libc in the release, $libc+1 here" "$work/check.log" ||
  fail "a builder with another libc6: $(cat "$work/check.log")"
# One byte changed, each of its bits flipped: in the program zip's tarvik.exe, past its
# headers; then in the MSI.
flip() { python3 -c 'import sys; f = open(sys.argv[1], "r+b"); f.seek(int(sys.argv[2])); b = f.read(1)[0]; f.seek(int(sys.argv[2])); f.write(bytes([b ^ 0xFF]))' "$@"; }
# The provenance's signature, made apart, its last byte flipped: against the roots, refused.
cp -r "$work/stamped" "$work/provenance-changed"
apart=$work/provenance-changed/tarvik-$version.intoto.json.p7s
flip "$apart" $(($(stat -c %s "$apart") - 1))
! "$first/packaging/check-release" --roots "$keys/ca.pem" "$work/provenance-changed" "$work/rebuilt" \
  >"$work/check.log" 2>&1 &&
  [ "$(tail -1 "$work/check.log")" = "check-release: tarvik-$version.intoto.json.p7s, the provenance's signature, does not verify against $keys/ca.pem" ] ||
  fail "a changed signature of the provenance: $(tail -1 "$work/check.log")"
changed=$work/changed-release
cp -r "$work/stamped" "$changed"
mkdir "$work/changed-program" && unzip -q "$changed/tarvik-$version-windows-x64.zip" -d "$work/changed-program"
flip "$work/changed-program/tarvik.exe" 4096
# shellcheck disable=SC2046 # the package's own names, without spaces
(cd "$first" && SOURCE_DATE_EPOCH=$epoch packaging/pack-zip "$changed/tarvik-$version-windows-x64.zip" \
  "$work/changed-program" $(ls "$work/changed-program"))
! "$first/packaging/check-release" "$changed" "$work/rebuilt" >"$work/check.log" 2>&1 &&
  grep -q 'tarvik.exe, its signature taken off, is not the rebuild' "$work/check.log" ||
  fail "a changed tarvik.exe passes the second builder's check: $(tail -1 "$work/check.log")"
cp "$work/stamped"/*.zip "$changed/"
# In the MSI: a byte of its summary, a table; a byte of the cabinet that holds its files.
msi_changed=$changed/tarvik-$version-windows-x64.msi
for at in "$(grep -obUa -m1 'Writes the Reference Board' "$msi_changed" | cut -d: -f1)" \
  "$(($(grep -obUa -m1 MSCF "$msi_changed" | cut -d: -f1) + 3000))"; do
  cp "$work/stamped/tarvik-$version-windows-x64.msi" "$msi_changed"
  flip "$msi_changed" "$at"
  ! "$first/packaging/check-release" "$changed" "$work/rebuilt" >"$work/check.log" 2>&1 &&
    grep -q 'msi holds other tables or files' "$work/check.log" ||
    fail "an MSI changed at byte $at passes the second builder's check: $(tail -1 "$work/check.log")"
done
cp "$work/stamped/tarvik-$version-windows-x64.msi" "$msi_changed"
# One byte more in each file that is never signed: each is found, and named.
while read -r name said; do
  cp "$work/stamped/$name" "$work/before-change"
  printf x >>"$changed/$name"
  ! "$first/packaging/check-release" "$changed" "$work/rebuilt" >"$work/check.log" 2>&1 &&
    [ "$(tail -1 "$work/check.log")" = "check-release: $said" ] ||
    fail "$name with a byte more: $(tail -1 "$work/check.log")"
  cp "$work/before-change" "$changed/$name"
done <<ROWS
SOURCE.txt SOURCE.txt differs: the two are not made from the same commit at the same time
tarvik_${version}_amd64.deb tarvik_${version}_amd64.deb differs
tarvik-$version.cdx.json tarvik-$version.cdx.json is not the bill of materials of the signed packages
tarvik-$version.intoto.json tarvik-$version.intoto.json is not the provenance of the signed packages, their commit and their builder
SHA256SUMS SHA256SUMS does not hold the checksums of the signed packages
ROWS
# A checksum line made malformed (a letter that is no hex digit) checks its file no more.
sed -i '1s/^./g/' "$changed/SHA256SUMS"
! "$first/packaging/check-release" "$changed" "$work/rebuilt" >"$work/check.log" 2>&1 &&
  grep -q 'SHA256SUMS does not hold' "$work/check.log" ||
  fail "a malformed line of SHA256SUMS passes the second builder's check: $(tail -1 "$work/check.log")"
# A file that SHA256SUMS leaves out is never checked: its line taken away, refused.
cp "$work/stamped/SHA256SUMS" "$changed/SHA256SUMS"
sed -i "/  tarvik_${version}_amd64.deb\$/d" "$changed/SHA256SUMS"
! "$first/packaging/check-release" "$changed" "$work/rebuilt" >"$work/check.log" 2>&1 &&
  [ "$(tail -1 "$work/check.log")" = "check-release: SHA256SUMS does not hold the checksums of the signed packages" ] ||
  fail "SHA256SUMS without the .deb's line passes the second builder's check: $(tail -1 "$work/check.log")"

echo "== a key on a PKCS#11 token signs tarvik.exe and the MSI, logging in once for each"
mkdir "$work/token" && cp "$program/tarvik.exe" "$msi" "$work/token/"
for file in "$work/token"/*; do osslsigncode remove-signature -in "$file" -out "$file.bare" >/dev/null; done
: >"$work/spy.log"
env "${token[@]}" "$root/packaging/sign" "$work/token"/*.bare || fail "the token did not sign"
[ "$(logins)" = 2 ] || fail "signing two files logged into the token $(logins) times"
for file in "$work/token"/*.bare; do
  verify "$file" ||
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
# The stand-ins, in any case of their names, refused before anything is signed.
cp "$kit/Zonbrel.dll" "$work/unsigned/zonbrel.dll"
cp "$kit/zonbrel-sim.exe" "$work/unsigned/zonbrel-sim.exe"
cp "$kit/zonbrel-sim.exe" "$work/unsigned/ZONBREL-SIM.EXE"
for standin in Zonbrel.dll zonbrel.dll zonbrel-sim.exe ZONBREL-SIM.EXE; do
  cp "$work/unsigned/$standin" "$work/standin"
  ! "$root/packaging/sign" "$work/unsigned.exe" "$work/unsigned/$standin" 2>"$work/sign.log" &&
    grep -q "refusing to sign the stand-in" "$work/sign.log" &&
    cmp -s "$work/unsigned/$standin" "$work/standin" && cmp -s "$work/unsigned.exe" "$work/unsigned/tarvik.exe" ||
    fail "packaging/sign signed the stand-in $standin, or what came with it: $(cat "$work/sign.log")"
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

echo "== the .deb's changelog: an entry for each version, the newest for the project's"
dpkg-deb --fsys-tarfile "$a/tarvik_${version}_amd64.deb" | tar -xO ./usr/share/doc/tarvik/changelog.gz |
  gunzip | grep '^tarvik ' >"$work/entries"
[ "$(cat "$work/entries")" = "tarvik ($version) unstable; urgency=medium" ] ||
  fail "the .deb's changelog: $(cat "$work/entries")"
# The next version, with its entry above the last: the package's changelog holds both.
bump=$work/bump
copy "$bump"
sed -i "s/^project(Tarvik VERSION $version/project(Tarvik VERSION $newer/" "$bump/CMakeLists.txt"
printf 'tarvik (%s) unstable; urgency=medium\n\n  * The next one.\n\n -- Tarvik developers <tarvik@velmont.example>  Thu, 17 Dec 2026 12:00:00 +0000\n\n' \
  "$newer" | cat - "$root/packaging/changelog" >"$bump/packaging/changelog"
(cd "$bump" && cmake --preset package-linux >"$work/bump.log" 2>&1) || { tail -5 "$work/bump.log"; fail "the next version does not configure"; }
[ "$(gunzip -c "$bump/build-package-linux/changelog.gz" | grep '^tarvik ' | cut -d' ' -f2 | tr '\n' ' ')" = "($newer) ($version) " ] ||
  fail "the next version's changelog: $(gunzip -c "$bump/build-package-linux/changelog.gz" | grep '^tarvik ')"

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
