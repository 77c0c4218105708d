#!/usr/bin/env bash
# LintTest.sh: every file of the tree in one language passes its linter. shellcheck: each shell
# file (a script whose first line names bash or sh, or a *.bash file sourced by them), at the
# warning level, with the project's .shellcheckrc, a warning silenced only where its line says
# why. pyflakes: each Python file (*.py, or a script whose first line names python3), with no
# name unused or undefined and no import that is not there.
# Usage: LintTest.sh shellcheck|pyflakes SOURCE_DIR
set -euo pipefail
linter=$1
cd "$2"
case $linter in
  shellcheck) suffix=.bash first='^#!(/usr/bin/env bash|/bin/(ba)?sh)' ;;
  pyflakes) suffix=.py first='^#!(/usr/bin/env python3|/usr/bin/python3)' ;;
  *) echo "FAIL: no linter $linter" >&2; exit 2 ;;
esac
mapfile -t files < <(git ls-files -co --exclude-standard | while read -r file; do
  [ -f "$file" ] || continue
  case $file in
    *"$suffix") echo "$file" ;;
    *) head -c 64 "$file" | head -1 | grep -qE "$first" && echo "$file" ;;
  esac
done)
[ "${#files[@]}" -gt 5 ] || { echo "FAIL: only ${#files[@]} files for $linter found"; exit 1; }
if [ "$linter" = pyflakes ]; then
  pyflakes3 "${files[@]}"
else
  shellcheck -x -S warning "${files[@]}"
  # A silenced warning says why, after the codes.
  unsaid=$(grep -nE '# shellcheck disable=[A-Z0-9,]+ *$' "${files[@]}" || true)
  [ -z "$unsaid" ] || { echo "FAIL: silenced without a reason: $unsaid"; exit 1; }
fi
echo "$linter: ${#files[@]} files clean"
