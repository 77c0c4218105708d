#!/usr/bin/env bash
# ChangelogTest.sh: packaging/check-changelog on changelogs a release engineer might leave: a
# whole one passes; a broken or missing trailer, an UNRELEASED entry, an entry below one that
# is not newer, a date that is no day (31 February), a weekday that is not the day's, an entry
# dated later than the one above it, a newest entry for another version, or no entry at all
# are refused, each saying what is wrong.
# Usage: ChangelogTest.sh
set -euo pipefail
shopt -s lastpipe  # each row counted, and a failing one ends the test
check=$(cd "$(dirname "$0")/../packaging" && pwd)/check-changelog
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
trailer=' -- Tarvik developers <tarvik@velmont.example>  Wed, 16 Dec 2026 12:00:00 +0000'
# An entry for VERSION to DISTRIBUTION, ending in TRAILER (a good one unless given).
entry() { printf 'tarvik (%s) %s; urgency=medium\n\n  * A change.\n\n%s\n\n' "$1" "$2" "${3-$trailer}"; }

# Checks the changelog on its input for VERSION: it passes where nothing is EXPECTED, else is
# refused saying that. Usage: row NAME VERSION [EXPECTED] <CHANGELOG
rows=0
row() {
  local said status=0
  cat >"$work/changelog"
  said=$("$check" "$work/changelog" "$2" 2>&1) || status=$?
  rows=$((rows + 1))
  if [ -z "${3:-}" ]; then
    [ "$status" = 0 ] || fail "$1: refused: $said"
  else
    [ "$status" != 0 ] && [ "$said" = "package: $work/changelog: $3" ] ||
      fail "$1: status $status, saying '$said', where '$3' was due"
  fi
}

{ entry 1.0.1 unstable; entry 1.0.0 unstable; } | row whole 1.0.1
{ entry 1.0.1 unstable ' - Tarvik developers <tarvik@velmont.example>  Wed, 16 Dec 2026 12:00:00 +0000'
  entry 1.0.0 unstable; } | row "broken trailer" 1.0.1 "$work/changelog(l5): unrecognized line"
{ entry 1.0.1 unstable ''; entry 1.0.0 unstable; } |
  row "no trailer" 1.0.1 "$work/changelog(l7): found start of entry where expected more change data or trailer"
{ entry 1.0.1 UNRELEASED; entry 1.0.0 unstable; } |
  row unreleased 1.0.1 "the entry for 1.0.1 is UNRELEASED: name the distribution it is released to"
{ entry 1.0.1 unstable; entry 1.0.2 unstable; } |
  row "older entry newer" 1.0.1 "the entry for 1.0.2 is below the one for 1.0.1, which is not newer"
{ entry 1.0.1 unstable; entry 1.0.1 unstable; } |
  row "one version twice" 1.0.1 "the entry for 1.0.1 is below the one for 1.0.1, which is not newer"
dated() { printf ' -- Tarvik developers <tarvik@velmont.example>  %s 12:00:00 +0000' "$1"; }
{ entry 1.0.1 unstable "$(dated 'Thu, 17 Dec 2026')"; entry 1.0.0 unstable; } | row "a day later" 1.0.1
{ entry 1.0.1 unstable "$(dated 'Sat, 31 Feb 2026')"; entry 1.0.0 unstable "$(dated 'Sun, 1 Feb 2026')"; } |
  row "31 February" 1.0.1 "the entry for 1.0.1 is dated Sat, 31 Feb 2026 12:00:00 +0000: 31 Feb 2026 is no day of the calendar"
{ entry 1.0.1 unstable "$(dated 'Tue, 16 Dec 2026')"; entry 1.0.0 unstable; } |
  row "wrong weekday" 1.0.1 "the entry for 1.0.1 is dated Tue, 16 Dec 2026 12:00:00 +0000: 16 Dec 2026 is a Wed"
{ entry 1.0.1 unstable; entry 1.0.0 unstable "$(dated 'Thu, 17 Dec 2026')"; } |
  row "later than the one above" 1.0.1 "the entry for 1.0.0 is dated Thu, 17 Dec 2026 12:00:00 +0000, later than the one for 1.0.1 above it"
entry 1.0.0 unstable |
  row "newest for another" 1.0.1 "its newest entry is for 1.0.0, not 1.0.1: add an entry for 1.0.1 above it"
row "no entry" 1.0.1 "$work/changelog(l0): found end of file where expected first heading" </dev/null
echo "PASS: $rows changelogs"
