#!/usr/bin/env bash
# CleanupTest.sh: the Windows end-to-end test when a helper it needs cannot start: with an xev
# that cannot open the display, it fails without waiting, naming xev, and its cleanup runs
# whole: nothing it started (Xvfb, a wineserver, a wine program) is left, nor holds its output.
# And a wineserver left running holds no output of the test that started it.
# Usage: CleanupTest.sh END_TO_END_SCRIPT TARVIK_EXE ZONBREL_SIM_EXE ZONBREL_DLL
set -euo pipefail
dir=$(mktemp -d)
mkdir "$dir/bin" "$dir/tmp"
# The processes the test started: those whose environment names its TMPDIR.
leftovers() {
  grep -lsz "^TMPDIR=$dir/tmp\$" /proc/[0-9]*/environ | cut -d/ -f3 | tr '\n' ' ' || true
}
cleanup() {
  local pid
  for pid in $(leftovers); do kill -KILL "$pid" 2>/dev/null || true; done
  rm -rf "$dir"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cat >"$dir/bin/xev" <<'END'
#!/bin/sh
echo "xev:  unable to open display ''" >&2
exit 1
END
chmod +x "$dir/bin/xev"

# Its output goes through a pipe, as ctest reads it: whatever still holds the pipe once the
# test has ended keeps the reader waiting.
mkfifo "$dir/out"
cat "$dir/out" >"$dir/log" & reader=$!
status=0
PATH="$dir/bin:$PATH" TMPDIR="$dir/tmp" timeout -k 10 300 bash "$@" >"$dir/out" 2>&1 || status=$?
cat "$dir/log"
echo "-- the test ended with status $status"
[ "$status" != 0 ] || fail "the test passed without xev"
[ "$status" != 124 ] && [ "$status" != 137 ] || fail "the test ran until its time was out"
grep -q 'xev' "$dir/log" || fail "the test's failure does not name xev"
# What ends with the test ends within seconds; the bound only stops a wait that would not end.
for _ in $(seq 300); do
  [ -z "$(leftovers)" ] && ! kill -0 "$reader" 2>/dev/null && break
  sleep 0.1
done
[ -z "$(leftovers)" ] || fail "left running: $(leftovers | xargs ps -o pid=,args= -p 2>/dev/null)"
! kill -0 "$reader" 2>/dev/null || fail "something the test started holds its output"

echo "== a wineserver that a test starts holds none of its output, even left running"
mkfifo "$dir/server-out"
cat "$dir/server-out" >/dev/null & reader=$!
TMPDIR="$dir/tmp" bash -c 'source "$1" && own_wine_prefix "$2"' _ "$(dirname "$0")/wine.bash" \
  "$dir/tmp/left" >"$dir/server-out" 2>&1
for _ in $(seq 300); do kill -0 "$reader" 2>/dev/null || break; sleep 0.1; done
! kill -0 "$reader" 2>/dev/null || fail "the wineserver holds the output of the test that started it"
# The wineserver left running goes with the rest of the test's processes, at its end.
echo "PASS"
