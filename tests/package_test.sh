#!/usr/bin/env bash
# Installs the program as a desktop would find it, validates its desktop entry and AppStream
# data, builds the Debian package, unpacks it into a scratch root and runs the unpacked
# program under a virtual X display until its main window shows, then ends it as a session
# does and expects exit code 0.
set -euo pipefail
build=$1
source "$(dirname "$0")/x_display.sh"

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

"$work/root/usr/bin/tessarin" &
app=$!
timeout 20 xdotool search --sync --onlyvisible --class Tessarin >/dev/null
kill -TERM "$app"
status=0
wait "$app" || status=$?
app=""
[ "$status" -eq 0 ] || { echo "the program ended with $status"; exit 1; }
echo "package test passed"
