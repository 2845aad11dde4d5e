#!/usr/bin/env bash
# Checks that a build installs into a program that starts and signs in, from where it is
# installed and nowhere else:
#
#   scripts/check-install.sh --folder <build-dir> <login-robot.so>
#       `cmake --install` into an empty folder: the layout, the RPATHs, the launchers, the desktop
#       entry, a first Tarvo.ini that a second install keeps; then tarvo-admin makes an account
#       set there and the installed program signs in to it (its site is the installed folder).
#   scripts/check-install.sh --deb <build-dir> <login-robot.so>
#       `cpack` makes the Debian package; its fields, its contents and its size; every package
#       it depends on is installed on this machine; dpkg installs it into a throw-away root, the
#       program there signs in (its site is the user's own folder, never its program folder),
#       and dpkg removes it again.
#
# The login robot (tests/install/LoginRobot.cpp, built as tests/libtarvo-loginrobot.so) is
# preloaded into the installed program and plays the user: account set, user number, password,
# "登录", then closes the main window. Everything runs offscreen with a home folder of its own,
# so nothing outside a temporary folder is touched.
#
# Exit status: 0 passed; 77 a tool this check needs is missing (nothing was checked); else failed.
set -euo pipefail

usage() {
    echo "usage: $0 --folder|--deb <build-dir> <login-robot.so>" >&2
    exit 2
}
[ $# -eq 3 ] || usage
mode=$1
build=$(cd "$2" && pwd)
robot=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")

say() { printf '== %s\n' "$*"; }
fail() {
    printf 'check-install: FAILED: %s\n' "$*" >&2
    exit 1
}
unavailable() {
    printf 'check-install: skipped: %s\n' "$*" >&2
    exit 77
}
need() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null 2>&1 || unavailable "$tool is missing (scripts/install-deps.sh installs it)"
    done
}

