#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the screenshots need, when missing.
# With arguments, installs those packages instead (for the scripts that need tools of their own).
set -euo pipefail

packages=("$@")
[ ${#packages[@]} -gt 0 ] || packages=(
    build-essential cmake ninja-build
    qt6-base-dev qt6-base-private-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools
    pkg-config libxcb1-dev
    qt6-translations-l10n
    libqt6sql6-sqlite libqt6sql6-odbc libsqlite3-dev sqlite3
    unixodbc unixodbc-dev tdsodbc odbcinst libsqliteodbc
    libssl-dev
    fonts-noto-cjk xvfb xauth openssl openbox
    dpkg-dev desktop-file-utils
    # the fuzz targets (scripts/fuzz.sh): a clang whose C++23 library support the code needs, and
    # llvm-symbolizer for the stacks of what they find
    clang-19 libclang-rt-19-dev llvm
    # the Windows build and its tests under Wine (scripts/build-windows.sh, test-windows.sh)
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 libgcrypt-mingw-w64-dev zip xz-utils
    wine wine64 fonts-wine locales
)

missing=()
for package in "${packages[@]}"; do
    [ "$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null)" = "install ok installed" ] \
        || missing+=("$package")
done

[ ${#missing[@]} -gt 0 ] || exit 0
echo "Installing: ${missing[*]}"

# Never wait for a password: as root apt-get runs directly, otherwise only through a sudo that
# needs none.
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1 || ! sudo -n true 2>/dev/null; then
        {
            echo "install-deps: cannot install ${missing[*]}:"
            echo "  this is not root, and sudo is missing or asks for a password."
            echo "  Install them as root, then run this again:"
            echo "  apt-get install --no-install-recommends ${missing[*]}"
        } >&2
        exit 1
    fi
    sudo_cmd=(sudo -n)
fi
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
