#!/usr/bin/env bash
# Builds the Windows side of the platform layer and its tests with MinGW-w64 and runs them
# under Wine in a fresh prefix, headless on Xvfb.
#
#   scripts/build-windows-tests.sh [build-dir]      (default: build-windows-tests)
#
# Exit status: 0 all tests passed; 77 the cross compiler or Wine cannot be had on this
# machine (nothing was tested); anything else a failure.
set -euo pipefail

SOURCE_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${1:-$SOURCE_DIR/build-windows-tests}
mkdir -p "$BUILD_DIR"
BUILD_DIR=$(cd "$BUILD_DIR" && pwd)
START=$(date +%s)

say() { printf '== %s\n' "$*"; }
unavailable() {
    printf 'build-windows-tests: %s\n' "$*" >&2
    exit 77
}

# ---- tools -----------------------------------------------------------------------------
# command or file that must exist -> the Debian package that brings it
declare -A NEEDED=(
    [x86_64-w64-mingw32-g++]=g++-mingw-w64-x86-64-posix
    [wine]=wine
    [/usr/lib/wine/wine64]=wine64
    [xvfb-run]=xvfb
    [xauth]=xauth
    [cmake]=cmake
    [ninja]=ninja-build
    [/usr/share/i18n/locales/zh_CN]=locales
    [/usr/include/doctest/doctest.h]=doctest-dev
)

missing_packages() {
    local thing
    for thing in "${!NEEDED[@]}"; do
        if [[ $thing == /* ]]; then
            [[ -e $thing ]] || echo "${NEEDED[$thing]}"
        else
            command -v "$thing" >/dev/null 2>&1 || echo "${NEEDED[$thing]}"
        fi
    done | sort -u
}

mapfile -t MISSING < <(missing_packages)
if ((${#MISSING[@]})); then
    SUDO=()
    if [[ $(id -u) -ne 0 ]]; then
        command -v sudo >/dev/null 2>&1 || unavailable "missing ${MISSING[*]} and not root"
        SUDO=(sudo -n)
    fi
    export DEBIAN_FRONTEND=noninteractive
    apt_install() {
        "${SUDO[@]}" apt-get install -y -q --no-install-recommends "${MISSING[@]}"
    }
    say "installing ${MISSING[*]}"
    if ! compgen -G '/var/lib/apt/lists/*_Packages*' >/dev/null; then
        "${SUDO[@]}" apt-get update -q || unavailable "apt-get update failed"
    fi
    # Stale package lists are the usual reason for a failed install: refresh once and retry.
    if ! apt_install; then
        "${SUDO[@]}" apt-get update -q || unavailable "apt-get update failed"
        apt_install || unavailable "cannot install ${MISSING[*]}"
    fi
    mapfile -t MISSING < <(missing_packages)
    ((${#MISSING[@]} == 0)) || unavailable "still missing after install: ${MISSING[*]}"
fi

# ---- build -----------------------------------------------------------------------------
say "configuring in $BUILD_DIR"
cmake -S "$SOURCE_DIR/tests/platform-win" -B "$BUILD_DIR" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$SOURCE_DIR/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$BUILD_DIR/configure.log" 2>&1 ||
    { cat "$BUILD_DIR/configure.log"; exit 1; }
say "building"
cmake --build "$BUILD_DIR" --parallel
TEST_EXE=$BUILD_DIR/bin/tst_nativeplatform.exe
[[ -f $TEST_EXE && -f $BUILD_DIR/bin/markerhelper.exe ]] || { echo "test programs missing"; exit 1; }

# ---- locale ----------------------------------------------------------------------------
# Wine takes the ANSI code page from the Unix locale. The workstations run Chinese Windows
# (code page 936), so the tests run in zh_CN; the locale is compiled into the build folder
# rather than into the system.
LOCALE_DIR=$BUILD_DIR/locale
TEST_LOCALE=(LC_ALL=zh_CN.UTF-8 LANG=zh_CN.UTF-8 LOCPATH="$LOCALE_DIR")
if [[ ! -d $LOCALE_DIR/zh_CN.UTF-8 ]]; then
    mkdir -p "$LOCALE_DIR"
    localedef -c -i zh_CN -f UTF-8 "$LOCALE_DIR/zh_CN.UTF-8" >/dev/null 2>&1 || true
fi
if [[ ! -d $LOCALE_DIR/zh_CN.UTF-8 ]]; then
    say "cannot build the zh_CN locale; running with Wine's default code page"
    TEST_LOCALE=()
fi

# ---- Wine ------------------------------------------------------------------------------
export WINEPREFIX=$BUILD_DIR/wineprefix
export WINEARCH=win64
export WINEDEBUG=-all
# No Mono or Gecko: their install prompt would wait for a click that never comes.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset WINESERVER WINELOADER
WINE=wine

stop_wine() { wineserver -k >/dev/null 2>&1 || true; }
trap stop_wine EXIT

rm -rf "$WINEPREFIX"
say "initialising a fresh Wine prefix"
# Without a display nothing can open a window and wait; boot errors about the missing
# 32-bit loader are expected on a 64-bit-only Wine.
env -u DISPLAY timeout 900 "$WINE" wineboot -i >"$BUILD_DIR/wineboot.log" 2>&1 ||
    { cat "$BUILD_DIR/wineboot.log"; echo "wineboot failed"; exit 1; }
timeout 300 wineserver -w || true
[[ -f $WINEPREFIX/system.reg ]] || { cat "$BUILD_DIR/wineboot.log"; echo "no Wine prefix"; exit 1; }

say "running the tests under Wine"
OUTPUT=$BUILD_DIR/tst_nativeplatform.log
set +e
# wineserver -w inside the display's lifetime: everything the tests started ends before
# Xvfb goes away.
env "${TEST_LOCALE[@]}" timeout 900 xvfb-run -a -s "-screen 0 1024x768x24" \
    bash -c '"$0" "$1"; status=$?; wineserver -w; exit $status' "$WINE" "$TEST_EXE" \
    2>&1 | tr -d '\r' | tee "$OUTPUT"
STATUS=${PIPESTATUS[0]}
set -e

if ! grep -Eq '^[0-9]+ passed, [0-9]+ failed$' "$OUTPUT"; then
    echo "the tests ended without their closing line (status $STATUS)"
    ((STATUS != 0)) || STATUS=1
fi
say "finished in $(($(date +%s) - START)) s"
exit "$STATUS"
