#!/usr/bin/env bash
# Builds and runs every test, without a display: the Linux build under CTest, then a short run of
# every fuzz target (clang, libFuzzer, ASan and UBSan), then the Windows platform layer built with
# MinGW-w64 and run under Wine, then the whole program cross-built for Windows against Qt for
# Windows and run under Wine.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
bash "$root/scripts/build.sh" "$build" || exit 1
export QT_QPA_PLATFORM=offscreen

ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"
linux=$?

# A few seconds of every fuzz target: its seeds and reproducers replayed, then fresh inputs. The
# long run is a command of docs/fuzzing.md.
bash "$root/scripts/fuzz.sh" --build "$build/fuzz" all "${TARVO_FUZZ_SECONDS:-3}"
fuzz=$?
if [ "$fuzz" -eq 77 ]; then
    echo "Fuzz targets skipped: clang/libFuzzer missing (see above)"
    fuzz=0
fi

bash "$root/scripts/build-windows-tests.sh" "$build/windows-tests"
windows=$?
if [ "$windows" -eq 77 ]; then
    echo "Windows platform tests skipped: MinGW-w64 or Wine cannot be installed on this machine"
    windows=0
fi

# Qt for Windows comes from ../shared/qt6-mingw beside the clone (or TARVO_QT_MINGW).
bash "$root/scripts/build-windows.sh" "$build/windows"
program=$?
if [ "$program" -eq 0 ]; then
    bash "$root/scripts/test-windows.sh" "$build/windows" "$build"
    program=$?
fi
if [ "$program" -eq 77 ]; then
    echo "Windows program tests skipped: Qt for Windows, MinGW-w64 or Wine is missing (see above)"
    program=0
fi

[ "$linux" -eq 0 ] && [ "$fuzz" -eq 0 ] && [ "$windows" -eq 0 ] && [ "$program" -eq 0 ]
