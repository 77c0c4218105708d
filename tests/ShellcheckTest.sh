#!/usr/bin/env bash
# ShellcheckTest.sh: every shell file of the tree (a script whose first line names bash or sh,
# or a *.bash file sourced by them) passes shellcheck at the warning level, with the project's
# .shellcheckrc; a warning is silenced only where its line says why.
# Usage: ShellcheckTest.sh SOURCE_DIR
set -euo pipefail
cd "$1"
mapfile -t files < <(git ls-files -co --exclude-standard | while read -r file; do
  [ -f "$file" ] || continue
  case $file in
    *.bash) echo "$file" ;;
    *) head -c 64 "$file" | head -1 | grep -qE '^#!(/usr/bin/env bash|/bin/(ba)?sh)' && echo "$file" ;;
  esac
done)
[ "${#files[@]}" -gt 20 ] || { echo "FAIL: only ${#files[@]} shell files found"; exit 1; }
shellcheck -x -S warning "${files[@]}"
# A silenced warning says why, after the codes.
unsaid=$(grep -nE '# shellcheck disable=[A-Z0-9,]+ *$' "${files[@]}" || true)
[ -z "$unsaid" ] || { echo "FAIL: silenced without a reason: $unsaid"; exit 1; }
echo "shellcheck: ${#files[@]} files clean"
