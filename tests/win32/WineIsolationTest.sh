#!/usr/bin/env bash
# WineIsolationTest.sh: no test script ends a wineserver that it did not start. A bystander
# runs under wine in the prefix that the environment names while the scripts run, and must
# still be running after them; and only wine.bash names a prefix or ends a wineserver.
# Usage: WineIsolationTest.sh SOURCE_DIR ZONBREL_SIM_EXE ZONBREL_CALL_EXE
set -euo pipefail
source_dir=$1 sim_exe=$2 call_exe=$3
here=$(dirname "$0")
source "$here/wine.bash"
fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
bystander=''
trap '[ -z "$bystander" ] || kill "$bystander" 2>/dev/null; end_own_wine; rm -rf "$work"' EXIT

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
  # shellcheck disable=SC2086
  bash "$here/"$script >/dev/null || fail "$script failed"
  kill -0 "$bystander" 2>/dev/null || fail "$script ended the bystander's wineserver"
done
echo "wine isolation: every script ended only what it started"
