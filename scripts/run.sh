#!/usr/bin/env bash
# Builds the client and runs it under Wine with the normal graphics driver, from its own folder
# (wkez.exe, kezcore.dll, the tool modules and the document engine), opening the sample document
# welcome.flx, which it makes there from samples/welcome.rtf. With a display it runs until the
# user closes it. Without one it starts Xvfb on a free display, waits for the client and saves
# build/wkez-frame.png, waits for the document's form and saves build/wkez-document.png, closes
# the client and exits with the client's exit code.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

PACKAGES+=(xvfb imagemagick)
install_packages

# The run has its own prefix: the test prefix keeps the null driver.
export WINEPREFIX=$BUILD/runprefix
make_prefix "$WINEPREFIX"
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

# The sample document, made by the engine the client loads it with (mkdoc runs beside its own
# copies of the engine and the modules the engine loads).
DOCUMENT=welcome.flx
make_document() {
    rm -f "$CLIENT/$DOCUMENT"
    if ! "$WINE" "$BUILD/samples/mkdoc.exe" "Z:$ROOT/samples/welcome.rtf" "Z:$CLIENT/$DOCUMENT" \
        </dev/null >>"$BUILD/wkez-run.log" 2>&1 || [ ! -s "$CLIENT/$DOCUMENT" ]; then
        echo "run: could not make $DOCUMENT (build/wkez-run.log)" >&2
        exit 1
    fi
}

# Xvfb has no window manager: Wine then manages the windows itself (maximising, captions);
# with a display the desktop's window manager does.
x11_managed() {
    if [ "$1" = N ]; then
        "$WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f
    else
        "$WINE" reg delete 'HKCU\Software\Wine\X11 Driver' /v Managed /f
    fi >>"$BUILD/wineboot.log" 2>&1 || true
}

# A relative document name counts from the client's folder.
if [ -n "${DISPLAY:-}" ]; then
    x11_managed Y
    : >"$BUILD/wkez-run.log"
    make_document
    cd "$CLIENT"
    exec "$WINE" "$CLIENT/wkez.exe" "$DOCUMENT"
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

: >"$BUILD/wkez-run.log"
make_document
LOG=$CLIENT/kezcore.log
rm -f "$LOG"
"$WINE" "$CLIENT/wkez.exe" "$DOCUMENT" </dev/null >>"$BUILD/wkez-run.log" 2>&1 &
WKEZ_PID=$!
if ! "$WINE" "$CTL" wait 120; then
    echo "run: the client did not come up" >&2
    exit 1
fi
sleep 2
import -window root "$BUILD/wkez-frame.png"
echo "run: saved $BUILD/wkez-frame.png"
# The document is on screen once its form opened and the tool had a moment to lay it out.
opened=
for _ in $(seq 1 1200); do
    if grep "FORM open [0-9]" "$LOG" 2>/dev/null | grep -qv refused; then
        opened=1
        break
    fi
    sleep 0.1
done
if [ -z "$opened" ]; then
    echo "run: the document's form did not open ($LOG)" >&2
    exit 1
fi
sleep 1
import -window root "$BUILD/wkez-document.png"
echo "run: saved $BUILD/wkez-document.png"
status=0
"$WINE" "$CTL" close || status=$?
wait "$WKEZ_PID" 2>/dev/null || true
WKEZ_PID=
echo "run: client exit code $status"
exit $status
