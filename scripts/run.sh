#!/usr/bin/env bash
# Builds and starts the program from its application folder (embedded engine by default).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
bash "$root/scripts/build.sh" "$build"
exec "$build/app/Tarvo"
