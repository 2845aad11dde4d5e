#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the screenshots need, when missing.
# With arguments, installs those packages instead (for the scripts that need tools of their own).
set -euo pipefail

packages=("$@")
[ ${#packages[@]} -gt 0 ] || packages=(
    build-essential cmake ninja-build
    qt6-base-dev qt6-base-private-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools
    qt6-translations-l10n
    libqt6sql6-sqlite libqt6sql6-odbc libsqlite3-dev sqlite3
    unixodbc unixodbc-dev tdsodbc odbcinst libsqliteodbc
    fonts-noto-cjk xvfb xauth
)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" \
        || missing+=("$package")
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
