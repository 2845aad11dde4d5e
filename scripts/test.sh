#!/usr/bin/env bash
# Builds and runs every test, without a display: the Linux build under CTest, then the Windows
# platform layer built with MinGW-w64 and run under Wine.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
bash "$root/scripts/build.sh" "$build" || exit 1
export QT_QPA_PLATFORM=offscreen

ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"
linux=$?

bash "$root/scripts/build-windows-tests.sh" "$build/windows-tests"
windows=$?
if [ "$windows" -eq 77 ]; then
    echo "Windows platform tests skipped: MinGW-w64 or Wine cannot be installed on this machine"
    windows=0
fi

[ "$linux" -eq 0 ] && [ "$windows" -eq 0 ]
