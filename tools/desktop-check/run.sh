#!/usr/bin/env bash
# The program as a person meets it, on a real X server (Xvfb) with a window manager (openbox)
# and the accessibility bus: what the window manager offers on the fixed windows, what a screen
# reader hears in the login window, the settings dialog, the main window and its version panel
# (opened from the 帮助 menu with the keyboard, closed with Escape and with Alt+F4), and the logout row
# left by closing the main window with Alt+F4 (answered No once, then Yes). Then the middle-tier
# login of a second installation (connect mode 1002, no application server running): its
# windows read the same way, the channel dialog closed with Alt+F4, the login window closed from
# its title bar, and the program ending without a main window. Last, a third installation signs
# in through a running tarvo-appserver, which delivers a bill notice: the popup "单据提醒" is
# announced as a notification when it appears, and read.
#
# The Motif hints of every fixed window and of the popup (_MOTIF_WM_HINTS, as the window manager
# reads them) must allow moving and closing only, and openbox must then offer neither maximising
# nor resizing; anything else is reported in wm-hints.txt and makes the check fail (exit code 1).
# Openbox keeps its minimise button whatever the hints say (it ignores that part of them).
#
#   tools/desktop-check/run.sh [build-dir] [report-dir]      (defaults: build, desktop-check)
#
# Needs a built program; installs openbox, xdotool, the AT-SPI Python bindings and dbus-x11
# through scripts/install-deps.sh. Not part of CTest.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
BUILD=$(cd "${1:-$ROOT/build}" && pwd)
REPORT=$(mkdir -p "${2:-$ROOT/desktop-check}" && cd "${2:-$ROOT/desktop-check}" && pwd)
bash "$ROOT/scripts/install-deps.sh" openbox xdotool wmctrl python3-pyatspi at-spi2-core dbus-x11 xvfb xauth \
    x11-utils sqlite3

if [[ -z ${TARVO_DESKTOP_INNER:-} ]]; then
    export TARVO_DESKTOP_INNER=1
    exec dbus-run-session -- xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$BUILD" "$REPORT"
fi

