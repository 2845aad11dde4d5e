#!/usr/bin/env bash
# Builds the channel library, its tests and the cache package's test with AddressSanitizer and
# UndefinedBehaviorSanitizer (TARVO_SANITIZE) and runs them.
# Usage: scripts/test-channel-asan.sh [build-dir]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build-asan}"

bash "$root/scripts/install-deps.sh"

launcher=()
command -v ccache > /dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARVO_SANITIZE=ON \
    -DTARVO_BUILD_BENCH=OFF "${launcher[@]}"
tests=(tst_framedecoder tst_scram tst_channel tst_channelbadinput tst_cacheclient)
cmake --build "$build" -j2 --target "${tests[@]}" ZQCache

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
pattern="^($(IFS='|'; echo "${tests[*]}"))\$"
ctest --test-dir "$build" -R "$pattern" --output-on-failure
