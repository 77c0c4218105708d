#!/usr/bin/env bash
# LabelsTest.sh: every ctest entry of the build carries the label of one folder, so that a
# folder's label runs all of its tests, and no name appears twice.
# Usage: LabelsTest.sh BUILD_DIR
set -euo pipefail
cd "$1"
fail() { echo "FAIL: $*" >&2; exit 1; }
names() { ctest -N "$@" | sed -n 's/^ *Test *#[0-9]*: //p' | sort; }
all=$(names)
[ -n "$all" ] || fail "no tests listed"
labelled=$(names -L '^(logic|ui|app|device|sim|packaging|tests)$')
unlabelled=$(comm -23 <(echo "$all") <(echo "$labelled"))
[ -z "$unlabelled" ] || fail "without a folder's label: $(echo $unlabelled)"
twice=$(uniq -d <<<"$all")
[ -z "$twice" ] || fail "named twice: $(echo $twice)"
echo "labels: $(wc -l <<<"$all") tests, each with its folder's label"
