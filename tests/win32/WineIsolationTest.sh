#!/usr/bin/env bash
# WineIsolationTest.sh: no test script ends a wineserver that it did not start. A bystander
# runs under wine in the prefix that the environment names while the scripts run, and must
# still be running after them, and after a run that fails before it makes a prefix of its
# own; a run that made two prefixes leaves no wine program of either; only wine.bash names a
# prefix or ends a wineserver; and on_wine gives back a program's own status, trying only
# wine's own failure to start it again.
# Usage: WineIsolationTest.sh SOURCE_DIR ZONBREL_SIM_EXE ZONBREL_CALL_EXE
set -euo pipefail
source_dir=$1 sim_exe=$2 call_exe=$3
here=$(dirname "$0")
source "$here/wine.bash"
fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
bystander=''
# What a run below left, should it fail to end its prefixes, is ended here.
leftover() {
  local prefix
  for prefix in "$work"/one/wine "$work"/two/wine; do
    [ ! -d "$prefix" ] || WINEPREFIX=$prefix timeout 30 wineserver -k 2>/dev/null || true
  done
}
trap '[ -z "$bystander" ] || kill "$bystander" 2>/dev/null; leftover; end_own_wine; rm -rf "$work"' EXIT

echo "== only wine.bash names a wine prefix or ends a wineserver"
cd "$source_dir"
offenders=$(grep -lE 'WINEPREFIX=|wineserver +(-k|--kill)' tests/*.sh tests/*.bash \
  tests/win32/*.sh scripts/* packaging/* | grep -vE '^tests/win32/(wine.bash|WineIsolationTest.sh)$' || true)
[ -z "$offenders" ] || fail "these make or end a wine prefix of their own: $offenders"
cd - >/dev/null

echo "== a bystander in the environment's prefix outlives the scripts that run wine"
own_wine_prefix "$work/bystander"
mkfifo "$work/input"
exec 3<>"$work/input"
# It waits for a line that never comes, for as long as its wineserver lives.
wine cmd /c 'set /p line=' <&3 >/dev/null 2>&1 & bystander=$!
on_wine 60 cmd /c echo started >/dev/null
for script in "OnWine.sh cmd /c exit 0" "PlantedLinks.sh $sim_exe $call_exe unnameable"; do
  # shellcheck disable=SC2086 # the script and its arguments, a word each
  bash "$here/"$script >/dev/null || fail "$script failed"
  kill -0 "$bystander" 2>/dev/null || fail "$script ended the bystander's wineserver"
done
script=$(mktemp -p "$work")
echo "source '$here/wine.bash'; trap end_own_wine EXIT; exit 1" >"$script"
bash "$script" || true
kill -0 "$bystander" 2>/dev/null ||
  fail "a run that failed before making its prefix ended the bystander's wineserver"

echo "== a run that made two prefixes leaves no wine program of either"
mkfifo "$work/never"
exec 4<>"$work/never"
cat >"$script" <<END
source '$here/wine.bash'
for prefix in one two; do
  own_wine_prefix "$work/\$prefix"
  wine cmd /c 'set /p line=' <"$work/never" >/dev/null 2>&1 &
  echo \$! >"$work/\$prefix.pid"
  on_wine 60 cmd /c echo started >/dev/null
done
end_own_wine
END
timeout 120 bash "$script" >"$work/two.log" 2>&1 || fail "the run with two prefixes failed: $(cat "$work/two.log")"
for prefix in one two; do
  for _ in $(seq 100); do kill -0 "$(cat "$work/$prefix.pid")" 2>/dev/null || break; sleep 0.1; done
  ! kill -0 "$(cat "$work/$prefix.pid")" 2>/dev/null ||
    fail "prefix $prefix: a wine program outlived end_own_wine"
done
kill -0 "$bystander" 2>/dev/null || fail "ending two prefixes ended the bystander's wineserver"

echo "== on_wine gives back the program's own status, and runs it once"
status=0
on_wine 60 cmd /c "echo ran>>$(windows_path "$work/runs") & exit 3" 2>/dev/null || status=$?
[ "$status" = 3 ] || fail "a program that ended with 3, printing nothing, gave $status"
runs=$(grep -c ran "$work/runs" || true)
[ "$runs" = 1 ] || fail "a program that ended with 3 ran $runs times"
echo "wine isolation: every script ended only what it started"
