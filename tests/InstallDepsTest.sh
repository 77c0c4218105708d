#!/usr/bin/env bash
# InstallDepsTest.sh: scripts/install-deps asks dpkg once for the whole list, and counts a
# package only when it is installed for the builder's architecture or for all (a second
# architecture's alone does not build the program); an ordinary user with what is missing is
# sent through sudo, or, where sudo refuses or is not there, told what to install; a package
# removed with its settings kept is not installed; making the packages installs what signing on
# a token needs. A dpkg, id and sudo of a few lines stand in for the machine's.
# Usage: InstallDepsTest.sh
set -euo pipefail
install=$(cd "$(dirname "$0")/../scripts" && pwd)/install-deps
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
mkdir "$work/bin"
# dpkg-query answers for every package asked as installed for amd64, but for those in
# I386_ONLY (installed for i386 alone), in REMOVED (removed, its settings kept: "rc") and in
# UNKNOWN (not known); each call is counted.
cat >"$work/bin/dpkg-query" <<'FAKE'
#!/usr/bin/env bash
echo >>"$WORK/queries"
shift 2
for package; do
  case " $UNKNOWN " in *" $package "*) continue ;; esac
  case " $I386_ONLY " in *" $package "*) echo "$package i386 ii " && continue ;; esac
  case " $REMOVED " in *" $package "*) echo "$package amd64 rc " && continue ;; esac
  echo "$package amd64 ii "
done
FAKE
printf '#!/bin/sh\necho amd64\n' >"$work/bin/dpkg"
printf '#!/bin/sh\necho 1000\n' >"$work/bin/id"
chmod +x "$work/bin/"*
# sudo that refuses when SUDO_REFUSES is set, and else notes what it was asked to run.
cat >"$work/sudo" <<'FAKE'
#!/bin/sh
[ -z "$SUDO_REFUSES" ] || exit 1
[ "$1" = -v ] || echo "$@" >"$WORK/sudo-ran"
FAKE
chmod +x "$work/sudo"
export WORK=$work PATH=$work/bin:$PATH UNKNOWN='' I386_ONLY='' REMOVED='' SUDO_REFUSES=

echo "== what making the packages needs, a token's signature among it"
for needed in libengine-pkcs11-openssl opensc; do
  "$install" --list package | grep -qx "$needed" ||
    fail "install-deps package leaves out $needed, which signing on a token needs"
done

echo "== all installed: nothing said, dpkg asked once"
said=$("$install" 2>&1) || fail "with all installed: $said"
[ -z "$said" ] && [ "$(wc -l <"$work/queries")" = 1 ] ||
  fail "with all installed it said '$said' after $(wc -l <"$work/queries") questions to dpkg"

echo "== libgl-dev for i386 alone, cmake removed and xvfb unknown: all missing; without sudo, the user is told"
export I386_ONLY=libgl-dev REMOVED=cmake UNKNOWN=xvfb
said=$("$install" run 2>&1) && fail "went on with packages missing: $said"
[ "$said" = "install-deps: missing packages: cmake libgl-dev xvfb; as root: apt-get install cmake libgl-dev xvfb" ] ||
  fail "without sudo it said: $said"
export REMOVED=

echo "== with sudo, the same run as root; where sudo refuses, the user is told"
cp "$work/sudo" "$work/bin/sudo"
"$install" run || fail "through sudo it failed"
[ "$(cat "$work/sudo-ran")" = "$install run" ] || fail "sudo was asked to run: $(cat "$work/sudo-ran")"
rm "$work/sudo-ran"
said=$(SUDO_REFUSES=1 "$install" run 2>&1) && fail "went on where sudo refused: $said"
[ "$said" = "install-deps: missing packages: libgl-dev xvfb; as root: apt-get install libgl-dev xvfb" ] &&
  [ ! -e "$work/sudo-ran" ] || fail "where sudo refused it said: $said"
echo PASS
