#!/usr/bin/env bash
# Installs the program as a desktop would find it, validates its desktop entry and AppStream
# data, builds the Debian package, unpacks it into a scratch root and runs the unpacked
# program under a virtual X display until its main window shows, then ends it as a session
# does and expects exit code 0.
set -euo pipefail
build=$1
work=$(mktemp -d)
cleanup() {
    [ -n "${app:-}" ] && kill "$app" 2>/dev/null
    [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

DESTDIR="$work/stage" cmake --install "$build" --prefix /usr >/dev/null
share="$work/stage/usr/share"
desktop-file-validate "$share/applications/tessarin.desktop"
appstreamcli validate --no-net "$share/metainfo/io.github.tessarin.Tessarin.metainfo.xml" >/dev/null
for size in 16 22 24 32 48 64 128 256; do
    test -s "$share/icons/hicolor/${size}x${size}/apps/tessarin.png"
done
test -s "$share/icons/hicolor/scalable/apps/tessarin.svg"
test -x "$work/stage/usr/bin/tessarin"

(cd "$build" && cpack -G DEB -B "$work/package" >/dev/null)
deb=$(ls "$work"/package/tessarin_*.deb)
depends=$(dpkg-deb --field "$deb" Depends)
for needed in libqt6widgets6 libjpeg62-turbo qt6-qpa-plugins; do
    grep -q "$needed" <<<"$depends" || { echo "Depends lacks $needed: $depends"; exit 1; }
done
dpkg -x "$deb" "$work/root"

display=":$((90 + RANDOM % 100))"
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 50); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done
DISPLAY="$display" DBUS_SESSION_BUS_ADDRESS=disabled: "$work/root/usr/bin/tessarin" &
app=$!
DISPLAY="$display" timeout 20 xdotool search --sync --onlyvisible --class Tessarin >/dev/null
kill -TERM "$app"
status=0
wait "$app" || status=$?
app=""
[ "$status" -eq 0 ] || { echo "the program ended with $status"; exit 1; }
echo "package test passed"
