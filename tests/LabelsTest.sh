#!/usr/bin/env bash
# LabelsTest.sh: every ctest entry of the build carries the label of one folder, so that a
# folder's label runs all of its tests, and no name appears twice. It shows first that it
# fails two small builds made to fail it: one with an entry without a folder's label, and one
# with a name in two folders.
# Usage: LabelsTest.sh BUILD_DIR
set -euo pipefail
fail() { echo "FAIL: $*" >&2; exit 1; }
names() { ctest -N "$@" | sed -n 's/^ *Test *#[0-9]*: //p' | sort; }

# Checks the build in the folder $1; says what is wrong, with status 1, or how many it saw.
check() (
  cd "$1"
  all=$(names)
  [ -n "$all" ] || { echo "no tests listed"; exit 1; }
  labelled=$(names -L '^(logic|ui|app|device|sim|packaging|scripts|tests)$')
  unlabelled=$(comm -23 <(echo "$all") <(echo "$labelled"))
  [ -z "$unlabelled" ] || { echo "without a folder's label: $(echo $unlabelled)"; exit 1; }
  twice=$(uniq -d <<<"$all")
  [ -z "$twice" ] || { echo "named twice: $(echo $twice)"; exit 1; }
  echo "$(wc -l <<<"$all") tests, each with its folder's label"
)

# A build of tests whose entries are each "NAME LABEL" (or NAME alone, unlabelled), in the
# folder given; one folder of its own for each.
fixture() {
  local folder=$1 entry n=0
  shift
  mkdir -p "$folder/src"
  printf 'cmake_minimum_required(VERSION 3.25)\nproject(fixture NONE)\nenable_testing()\n' \
    >"$folder/src/CMakeLists.txt"
  for entry in "$@"; do
    n=$((n + 1))
    mkdir "$folder/src/$n"
    read -r name label <<<"$entry"
    { echo "add_test(NAME $name COMMAND true)"
      [ -z "${label:-}" ] || echo "set_tests_properties($name PROPERTIES LABELS $label)"
    } >"$folder/src/$n/CMakeLists.txt"
    echo "add_subdirectory($n)" >>"$folder/src/CMakeLists.txt"
  done
  cmake -S "$folder/src" -B "$folder/build" >/dev/null
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fixture "$work/unlabelled" "good sim" "stray" "slow-only slow"
said=$(check "$work/unlabelled/build") && fail "passed a build with unlabelled entries: $said"
[ "$said" = "without a folder's label: slow-only stray" ] || fail "on unlabelled entries: '$said'"
fixture "$work/twice" "same sim" "same ui"
said=$(check "$work/twice/build") && fail "passed a build with a name twice: $said"
[ "$said" = "named twice: same" ] || fail "on a name twice: '$said'"

said=$(check "$1") || fail "$said"
echo "labels: $said"
