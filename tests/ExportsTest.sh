#!/usr/bin/env bash
# ExportsTest.sh: the device library exports its two functions and nothing else.
# Usage: ExportsTest.sh NM LIBRARY
set -euo pipefail
exports=$("$1" -D --defined-only "$2" | awk '{ print $3 }' | sort | tr '\n' ' ')
[ "$exports" = "CustomEEPROMWrite QueryDeviceInfo " ] || { echo "FAIL: exports $exports" >&2; exit 1; }
echo "exports: $exports"