APP=$(mktemp -d)
APP2=$(mktemp -d)
APP3=$(mktemp -d)
SERVER=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$APP" "$APP2" "$APP3" "$SERVER"' EXIT
# An installation of its own: the program and the administration tool copied (their libraries
# are found beside them), libraries and packages linked.
cp "$BUILD/app/Tarvo" "$BUILD/app/tarvo-admin" "$APP/"
# A module catalogue of older builds; today the packages' metadata is the catalogue.
if [[ -f $BUILD/app/Modules.ini ]]; then cp "$BUILD/app/Modules.ini" "$APP/"; fi
for file in "$BUILD"/app/*.so* "$BUILD"/app/*.BPL "$BUILD"/app/*.bpl; do
    ln -s "$file" "$APP/"
done
# A Tarvo.ini beside the program makes its folder the site, so nothing lands in the home folder.
: >"$APP/Tarvo.ini"
echo admin | "$APP/tarvo-admin" create --name 演示公司 --database demo --admin-password - >/dev/null

openbox >/dev/null 2>&1 &
sleep 1
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1
"$APP/Tarvo" >"$REPORT/program.log" 2>&1 &
PROGRAM=$!

FAILURES=0
size() { xwininfo -id "$1" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}'; }
hints() { # window id, name
    {
        echo "== $2"
        xprop -id "$1" _NET_WM_ALLOWED_ACTIONS _MOTIF_WM_HINTS WM_NORMAL_HINTS _NET_WM_WINDOW_TYPE
        # The Motif hints: flags, functions, decorations. Functions: move (0x4) and close (0x20)
        # only; decorations: no resize handle (0x4), no minimise (0x20) or maximise (0x40) button.
        local motif flags functions decorations allowed
        motif=$(xprop -id "$1" _MOTIF_WM_HINTS | sed -n 's/^_MOTIF_WM_HINTS([A-Z_]*) = //p')
        IFS=', ' read -r flags functions decorations _ <<<"${motif:-0, 0, 0}"
        if ((flags & 0x1)) && ((functions == 0x24)) && ! ((decorations & 0x64)); then
            echo "ok: the Motif hints allow moving and closing only ($motif)"
        else
            echo "FAIL: the Motif hints are \"${motif:-none}\", not move and close only"
            FAILURES=$((FAILURES + 1))
        fi
        allowed=$(xprop -id "$1" _NET_WM_ALLOWED_ACTIONS)
        if grep -Eq 'MAXIMIZE|RESIZE' <<<"$allowed"; then
            echo "FAIL: the window manager offers to maximise or resize it"
            FAILURES=$((FAILURES + 1))
        else
            echo "ok: the window manager offers neither maximising nor resizing"
        fi
        # Asked to maximise, as the title bar's button or a keyboard binding would ask.
        before=$(size "$1")
        wmctrl -i -r "$1" -b add,maximized_vert,maximized_horz
        sleep 1
        echo "asked to maximise: $before before, $(size "$1") after; $(xprop -id "$1" _NET_WM_STATE)"
    } >>"$REPORT/wm-hints.txt"
}
# Alt+F4 through the window manager; whether the window is gone goes to the report.
close_with_alt_f4() { # window id, title, what, report file
    xdotool windowactivate --sync "$1"
    xdotool key alt+F4
    sleep 1
    if xdotool search --onlyvisible --name "^$2\$" >/dev/null; then
        echo "$3 after Alt+F4: still open" >>"$REPORT/$4"
    else
        echo "$3 after Alt+F4: closed" >>"$REPORT/$4"
    fi
}
# A free TCP port on loopback.
free_port() { /usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
listen() { # window title, file
    /usr/bin/python3 "$ROOT/tools/desktop-check/listen.py" "$1" >"$REPORT/$2" 2>&1 || true
    { echo "-- focus:"; /usr/bin/python3 "$ROOT/tools/desktop-check/listen.py" --focus; } >>"$REPORT/$2" 2>&1 || true
}
: >"$REPORT/wm-hints.txt"

LOGIN=$(xdotool search --sync --name '^系统登录$' | head -1)
sleep 1
hints "$LOGIN" "系统登录"
listen "系统登录" login.txt

# 高级选项 opens the settings dialog; Escape closes it.
xdotool mousemove --window "$LOGIN" 475 113 click 1
SETTINGS=$(xdotool search --sync --name '^账套设置$' | head -1)
sleep 1
hints "$SETTINGS" "账套设置"
listen "账套设置" settings-dialog.txt
xdotool key --window "$SETTINGS" Escape
sleep 1

# Sign in with the keyboard: the account set above the user number, then the password.
xdotool windowactivate --sync "$LOGIN"
xdotool key shift+Tab shift+Tab Down Tab Tab
xdotool type --delay 50 admin
xdotool key Return
MAIN=$(xdotool search --sync --name '^Tarvo管理系统' | head -1)
sleep 2
listen "Tarvo管理系统" main-window.txt

# 帮助 → 版本信息 with the keyboard; Escape closes it, and so does Alt+F4.
: >"$REPORT/version-close.txt"
for closing in Escape alt+F4; do
    xdotool windowactivate --sync "$MAIN"
    xdotool key alt+h
    sleep 0.5
    xdotool key Return
    VERSION=$(timeout 10 xdotool search --sync --onlyvisible --name '^版本信息$' | head -1 || true)
    if [[ -z $VERSION ]]; then
        echo "FAIL: 帮助 → 版本信息 showed no window" >>"$REPORT/version-close.txt"
        FAILURES=$((FAILURES + 1))
        break
    fi
    sleep 1
    if [[ $closing == Escape ]]; then
        hints "$VERSION" "版本信息"
        listen "版本信息" version-panel.txt
    fi
    xdotool windowactivate --sync "$VERSION"
    xdotool key "$closing"
    sleep 1
    if xdotool search --onlyvisible --name '^版本信息$' >/dev/null; then
        echo "FAIL: the version panel is still open after $closing" >>"$REPORT/version-close.txt"
        FAILURES=$((FAILURES + 1))
    else
        echo "ok: the version panel closed with $closing" >>"$REPORT/version-close.txt"
    fi
done

# Alt+F4 through the window manager: answered No, then Yes.
xdotool windowactivate --sync "$MAIN"
xdotool key alt+F4
sleep 1
listen "询问" question.txt
xdotool key Return # the default button is 否 (No)
sleep 1
if kill -0 "$PROGRAM" 2>/dev/null; then echo "after No: still running" >"$REPORT/close.txt"; fi
xdotool windowactivate --sync "$MAIN"
xdotool key alt+F4
sleep 1
xdotool key alt+y
for _ in $(seq 50); do kill -0 "$PROGRAM" 2>/dev/null || break; sleep 0.2; done
if kill -0 "$PROGRAM" 2>/dev/null; then echo "after Yes: still running" >>"$REPORT/close.txt"; else echo "after Yes: ended" >>"$REPORT/close.txt"; fi
sqlite3 "$APP/Data/demo.db" "SELECT FUserID, FComputer, FLog FROM T_SYS_Log ORDER BY FDate" >>"$REPORT/close.txt"

# The middle tier: an installation in connect mode 1002 whose application server is not there.
cp "$BUILD/app/Tarvo" "$APP2/"
for file in "$BUILD"/app/*.so* "$BUILD"/app/*.BPL "$BUILD"/app/*.bpl; do
    ln -s "$file" "$APP2/"
done
printf '[General]\nConnectMode=1002\nConStr=Host=127.0.0.1;Port=1;Organ=HQ;OrganPass=x\n' >"$APP2/Tarvo.ini"
"$APP2/Tarvo" >"$REPORT/midtier-program.log" 2>&1 &
MIDTIER=$!
: >"$REPORT/midtier-close.txt"
ROLOGIN=$(xdotool search --sync --name '^系统登录$' | head -1)
sleep 1
hints "$ROLOGIN" "系统登录 (middle tier)"
listen "系统登录" midtier-login.txt

# 高级选项 opens the channel settings; Alt+F4 closes them through the window manager.
xdotool mousemove --window "$ROLOGIN" 475 113 click 1
CHANNEL=$(xdotool search --sync --name '^高级选项$' | head -1)
sleep 1
hints "$CHANNEL" "高级选项"
listen "高级选项" channel-dialog.txt
close_with_alt_f4 "$CHANNEL" 高级选项 "channel dialog" midtier-close.txt

# The login window's close box, in the top right corner of the frame openbox draws around it.
xdotool windowactivate --sync "$ROLOGIN"
# xwininfo, not xdotool: xdotool adds the frame's offset to a framed window's position.
X=$(xwininfo -id "$ROLOGIN" | awk '/Absolute upper-left X/ {print $4}')
Y=$(xwininfo -id "$ROLOGIN" | awk '/Absolute upper-left Y/ {print $4}')
WIDTH=$(xwininfo -id "$ROLOGIN" | awk '/Width:/ {print $2}')
frame=$(xprop -id "$ROLOGIN" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g') # left right top bottom
read -r _ RIGHT TOP _ <<<"$frame"
xdotool mousemove $((X + WIDTH + RIGHT - 10)) $((Y - TOP / 2)) click 1
echo "clicked the close box at $((X + WIDTH + RIGHT - 10)),$((Y - TOP / 2)) (frame $frame)" >>"$REPORT/midtier-close.txt"
for _ in $(seq 50); do kill -0 "$MIDTIER" 2>/dev/null || break; sleep 0.2; done
if kill -0 "$MIDTIER" 2>/dev/null; then
    echo "after the close box: still running" >>"$REPORT/midtier-close.txt"
else
    code=0
    wait "$MIDTIER" || code=$?
    echo "after the close box: ended, exit code $code" >>"$REPORT/midtier-close.txt"
fi
echo "main windows open: $(xdotool search --name '^Tarvo管理系统' 2>/dev/null | wc -l)" >>"$REPORT/midtier-close.txt"

# The middle tier with its server: the direct installation's account sets served by
# tarvo-appserver, a third installation signing in through it, and a bill notice for 0001.
CHANNEL_PORT=$(free_port)
USER_PORT=$(free_port)
PATCH_PORT=$(free_port)
SITE_KEY=$(sed -n 's/^SiteKey=//p' "$APP/Tarvo.ini")
cat >"$SERVER/tarvo-appserver.ini" <<INI
[Server]
ListenAddress=127.0.0.1
ChannelPort=$CHANNEL_PORT
UserPort=$USER_PORT
PatchPort=$PATCH_PORT
NoticePollMs=200
[Engine]
Type=embedded
DataFolder=$APP/Data
[Security]
SiteKey=$SITE_KEY
INI
# The bill type's title, as a site's menu gives it.
sqlite3 "$APP/Data/demo.db" "INSERT INTO T_SYS_Menu (FBillID, FAcctType, FUserTitleName) VALUES (2001, 0, '销售订单')"
# The organisation reaches the account set, named by its name (tarvo-admin create gives it no number).
echo hq-pass | "$BUILD/app/tarvo-appserver" set-organ 总部 --account-sets 演示公司 --config "$SERVER/tarvo-appserver.ini" >"$REPORT/appserver.log" 2>&1
"$BUILD/app/tarvo-appserver" run --config "$SERVER/tarvo-appserver.ini" >>"$REPORT/appserver.log" 2>&1 &
APPSERVER=$!
for _ in $(seq 100); do (: <"/dev/tcp/127.0.0.1/$CHANNEL_PORT") 2>/dev/null && break; sleep 0.2; done

cp "$BUILD/app/Tarvo" "$APP3/"
for file in "$BUILD"/app/*.so* "$BUILD"/app/*.BPL "$BUILD"/app/*.bpl; do
    ln -s "$file" "$APP3/"
done
# A workstation of the same site: the same site key, the channel to the server.
{
    printf '[General]\nConnectMode=1002\nConStr=Host=127.0.0.1;Port=%s;Organ=总部;OrganPass=hq-pass\n' "$CHANNEL_PORT"
    printf 'UserPort=%s\nPatchPort=%s\n[Security]\nSiteKey=%s\n' "$USER_PORT" "$PATCH_PORT" "$SITE_KEY"
} >"$APP3/Tarvo.ini"
"$APP3/Tarvo" >"$REPORT/notice-program.log" 2>&1 &
NOTICE_PROGRAM=$!
: >"$REPORT/notice.txt"
SERVED_LOGIN=$(xdotool search --sync --onlyvisible --name '^系统登录$' | head -1)
sleep 1
xdotool windowactivate --sync "$SERVED_LOGIN"
xdotool key shift+Tab shift+Tab Down Tab Tab
xdotool type --delay 50 admin
xdotool key Return
SERVED_MAIN=$(xdotool search --sync --onlyvisible --name '^Tarvo管理系统' | head -1)
sleep 2

# A screen reader hears the notice appear; it is announced as a notification.
/usr/bin/python3 "$ROOT/tools/desktop-check/listen.py" --await-notification 单据提醒 30 \
    >"$REPORT/notice-announced.txt" 2>&1 &
ANNOUNCED=$!
for _ in $(seq 50); do grep -q listening "$REPORT/notice-announced.txt" && break; sleep 0.2; done
sleep 1
"$BUILD/app/tarvo-appserver" notify --config "$SERVER/tarvo-appserver.ini" --account-set 1 \
    --user 0001 --bill-type 2001 --inter-id 1 --bill-no XSDD-0001 >>"$REPORT/appserver.log" 2>&1
POPUP=$(timeout 30 xdotool search --sync --onlyvisible --name '^单据提醒$' | head -1 || true)
wait "$ANNOUNCED" || true
if grep -q '^notification "单据提醒"' "$REPORT/notice-announced.txt"; then
    echo "ok: announced as a notification when it appeared" >>"$REPORT/notice.txt"
else
    echo "FAIL: not announced as a notification when it appeared" >>"$REPORT/notice.txt"
    FAILURES=$((FAILURES + 1))
fi
if [[ -n $POPUP ]]; then
    sleep 1
    hints "$POPUP" "单据提醒"
    listen "单据提醒" popup.txt
    close_with_alt_f4 "$POPUP" 单据提醒 popup notice.txt
else
    echo "FAIL: no popup 单据提醒 appeared" >>"$REPORT/notice.txt"
    FAILURES=$((FAILURES + 1))
fi
xdotool windowactivate --sync "$SERVED_MAIN"
xdotool key alt+F4
sleep 1
xdotool key alt+y
for _ in $(seq 50); do kill -0 "$NOTICE_PROGRAM" 2>/dev/null || break; sleep 0.2; done
if kill -0 "$NOTICE_PROGRAM" 2>/dev/null; then echo "program: still running" >>"$REPORT/notice.txt"; else echo "program: ended" >>"$REPORT/notice.txt"; fi
kill -TERM "$APPSERVER"
wait "$APPSERVER" || true

echo "report in $REPORT"
if ((FAILURES > 0)); then
    echo "desktop check: $FAILURES failure(s); see $REPORT/wm-hints.txt, $REPORT/version-close.txt and $REPORT/notice.txt" >&2
    exit 1
fi
