#!/usr/bin/env bash
# SuiteTest.sh: scripts/test runs every part, however many fail before it, and fails at its
# end naming each part that failed; a preset that did not build is not tested. Run by an
# ordinary user, it runs the suite as him; run by root, it runs the suite as nobody, then the
# rows labelled root as root, and fails when either does. cmake, ctest, id, setpriv, stat and
# chown of a few lines stand in for the machine's, and the suite's own scripts for the real
# parts; each notes what it was asked in one log.
# Usage: SuiteTest.sh
set -euo pipefail
source=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
mkdir -p "$work/bin" "$work/tree/scripts" "$work/tree/tests"
cp "$source/scripts/test" "$work/tree/scripts/test"

# Writes a fake NAME into DIR: its lines, with @WORK@ for this test's folder, which the
# environment nobody gets (env -i) does not carry. Each fails where TARVIK_FAKE_FAIL names it.
fake() {
  sed "s|@WORK@|$work|g" >"$1"
  chmod +x "$1"
}
fake "$work/tree/scripts/install-deps" <<'END'
#!/bin/sh
echo install-deps >>@WORK@/calls
END
fake "$work/tree/scripts/fuzz" <<'END'
#!/bin/sh
echo fuzz >>@WORK@/calls
case " $TARVIK_FAKE_FAIL " in *" fuzz "*) exit 3 ;; esac
END
fake "$work/tree/tests/DistTest.sh" <<'END'
#!/bin/sh
echo packages >>@WORK@/calls
case " $TARVIK_FAKE_FAIL " in *" packages "*) exit 3 ;; esac
END
fake "$work/bin/cmake" <<'END'
#!/bin/sh
echo "cmake $*" >>@WORK@/calls
[ "$1" = --build ] || exit 0
case " $TARVIK_FAKE_FAIL " in *" build-$3 "*) exit 3 ;; esac
END
fake "$work/bin/ctest" <<'END'
#!/bin/sh
echo "ctest $*" >>@WORK@/calls
case " $* " in *" -N "*) echo "  Test #7: ordinary-user" && exit 0 ;; esac
case " $* " in *" -L root "*) name=root ;; *) name=test-$2 ;; esac
case " $TARVIK_FAKE_FAIL " in *" $name "*) exit 3 ;; esac
END
fake "$work/bin/id" <<'END'
#!/bin/sh
uid=$(cat @WORK@/uid)
[ "$1" = -u ] && echo "$uid" && exit 0
case $uid in 0) echo root ;; 65534) echo nobody ;; *) echo user ;; esac
END
# setpriv becomes nobody as far as id tells, and runs the command as it is.
fake "$work/bin/setpriv" <<'END'
#!/bin/sh
echo 65534 >@WORK@/uid
while [ "${1#--}" != "$1" ]; do shift; done
case $* in *scripts/test) echo "as nobody: $*" >>@WORK@/calls ;; esac
exec "$@"
END
printf '#!/bin/sh\necho 65534\n' | fake "$work/bin/stat"
printf '#!/bin/sh\n' | fake "$work/bin/chown"
export PATH="$work/bin:$PATH" TARVIK_TEST_HOME="$work/home"

# Runs the suite as the user with UID, failing the parts named: its status, and its calls.
suite() {
  echo "$1" >"$work/uid"
  rm -f "$work/calls"
  status=0
  TARVIK_FAKE_FAIL=$2 "$work/tree/scripts/test" >"$work/out" 2>&1 || status=$?
  # Of nobody's environment, what root's run carries to it varies by machine; not the rest.
  calls=$(sed -e "s|$work|WORK|g" -e 's|^\(as nobody: env -i\) .* \(PATH=\)[^ ]*|\1 ... \2...|' \
    "$work/calls")
}
presets() {
  local preset
  for preset in windows default asan arm64; do
    echo "cmake --preset $preset -DTARVIK_WERROR=ON -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache"
    echo "cmake --build --preset $preset"
    [ "$preset" = "${1:-}" ] || echo "ctest --preset $preset"
  done
}
expect_calls() { [ "$calls" = "$1" ] || fail "$2 called:"$'\n'"$calls"$'\n'"where it was due to call:"$'\n'"$1"; }
# Whether the run's last line names the parts that failed, in order.
expect_failed() {
  [ "$(tail -1 "$work/out" | sed 's/after [0-9]* s/after N s/')" = "test: failed after N s: $1" ] ||
    fail "it did not name the parts that failed, $1; it said:"$'\n'"$(cat "$work/out")"
}

echo "== an ordinary user, nothing failing: every part, as him"
suite 1000 ''
[ "$status" = 0 ] || fail "it failed with status $status: $(cat "$work/out")"
expect_calls "install-deps
fuzz
$(presets)
packages
ctest --test-dir build-default -N -L root" "the run"
grep -q '^test: skipped as user, .*: the rows labelled root, ordinary-user ' "$work/out" ||
  fail "it did not name the rows labelled root: $(cat "$work/out")"

echo "== an ordinary user: the fuzz, a build and a test preset failing; the rest still runs"
suite 1000 'fuzz build-windows test-default'
[ "$status" = 1 ] || fail "it ended with status $status"
expect_calls "install-deps
fuzz
$(presets windows)
packages
ctest --test-dir build-default -N -L root" "the failing run"
expect_failed "fuzz; building windows; testing default"

echo "== root: the suite as nobody, then the rows labelled root as root"
suite 0 ''
[ "$status" = 0 ] || fail "it failed with status $status: $(cat "$work/out")"
expect_calls "install-deps
as nobody: env -i ... PATH=... HOME=WORK/home USER=nobody LOGNAME=nobody WORK/home/tarvik/scripts/test
install-deps
fuzz
$(presets)
packages
ctest --test-dir build-default -N -L root
ctest --test-dir WORK/home/tarvik/build-default -L root --output-on-failure" "root's run"

echo "== root: nobody's suite failing, and the rows labelled root: both run, both named"
suite 0 'packages root'
[ "$status" = 1 ] || fail "it ended with status $status"
[ "$(tail -1 <<<"$calls")" = "ctest --test-dir WORK/home/tarvik/build-default -L root --output-on-failure" ] ||
  fail "the rows labelled root did not run after nobody's suite failed: $calls"
expect_failed "the suite as nobody; the rows that act as another user, as root"
echo PASS
