#!/usr/bin/env bash
# Builds everything and runs every benchmark under Wine; fails when one misses its target.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
source "$ROOT/scripts/wineserver.sh"
start_wineserver
status=0
for bench in "$BUILD"/bench/*.exe; do
    [ -e "$bench" ] || continue
    echo "== $(basename "$bench" .exe)"
    /usr/lib/wine/wine64 "$bench" || status=1
done
exit $status
