#!/usr/bin/env bash
# PyflakesTest.sh: pyflakes finds nothing in the project's Python files (*.py, and the scripts
# that start with python3): no name unused or undefined, no import that is not there.
# Usage: PyflakesTest.sh SOURCE_DIR
set -euo pipefail
cd "$1"
mapfile -t files < <(git ls-files -co --exclude-standard | while read -r file; do
  [ -f "$file" ] || continue
  case $file in
    *.py) echo "$file" ;;
    *) head -c 64 "$file" | head -1 | grep -qE '^#!(/usr/bin/env python3|/usr/bin/python3)' && echo "$file" ;;
  esac
done)
[ "${#files[@]}" -gt 5 ] || { echo "FAIL: only ${#files[@]} Python files found"; exit 1; }
pyflakes3 "${files[@]}"
echo "pyflakes: ${#files[@]} files clean"
