#!/usr/bin/env bash
# Installs what the build needs, makes the build's Wine prefix and builds everything.
# Safe to run again: each step does only what is missing. Sourced by test.sh and bench.sh.
# RUN_PREFIX_NAME (default wineprefix, the one the build itself uses) names the prefix under the
# build directory that the sourcing script runs its programs in; a prefix of its own has its own
# wineserver, so runs in different prefixes never stop each other's server.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${BUILD_DIR:-$ROOT/build}
case $BUILD in /*) ;; *) BUILD=$ROOT/$BUILD ;; esac
BUILD_PREFIX=$BUILD/wineprefix
export WINEPREFIX=$BUILD/${RUN_PREFIX_NAME:-wineprefix}
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEDEBUG=${WINEDEBUG:--all}
# Worktrees of one repository share compiled objects through ccache.
export CCACHE_BASEDIR=$ROOT

PACKAGES=(cmake ninja-build g++-mingw-w64-x86-64-posix wine wine64 googletest
          fonts-liberation fonts-wine libz-mingw-w64-dev ccache
          openttd-openmsx midicsv python3-mido python3-minimal
          clang libclang-rt-dev zlib1g-dev
          sox sndfile-programs espeak-ng
          python3-pil libjpeg62-turbo)

install_packages() {
    local missing=()
    for p in "${PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "setup: installing ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" apt-get update -q
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# Makes the prefix $1 (a directory under the build directory) unless it is complete.
make_prefix() (
    export WINEPREFIX=$1
    local name
    name=$(basename "$WINEPREFIX")
    local log=$BUILD/wineboot.log
    [ "$name" = wineprefix ] || log=$BUILD/wineboot-$name.log
    local stamp=$WINEPREFIX/.folio-prefix
    [ -f "$stamp" ] && return 0
    echo "setup: making the Wine prefix $WINEPREFIX"
    rm -rf "$WINEPREFIX"
    mkdir -p "$BUILD"
    # No Mono, Gecko or menu builder: nothing asks for a click and nothing is downloaded.
    WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" /usr/lib/wine/wine64 wineboot -i \
        >"$log" 2>&1
    /usr/lib/wine/wineserver -w
    # Window captions draw their buttons with the symbol font; this Wine build does not find
    # its own copy, so the prefix gets one.
    cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
    local reg=$BUILD/folio-$name.reg
    cat >"$reg" <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\Drivers]
"Graphics"="null"

[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]
"Arial"="Liberation Sans"
"Times New Roman"="Liberation Serif"
"Courier New"="Liberation Mono"

[HKEY_CURRENT_USER\Software\Wine\WineDbg]
"ShowCrashDialog"=dword:00000000
REG
    /usr/lib/wine/wine64 regedit /S "$(/usr/lib/wine/wine64 winepath -w "$reg" 2>/dev/null)" \
        >>"$log" 2>&1
    /usr/lib/wine/wineserver -w
    touch "$stamp"
)

build_all() {
    if [ ! -f "$BUILD/build.ninja" ]; then
        cmake -G Ninja -S "$ROOT" -B "$BUILD" \
            -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake"
    fi
    # BUILD_TARGETS (optional, space-separated) limits the build to those targets.
    # shellcheck disable=SC2086
    cmake --build "$BUILD" ${BUILD_TARGETS:+--target $BUILD_TARGETS}
    # Resource databases are built under Wine in the build's prefix; when the run shares that
    # prefix, let that wineserver end before the run starts its own persistent one.
    if [ "$WINEPREFIX" = "$BUILD_PREFIX" ]; then
        /usr/lib/wine/wineserver -w
    fi
}

install_packages
make_prefix "$BUILD_PREFIX"
build_all
[ "$WINEPREFIX" = "$BUILD_PREFIX" ] || make_prefix "$WINEPREFIX"
