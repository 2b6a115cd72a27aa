#!/usr/bin/env bash
# Builds the client and runs it under Wine with the normal graphics driver, from its own folder
# (wkez.exe, kezcore.dll and the tool modules). With a display it runs until the user closes
# it. Without one it starts Xvfb on a free display, waits for the client, saves
# build/wkez-frame.png, closes the client and exits with the client's exit code.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

PACKAGES+=(xvfb imagemagick)
install_packages

# The run has its own prefix: the test prefix keeps the null driver.
export WINEPREFIX=$BUILD/runprefix
make_prefix
if [ ! -f "$WINEPREFIX/.folio-display" ]; then
    /usr/lib/wine/wine64 reg delete 'HKCU\Software\Wine\Drivers' /v Graphics /f \
        >>"$BUILD/wineboot.log" 2>&1 || true
    /usr/lib/wine/wineserver -w
    touch "$WINEPREFIX/.folio-display"
fi

# The client's folder: the program, its support library, the tool modules and the document
# engine with the modules it loads, nothing else.
CLIENT=$BUILD/client-run
mkdir -p "$CLIENT"
cp "$BUILD/client/frame/wkez.exe" "$BUILD/platform/kezcore/kezcore.dll" "$CLIENT/"
for tool in "$BUILD"/client/tools/*/*.dll "$BUILD"/client/tools/small/kezweb/kezweb.dll \
    "$BUILD"/client/tools/small/kezmgr/kezmgr.dll "$BUILD"/platform/qbeng/qbengx32.dll \
    "$BUILD"/platform/kezctl/kezctl.dll "$BUILD"/platform/dunzip/DUNZIPNT.DLL \
    "$BUILD"/engine/folioeng.dll "$BUILD"/platform/pgkit32/pgkit32.dll \
    "$BUILD"/platform/vqplkez/vqplkez.dll "$BUILD"/media/*.dll "$BUILD"/dragdrop/dndkit.dll; do
    [ -e "$tool" ] && cp "$tool" "$CLIENT/"
done
CTL=$BUILD/client/frame/testmods/clientctl.exe
WINE=/usr/lib/wine/wine64

# Xvfb has no window manager: Wine then manages the windows itself (maximising, captions);
# with a display the desktop's window manager does.
x11_managed() {
    if [ "$1" = N ]; then
        "$WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f
    else
        "$WINE" reg delete 'HKCU\Software\Wine\X11 Driver' /v Managed /f
    fi >>"$BUILD/wineboot.log" 2>&1 || true
}

if [ -n "${DISPLAY:-}" ]; then
    x11_managed Y
    exec "$WINE" "$CLIENT/wkez.exe"
fi

free_display() {
    local n
    for n in $(seq 99 199); do
        if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
            echo "$n"
            return 0
        fi
    done
    return 1
}

NUM=$(free_display)
Xvfb ":$NUM" -screen 0 1024x768x24 -nolisten tcp >"$BUILD/xvfb.log" 2>&1 &
XVFB_PID=$!
WKEZ_PID=
cleanup() {
    [ -n "$WKEZ_PID" ] && kill "$WKEZ_PID" 2>/dev/null || true
    /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 1 100); do
    [ -e "/tmp/.X11-unix/X$NUM" ] && break
    sleep 0.1
done
export DISPLAY=":$NUM"

setsid /usr/lib/wine/wineserver -p </dev/null >"$BUILD/wineserver-run.log" 2>&1 &
"$WINE" cmd /c exit </dev/null >>"$BUILD/wineserver-run.log" 2>&1 || true
x11_managed N

"$WINE" "$CLIENT/wkez.exe" </dev/null >"$BUILD/wkez-run.log" 2>&1 &
WKEZ_PID=$!
if ! "$WINE" "$CTL" wait 120; then
    echo "run: the client did not come up" >&2
    exit 1
fi
sleep 2
import -window root "$BUILD/wkez-frame.png"
echo "run: saved $BUILD/wkez-frame.png"
status=0
"$WINE" "$CTL" close || status=$?
wait "$WKEZ_PID" 2>/dev/null || true
WKEZ_PID=
echo "run: client exit code $status"
exit $status
