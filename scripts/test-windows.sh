#!/usr/bin/env bash
# Runs the Windows program's tests under Wine, headless: the program built by
# scripts/build-windows.sh is started as a user starts it and played by the tests' robot
# (tests/wine/tst_wineprogram.cpp), in a fresh Wine prefix, on Xvfb, in a Chinese locale so that
# Wine's ANSI code page is 936 as on the workstations.
#
#   scripts/test-windows.sh <windows-build-dir> <build-dir> [screenshot-dir]
#
# <windows-build-dir> is what scripts/build-windows.sh made; <build-dir> the build of this
# machine that holds tests/tst_wineprogram. With a screenshot folder the robot photographs the
# login window and the main window into it (windows-login.png, windows-main-window.png).
#
# Exit status: 0 every test passed; 77 Wine cannot be had here (nothing was tested); anything
# else a failure.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
[[ $# -ge 2 ]] || { echo "usage: $0 <windows-build-dir> <build-dir> [screenshot-dir]" >&2; exit 2; }
windows=$(cd "$1" && pwd)
host=$(cd "$2" && pwd)
shots=${3:-}
[[ -z $shots ]] || { mkdir -p "$shots" && shots=$(cd "$shots" && pwd); }
start=$(date +%s)

say() { printf '== %s\n' "$*"; }
unavailable() {
    printf 'test-windows: skipped: %s\n' "$*" >&2
    exit 77
}

test_exe=$host/tests/tst_wineprogram
[[ -x $test_exe ]] || { echo "test-windows: no $test_exe (build $host first)" >&2; exit 1; }
[[ -f $windows/Tarvo/Tarvo.exe && -f $windows/tests/robot/generic/tarvo-robot.dll ]] ||
    { echo "test-windows: no Windows build in $windows (scripts/build-windows.sh makes it)" >&2; exit 1; }

# wine, wine64 (64-bit programs), Wine's own fonts (the caption buttons), Xvfb, the zh_CN
# locale source, and the CJK fonts that Wine renders Chinese with.
bash "$root/scripts/install-deps.sh" wine wine64 fonts-wine xvfb xauth locales fonts-noto-cjk ||
    unavailable "Wine cannot be installed on this machine"
command -v wine >/dev/null 2>&1 && [[ -x /usr/lib/wine/wine64 ]] || unavailable "Wine is missing"

# ---- locale: Wine takes the ANSI code page from it -----------------------------------------
locale_dir=$windows/locale
test_locale=(LC_ALL=zh_CN.UTF-8 LANG=zh_CN.UTF-8 LOCPATH="$locale_dir")
if [[ ! -d $locale_dir/zh_CN.UTF-8 ]]; then
    mkdir -p "$locale_dir"
    localedef -c -i zh_CN -f UTF-8 "$locale_dir/zh_CN.UTF-8" >/dev/null 2>&1 || true
fi
[[ -d $locale_dir/zh_CN.UTF-8 ]] || { echo "test-windows: cannot build the zh_CN locale" >&2; exit 1; }

# ---- a fresh Wine prefix ----------------------------------------------------------------------
export WINEPREFIX=$windows/wineprefix WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko: their install prompt would wait for a click that never comes.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset WINESERVER WINELOADER
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
rm -rf "$WINEPREFIX"
say "initialising a fresh Wine prefix"
env -u DISPLAY "${test_locale[@]}" timeout 900 wine wineboot -i >"$windows/wineboot.log" 2>&1 ||
    { cat "$windows/wineboot.log"; echo "wineboot failed"; exit 1; }
# No window manager runs: Wine places, maximises and decorates the windows itself, with the
# frames and captions Windows draws.
for value in Decorated Managed; do
    env -u DISPLAY wine reg add 'HKCU\Software\Wine\X11 Driver' /v $value /t REG_SZ /d N /f \
        >>"$windows/wineboot.log" 2>&1
done
timeout 300 wineserver -w || true
# Wine's own fonts (Marlett draws the caption buttons), where this Wine does not look for them.
cp /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
[[ -f $WINEPREFIX/system.reg ]] || { cat "$windows/wineboot.log"; echo "no Wine prefix"; exit 1; }

# ---- the tests ----------------------------------------------------------------------------
say "running the Windows program's tests under Wine"
set +e
env "${test_locale[@]}" TARVO_WINE_APP="$windows/Tarvo" TARVO_WINE_ROBOT="$windows/tests/robot" \
    TARVO_WINE_SHOTS="$shots" QT_QPA_PLATFORM=offscreen \
    timeout 1200 xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" \
    bash -c '"$0"; status=$?; wineserver -w; exit $status' "$test_exe"
status=$?
set -e
say "finished in $(($(date +%s) - start)) s"
exit "$status"
