#!/usr/bin/env bash
# Builds everything and runs every test program under Wine.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
source "$ROOT/scripts/wineserver.sh"
start_wineserver
cd "$BUILD"
status=0
ctest --output-on-failure -j"$(nproc)" || status=$?
exit $status
