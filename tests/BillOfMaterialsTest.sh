#!/usr/bin/env bash
# BillOfMaterialsTest.sh: the bill of materials on a builder whose dpkg knows a second
# architecture (libc6:i386 beside libc6:amd64, as wine's 32-bit half needs) names the
# builder's own, whose library the packages link; and where dpkg has a library for other
# architectures alone, it stops, saying so, rather than name one. libstdc++ and libgcc are
# named by the packages of the archives linked in. It names what the build environment
# (packaging/build-environment, which scripts/package asks for before the build) records, and
# that stops alike. Package URLs are in package-url's own form. Packages of a few bytes
# stand in for a release's, without a build.
# Usage: BillOfMaterialsTest.sh
set -euo pipefail
bom=$(cd "$(dirname "$0")/../packaging" && pwd)/bill-of-materials
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
dist=$work/dist
mkdir -p "$dist" "$work/deb/DEBIAN" "$work/bin"
printf 'zip' >"$dist/tarvik-9.9.9-windows-x64.zip"
printf 'Package: tarvik\nVersion: 9.9.9\nArchitecture: amd64\nMaintainer: Velmont\nDepends: libc6 (>= 2.34), libstdc++6 (>= 12)\nDescription: a stand-in\n' \
  >"$work/deb/DEBIAN/control"
dpkg-deb --root-owner-group -b "$work/deb" "$dist/tarvik_9.9.9_amd64.deb" >/dev/null

# dpkg-query as on such a builder: what this one has, and for libc6 an i386 one as well, or
# in place of it with FOREIGN_ONLY.
cat >"$work/bin/dpkg-query" <<'FAKE'
#!/usr/bin/env python3
import os, subprocess, sys
format, packages = sys.argv[2][3:], sys.argv[3:]
out = ""
for package in packages:
    real = subprocess.run(["/usr/bin/dpkg-query", sys.argv[1], sys.argv[2], package],
                          capture_output=True, text=True).stdout
    foreign = (format.replace("${Package}", package).replace("${db:Status-Abbrev}", "ii ")
               .replace("${Version}", "2.36-9+i386fake").replace("${Architecture}", "i386")
               .replace("\\n", "\n"))
    if package == "libc6":
        real = foreign if os.environ.get("FOREIGN_ONLY") else real + foreign
    out += real
sys.stdout.write(out)
FAKE
chmod +x "$work/bin/dpkg-query"
export PATH=$work/bin:$PATH SOURCE_DATE_EPOCH=1700000000 TARVIK_SOURCE_COMMIT=0123456789abcdef

echo "== libc6 for amd64 and i386: the build environment, and the bill of materials made of it, name amd64's"
environment=$(cd "$(dirname "$0")/../packaging" && pwd)/build-environment
"$environment" >"$dist/tarvik-9.9.9.buildinfo" || fail "the build environment failed"
version=$(/usr/bin/dpkg-query -W -f='${Version}' libc6:amd64)
grep -qxF " libc6:amd64 (= $version)" "$dist/tarvik-9.9.9.buildinfo" ||
  fail "the build environment names: $(grep libc6 "$dist/tarvik-9.9.9.buildinfo")"
# As a user whose Python writes compiled bytes: what it leaves in the source tree is ignored,
# where scripts/package would otherwise find an uncommitted change.
env -u PYTHONDONTWRITEBYTECODE "$bom" 9.9.9 "$dist" >"$work/cdx.json" || fail "the bill of materials failed"
while IFS= read -r -d '' compiled; do
  git -C "$(dirname "$bom")" check-ignore -q "$compiled" || fail "the bill of materials left $compiled, not ignored"
done < <(find "$(dirname "$bom")" -name '*.pyc' -print0)
purl=$(python3 -c '
import json, sys
for package in json.load(open(sys.argv[1]))["components"]:
    for c in package["components"]:
        if c["name"] == "libc6": print(c["purl"])' "$work/cdx.json")
[ "$purl" = "pkg:deb/debian/libc6@${version//+/%2B}?arch=amd64" ] || fail "libc6 named as '$purl'"

echo "== package URLs in the form package-url's own rules give"
# Name, version and the URL due: every character but A-Z a-z 0-9 . - _ ~ encoded, in name and
# version alike; the colon of an epoch never.
while read -r name version expected; do
  made=$(python3 -c 'import sys; sys.path.insert(0, sys.argv[1]); import buildinfo
print(buildinfo.purl(*sys.argv[2:]))' "$(dirname "$bom")" "$name" "$version" amd64)
  [ "$made" = "$expected" ] || fail "$name $version: $made, where $expected was due"
done <<'ROWS'
libstdc++6 12.2.0-14+deb12u1 pkg:deb/debian/libstdc%2B%2B6@12.2.0-14%2Bdeb12u1?arch=amd64
xauth 1:1.1.2-1 pkg:deb/debian/xauth@1:1.1.2-1?arch=amd64
wine 8.0~repack-4 pkg:deb/debian/wine@8.0~repack-4?arch=amd64
python3.11 3.11.2-6+deb12u1 pkg:deb/debian/python3.11@3.11.2-6%2Bdeb12u1?arch=amd64
g++-mingw-w64-x86-64-posix 10.3.0+1 pkg:deb/debian/g%2B%2B-mingw-w64-x86-64-posix@10.3.0%2B1?arch=amd64
ROWS

echo "== libstdc++ and libgcc: the packages of the static archives linked"
owner() { dpkg -S "$1" | cut -d: -f1; }
for library in "libstdc++ $(owner "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++.a)")" \
  "libgcc $(owner "$(x86_64-w64-mingw32-gcc-posix -print-libgcc-file-name)")"; do
  read -r name package <<<"$library"
  purl=$(python3 -c '
import json, sys
for package in json.load(open(sys.argv[1]))["components"]:
    for c in package["components"]:
        if c["name"] == sys.argv[2]: print(c["purl"])' "$work/cdx.json" "$name")
  [[ $purl == "pkg:deb/debian/${package//+/%2B}@"* ]] || fail "$name named as '$purl', where $package links it"
done

echo "== libc6 for i386 alone: the build environment stops, saying so; so does the bill of materials of one without it"
if said=$(FOREIGN_ONLY=1 "$environment" 2>&1 >/dev/null); then
  fail "a build environment recorded without amd64's libc6"
fi
[ "$said" = "package: the build environment cannot be recorded: libc6 is not installed for amd64" ] ||
  fail "stopped saying '$said'"
sed -i '/^ libc6:/d' "$dist/tarvik-9.9.9.buildinfo"
said=$("$bom" 9.9.9 "$dist" 2>&1 >/dev/null) && fail "a bill of materials without libc6's version"
[ "$said" = "bill-of-materials: libc6 is not in the build environment" ] || fail "stopped saying '$said'"

echo "== a .deb that dpkg-deb cannot read: one line, no traceback"
printf 'no archive' >"$dist/tarvik_9.9.9_amd64.deb"
said=$("$bom" 9.9.9 "$dist" 2>&1 >/dev/null) && fail "a bill of materials of a broken .deb"
[[ $said == "bill-of-materials: dpkg-deb failed: dpkg-deb: error: "* ]] && [ "$(wc -l <<<"$said")" = 1 ] ||
  fail "of a broken .deb it said: $said"
echo "PASS"
