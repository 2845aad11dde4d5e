#!/usr/bin/env bash
# Cross-builds the whole program for 64-bit Windows with MinGW-w64 against Qt for Windows, and
# lays out the folder that goes onto a workstation, and its zip:
#
#   scripts/build-windows.sh [build-dir]           (default: build-windows)
#
# <build-dir> is the CMake build; besides it holds
#
#   Tarvo/                        Tarvo.exe, tarvo-admin.exe, the Tarvo DLLs, every package under
#                                 the file name the shell loads, a first Tarvo.ini (the folder is
#                                 its own site), Release.version, the publisher's ReleaseKey.pub
#                                 when TARVO_RELEASE_PUBLIC_KEY names the key (docs/upgrade.md),
#                                 Qt's DLLs and plugins, Qt's Chinese texts, the MinGW runtime,
#                                 and the licences of what it ships
#   Tarvo-<version>-win64.zip     that folder, zipped
#   tests/robot/                  the robot of the Wine tests (generic/tarvo-robot.dll, Qt6Test.dll)
#   bench/bench_minimal_qt_window.exe   the yardstick of the start-up benchmark
#
# Qt for Windows comes from TARVO_QT_MINGW (a folder holding lib/cmake/Qt6, or its .tar.xz),
# by default ../shared/qt6-mingw/qt6-mingw.tar.xz beside the clone; a tarball is unpacked into
# the build folder. Moc, rcc and uic are the build machine's (qt6-base-dev-tools, same version).
#
# Exit status: 0 built; 77 Qt for Windows or the cross compiler cannot be had here (nothing was
# built); anything else a failure.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build-windows}
mkdir -p "$build"
build=$(cd "$build" && pwd)
start=$(date +%s)

say() { printf '== %s\n' "$*"; }
unavailable() {
    printf 'build-windows: skipped: %s\n' "$*" >&2
    exit 77
}

# ---- Qt for Windows ----------------------------------------------------------------------
qt_source=${TARVO_QT_MINGW:-$root/../shared/qt6-mingw/qt6-mingw.tar.xz}
if [[ -d $qt_source ]]; then
    qt=$(cd "$qt_source" && pwd)
elif [[ -f $qt_source ]]; then
    qt=$build/qt6-mingw
    stamp=$build/qt6-mingw.unpacked
    if [[ ! -f $stamp || $qt_source -nt $stamp ]]; then
        say "unpacking $(basename "$qt_source")"
        rm -rf "$qt" "$build/qt6-mingw.tmp"
        mkdir -p "$build/qt6-mingw.tmp"
        command -v xz >/dev/null 2>&1 || bash "$root/scripts/install-deps.sh" xz-utils ||
            unavailable "xz cannot be installed"
        tar -C "$build/qt6-mingw.tmp" -xJf "$qt_source"
        mv "$build/qt6-mingw.tmp/qt6-mingw" "$qt"
        rmdir "$build/qt6-mingw.tmp"
        touch "$stamp"
    fi
else
    unavailable "no Qt for Windows at $qt_source (set TARVO_QT_MINGW to its folder or tarball)"
fi
[[ -f $qt/lib/cmake/Qt6/Qt6Config.cmake ]] || { echo "build-windows: $qt holds no Qt 6" >&2; exit 1; }

# ---- tools -------------------------------------------------------------------------------
if ! bash "$root/scripts/install-deps.sh" g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 \
    libgcrypt-mingw-w64-dev cmake ninja-build zip qt6-base-dev qt6-base-dev-tools \
    qt6-translations-l10n; then
    command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 ||
        unavailable "the MinGW-w64 cross compiler cannot be installed"
    exit 1
fi
cxx=x86_64-w64-mingw32-g++-posix
objdump=x86_64-w64-mingw32-objdump
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

# ---- build -------------------------------------------------------------------------------
cmake_build=$build
say "configuring in $cmake_build"
cmake -S "$root" -B "$cmake_build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DTARVO_MINGW_STATIC_RUNTIME=OFF \
    -DCMAKE_PREFIX_PATH="$qt" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DTARVO_RELEASE_PUBLIC_KEY="${TARVO_RELEASE_PUBLIC_KEY:-}" \
    -DTARVO_BUILD_TESTS=ON -DTARVO_BUILD_BENCH=ON >"$build/configure.log" 2>&1 ||
    { cat "$build/configure.log"; exit 1; }
say "building"
cmake --build "$cmake_build" --parallel "${TARVO_BUILD_JOBS:-$(nproc)}"

