#!/usr/bin/env bash
# Keeps one wineserver alive for the run's prefix ($WINEPREFIX) while a run lasts; sourced after
# setup.sh. Stopping it touches only that prefix's server.
start_wineserver() {
    SERVER_LOG=$BUILD/wineserver.log
    [ "$WINEPREFIX" = "$BUILD/wineprefix" ] || SERVER_LOG=$BUILD/wineserver-$(basename "$WINEPREFIX").log
    setsid /usr/lib/wine/wineserver -p </dev/null >"$SERVER_LOG" 2>&1 &
    trap stop_wineserver EXIT
    # Wine starts its services with the first program; programs that start together on a cold
    # server can hang for good, so one small program starts them alone.
    /usr/lib/wine/wine64 cmd /c exit </dev/null >>"$SERVER_LOG" 2>&1 || true
}
stop_wineserver() {
    /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true
    /usr/lib/wine/wineserver -w >/dev/null 2>&1 || true
}