need cmake readelf sqlite3 timeout
[ -f "$robot" ] || fail "no login robot at $robot"
[ -f "$build/tarvo-packages.txt" ] || fail "no package list in $build (configure the build first)"
mapfile -t packages <"$build/tarvo-packages.txt"
[ ${#packages[@]} -gt 0 ] || fail "the build lists no packages"

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvo-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
# A home of its own: the per-user site folder and Qt's caches land in the work folder.
export HOME=$work/home
export XDG_DATA_HOME=$HOME/.local/share XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=offscreen
unset LD_LIBRARY_PATH LD_PRELOAD QT_PLUGIN_PATH

# check_layout <application folder> <prefix as the desktop entry sees it> <root of the files>
check_layout() {
    local app=$1 prefix=$2 root=$3 file
    for file in Tarvo ZQUpgrade.exe tarvo-admin tarvo-appserver tarvo-release libTarvoCore.so \
        libTarvoFramework.so libTarvoChannel.so libTarvoAppServer.so libTarvoRelease.so libTarvoInstallation.so \
        "${packages[@]}"; do
        [ -f "$app/$file" ] || fail "missing $app/$file"
    done
    # The installation's own record of its version, and the publisher's key when the build names
    # one: what its upgrades trust, never the site's Tarvo.ini.
    grep -Eqx '[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+' "$app/Release.version" || fail "no version record $app/Release.version"
    local key
    key=$(sed -n 's/^TARVO_RELEASE_PUBLIC_KEY:STRING=//p' "$build/CMakeCache.txt")
    if [ -n "$key" ]; then
        [ "$(cat "$app/ReleaseKey.pub")" = "$key" ] || fail "$app/ReleaseKey.pub is not the build's key"
    else
        [ ! -e "$app/ReleaseKey.pub" ] || fail "$app/ReleaseKey.pub without a key in the build"
    fi
    # Every program, library and package finds the others beside itself, and nothing in the
    # build folder.
    for file in "$app"/*; do
        [ -f "$file" ] && [ "$(head -c 4 "$file" | tail -c 3)" = 'ELF' ] || continue
        local runpath
        runpath=$(readelf -d "$file" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p')
        [ "$runpath" = '$ORIGIN' ] || fail "$(basename "$file") has RUNPATH '$runpath', not \$ORIGIN"
    done
    # Read whole before grep looks at it: "grep -q" stops early, and under pipefail the writer's
    # broken pipe would fail the check at random.
    local libraries
    libraries=$(ldd "$app/Tarvo")
    if grep -q 'not found' <<<"$libraries"; then
        printf '%s\n' "$libraries" >&2
        fail "Tarvo misses libraries"
    fi
    grep -q "libTarvoFramework.so => $app/libTarvoFramework.so" <<<"$libraries" ||
        fail "Tarvo does not take its framework from $app"
    for file in tarvo tarvo-admin tarvo-appserver; do
        [ -L "$root$prefix/bin/$file" ] || fail "no launcher $prefix/bin/$file"
    done
    # The application server runs on machines without a screen: no GUI library may be linked.
    if ldd "$app/tarvo-appserver" | grep -Eq 'libQt6(Gui|Widgets)'; then
        ldd "$app/tarvo-appserver" >&2
        fail "tarvo-appserver links a GUI library"
    fi
    "$root$prefix/bin/tarvo-appserver" --help >/dev/null || fail "tarvo-appserver does not start"
    [ -f "$root$prefix/share/doc/tarvo/examples/tarvo-appserver.ini" ] ||
        fail "no example configuration of the application server"
    [ "$(readlink -f "$root$prefix/bin/tarvo")" = "$(readlink -f "$app/Tarvo")" ] ||
        fail "bin/tarvo does not lead to the program"

    local entry=$root$prefix/share/applications/tarvo.desktop
    [ -f "$entry" ] || fail "no desktop entry $entry"
    grep -qx 'Name=Tarvo管理系统' "$entry" || fail "desktop entry: wrong Name"
    grep -qx "Exec=$prefix/bin/tarvo" "$entry" || fail "desktop entry: Exec is not $prefix/bin/tarvo"
    grep -qx 'Categories=Office;' "$entry" || fail "desktop entry: wrong Categories"
    grep -q '^Icon=.' "$entry" || fail "desktop entry: no Icon"
    if command -v desktop-file-validate >/dev/null 2>&1; then
        desktop-file-validate "$entry" || fail "desktop-file-validate refuses $entry"
    fi
    [ -f "$root$prefix/share/icons/hicolor/64x64/apps/tarvo.png" ] || fail "no icon"
    say "layout, RPATHs, launchers, desktop entry and icon of $app are right"
}

# sign_in <launcher> <tarvo-admin launcher> <site folder the program must use>
sign_in() {
    local launcher=$1 admin=$2 site=$3 log=$work/signin.log
    printf 'Secret-1\n' | "$admin" create --name 演示公司 --database demo --admin-password - ||
        fail "tarvo-admin cannot make an account set"
    [ -f "$site/Tarvo.ini" ] && [ -f "$site/Data/demo.db" ] ||
        fail "tarvo-admin did not make its site in $site"
    say "starting $launcher (offscreen) and signing in"
    local status=0
    TARVO_ROBOT_ACCOUNT=演示公司 TARVO_ROBOT_USER=0001 TARVO_ROBOT_PASSWORD=Secret-1 \
        timeout 120 env LD_PRELOAD="$robot" "$launcher" >"$log" 2>&1 || status=$?
    sed 's/^/   | /' "$log"
    [ "$status" -eq 0 ] || fail "the program ended with status $status"
    grep -q '^tarvo-robot: signed in, main window “Tarvo管理系统' "$log" || fail "no main window after signing in"
    # The main window writes a login row when it opens and a logout row when it closes.
    local rows
    rows=$(sqlite3 "$site/Data/demo.db" 'SELECT COUNT(*) FROM T_SYS_Log;')
    [ "$rows" -ge 2 ] || fail "T_SYS_Log holds $rows rows, not the login and the logout"
    say "signed in and out; T_SYS_Log in $site holds $rows rows"
}

check_folder() {
    local prefix=$work/folder app=$work/folder/lib/tarvo
    local before
    before=$(ls -A "$build/app")
    say "cmake --install into the empty folder $prefix"
    cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; fail "cmake --install"; }
    check_layout "$app" "$prefix" ""
    [ -f "$app/Tarvo.ini" ] || fail "no first Tarvo.ini in $app"
    echo '; kept by a second install' >>"$app/Tarvo.ini"
    cmake --install "$build" --prefix "$prefix" >"$work/install.log"
    grep -q 'kept by a second install' "$app/Tarvo.ini" || fail "a second install replaced Tarvo.ini"
    say "a second install keeps the site's Tarvo.ini"
    # An upgrade took the folder to a higher version: installing this build again never lowers it.
    local recorded
    recorded=$(cat "$app/Release.version")
    echo 99.0.0.1 >"$app/Release.version"
    cmake --install "$build" --prefix "$prefix" >"$work/install.log"
    [ "$(cat "$app/Release.version")" = 99.0.0.1 ] || fail "a second install lowered Release.version"
    echo "$recorded" >"$app/Release.version"
    say "a second install keeps a higher Release.version"

    sign_in "$prefix/bin/tarvo" "$prefix/bin/tarvo-admin" "$app"
    [ ! -e "$XDG_DATA_HOME/tarvo" ] || fail "a folder installation made a per-user site"
    [ "$(ls -A "$build/app")" = "$before" ] || fail "running the installed program changed $build/app"
}

check_deb() {
    need cpack dpkg dpkg-deb dpkg-query
    say "cpack"
    cpack --config "$build/CPackConfig.cmake" -B "$work/cpack" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; }
    local deb
    deb=$(ls "$work"/cpack/*.deb)
    say "$(basename "$deb"): $(stat -c %s "$deb") bytes ($(du -h "$deb" | cut -f1))"
    local depends
    depends=$(dpkg-deb --field "$deb" Depends)
    say "Depends: $depends"
    local wanted
    for wanted in libqt6widgets6 libqt6sql6 libqt6sql6-sqlite libqt6sql6-odbc libqt6network6 fonts-noto-cjk; do
        grep -Eq "(^|, )$wanted( |,|$)" <<<"$depends" || fail "the package does not depend on $wanted"
    done
    # Every dependency must be installed here, or the program could not run after an install.
    local dependency
    while read -r dependency; do
        dependency=${dependency%% *}
        [ -n "$dependency" ] || continue
        grep -q 'install ok installed' <<<"$(dpkg-query -W -f='${Status}' "$dependency" 2>/dev/null)" ||
            fail "the package depends on $dependency, which this machine does not have"
    done < <(tr ',|' '\n\n' <<<"$depends" | sed 's/^ *//')
    dpkg-deb -c "$deb" >"$work/contents"
    grep -q ' ./usr/lib/tarvo/Tarvo$' "$work/contents" || fail "no /usr/lib/tarvo/Tarvo in the package"
    ! grep -q 'Tarvo.ini$' <(grep ' ./usr/lib/' "$work/contents") || fail "the package ships a site configuration"
    grep -q ' ./usr/share/doc/tarvo/examples/Tarvo.ini$' "$work/contents" || fail "no example configuration"

    if [ -e /var/lib/tarvo/Tarvo.ini ]; then
        fail "this machine has a shared site in /var/lib/tarvo; the installed program would use it"
    fi
    local root=$work/root
    mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info"
    touch "$root/var/lib/dpkg/status"
    if [ "$(id -u)" -eq 0 ]; then
        say "dpkg --install into the throw-away root $root"
        # The throw-away root has none of the dependencies (they were checked above) and no shell
        # to run the package's scripts in, so they run outside it; their ldconfig, which CPack
        # adds for any library under /usr/lib, is a stand-in that leaves this machine alone.
        mkdir -p "$work/stand-ins"
        printf '#!/bin/sh\nexit 0\n' >"$work/stand-ins/ldconfig"
        chmod +x "$work/stand-ins/ldconfig"
        dpkg_root() {
            PATH=$work/stand-ins:$PATH dpkg --root="$root" --force-depends --force-script-chrootless "$@"
        }
        dpkg_root --install "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg --install"; }
        grep -qx '/usr/lib/tarvo/ZQDB.BPL' <<<"$(dpkg --root="$root" --listfiles tarvo)" || fail "dpkg does not list the packages"
    else
        say "not root: unpacking with dpkg-deb into $root"
        dpkg-deb --extract "$deb" "$root"
    fi
    check_layout "$root/usr/lib/tarvo" /usr "$root"
    sign_in "$root/usr/bin/tarvo" "$root/usr/bin/tarvo-admin" "$XDG_DATA_HOME/tarvo"
    [ ! -e "$root/usr/lib/tarvo/Tarvo.ini" ] && [ ! -e "$root/usr/lib/tarvo/Data" ] && [ ! -e "$root/usr/lib/tarvo/Profile" ] ||
        fail "the installed program wrote into its program folder"
    if [ "$(id -u)" -eq 0 ]; then
        dpkg_root --remove tarvo >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg --remove"; }
        [ ! -e "$root/usr/lib/tarvo" ] && [ ! -e "$root/usr/bin/tarvo" ] || fail "dpkg --remove left files behind"
        say "dpkg --remove leaves nothing behind"
    fi
}

case $mode in
--folder) check_folder ;;
--deb) check_deb ;;
*) usage ;;
esac
say "passed"