# ---- the folder --------------------------------------------------------------------------
folder=$build/Tarvo
say "laying out $folder"
rm -rf "$folder"
cmake --install "$cmake_build" --prefix "$folder" --component Runtime --strip >/dev/null
cmake --install "$cmake_build" --prefix "$folder" --component Site >/dev/null

# Qt's plugins that the program loads: the Windows platform and style, the two SQL drivers
# (embedded engine, ODBC) and the TLS backend of the channel.
for plugin in platforms/qwindows.dll styles/qwindowsvistastyle.dll sqldrivers/qsqlite.dll \
    sqldrivers/qsqlodbc.dll tls/qschannelbackend.dll; do
    mkdir -p "$folder/$(dirname "$plugin")"
    cp "$qt/plugins/$plugin" "$folder/$plugin"
done

# Every DLL that something in the folder imports and that is Qt's, the compiler's runtime or
# libgcrypt's (the upgrade's signatures),
# until nothing new is needed; the system's own DLLs are left to Windows.
runtime_dirs=("$qt/bin"
    "$(dirname "$($cxx -print-file-name=libstdc++-6.dll)")"
    "$(dirname "$($cxx -print-file-name=libwinpthread-1.dll)")"
    /usr/x86_64-w64-mingw32/bin) # libgcrypt and libgpg-error of Debian's MinGW packages
find_runtime() {
    local dir
    for dir in "${runtime_dirs[@]}"; do
        [[ -f $dir/$1 ]] && { echo "$dir/$1"; return 0; }
    done
    return 0
}
while :; do
    added=0
    while IFS= read -r -d '' binary; do
        while read -r dll; do
            [[ -e $folder/$dll ]] && continue
            source=$(find_runtime "$dll")
            [[ -n $source ]] || continue
            cp "$source" "$folder/$dll"
            # Debian's MinGW runtime carries its debugging information.
            x86_64-w64-mingw32-strip --strip-unneeded "$folder/$dll"
            added=1
        done < <("$objdump" -p "$binary" | sed -n 's/^\s*DLL Name: //p')
    done < <(find "$folder" -type f \( -iname '*.exe' -o -iname '*.dll' -o -iname '*.bpl' \) -print0)
    ((added)) || break
done

# Qt finds its plugins beside the program and its translations in translations/ (the Chinese
# texts of its standard buttons, from the build machine's Qt of the same version).
printf '[Paths]\r\nPrefix = .\r\nPlugins = .\r\nTranslations = translations\r\n' >"$folder/qt.conf"
mkdir -p "$folder/translations"
cp /usr/share/qt6/translations/qtbase_zh_CN.qm "$folder/translations/"

mkdir -p "$folder/licenses/qt"
cp "$qt"/LICENSES/*.txt "$folder/licenses/qt/"
{
    echo "Qt 6.4.2 (qtbase) is used under the LGPL-3.0: its DLLs in this folder can be"
    echo "replaced by others of the same version. Source: Debian's qt6-base 6.4.2+dfsg-10."
    echo "The MinGW-w64 runtime DLLs (libgcc_s_seh-1, libstdc++-6, libwinpthread-1) are GCC's"
    echo "runtime (GPL-3.0 with the GCC Runtime Library Exception) and MinGW-w64's (MIT-style)."
    echo "libgcrypt-20.dll and libgpg-error-0.dll are libgcrypt and libgpg-error (LGPL-2.1+),"
    echo "from Debian's libgcrypt-mingw-w64-dev and libgpg-error-mingw-w64-dev; their copyright"
    echo "files are beside this one."
} >"$folder/licenses/README.txt"
for package in libgcrypt-mingw-w64-dev libgpg-error-mingw-w64-dev; do
    if [[ -f /usr/share/doc/$package/copyright ]]; then
        cp "/usr/share/doc/$package/copyright" "$folder/licenses/$package.copyright"
    fi
done

# ---- the tests' robot --------------------------------------------------------------------
# It uses Qt Test, which the folder does not ship; the tests put this folder on Wine's path.
cp "$qt/bin/Qt6Test.dll" "$build/tests/robot/"

# ---- the zip -----------------------------------------------------------------------------
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$cmake_build/CMakeCache.txt")
zip=$build/Tarvo-$version-win64.zip
rm -f "$zip"
(cd "$build" && zip -qr9 "$zip" Tarvo)

say "folder $folder: $(du -sh "$folder" | cut -f1), $(find "$folder" -type f | wc -l) files"
say "zip $zip: $(du -h "$zip" | cut -f1)"
say "finished in $(($(date +%s) - start)) s"
