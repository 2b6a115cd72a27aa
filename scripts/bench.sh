#!/usr/bin/env bash
# Builds and runs the benchmarks under Wine: every one, or those named (scripts/bench.sh
# odb_btree demux_bench builds and runs only those). Runs in a Wine prefix and wineserver of its
# own, so it can run while scripts/test.sh runs without either stopping the other's server.
# Each benchmark's output goes to build/bench-logs/<name>.log and to the terminal; the end is one
# summary line per benchmark. Exits non-zero when any benchmark misses a target, fails a check
# of its work or does not finish (within BENCH_TIMEOUT seconds, default 1800).
set -euo pipefail
export RUN_PREFIX_NAME=bench-wineprefix
[ $# -gt 0 ] && export BUILD_TARGETS="$*"
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
source "$ROOT/scripts/wineserver.sh"
start_wineserver

benches=()
if [ $# -gt 0 ]; then
    for name in "$@"; do benches+=("$BUILD/bench/$name.exe"); done
else
    for bench in "$BUILD"/bench/*.exe; do [ -e "$bench" ] && benches+=("$bench"); done
fi

logs=$BUILD/bench-logs
mkdir -p "$logs"
status=0
summary=()
for bench in "${benches[@]}"; do
    name=$(basename "$bench" .exe)
    echo "== $name"
    rc=0
    # A benchmark that hangs counts as a miss instead of stopping the run.
    timeout "${BENCH_TIMEOUT:-1800}" /usr/lib/wine/wine64 "$bench" 2>&1 | tr -d '\r' |
        tee "$logs/$name.log" || rc=$?
    # Every benchmark ends with "targets: m of n met, checks: k failed"; one that ended without
    # it stopped early.
    tally=$(grep -E '^targets: ' "$logs/$name.log" | tail -1 || true)
    [ -n "$tally" ] || tally="no tally line: the run ended early"
    if [ "$rc" -eq 0 ]; then
        verdict=ok
    else
        verdict="MISSED (exit $rc)"
        status=1
    fi
    summary+=("$(printf '%-20s %-18s %s' "$name" "$verdict" "$tally")")
done

echo "== summary"
printf '%s\n' "${summary[@]}"
exit $status
