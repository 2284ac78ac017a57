#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The program as a distribution gets it: builds the Debian package from debian/ the way
# `make package` does, but from a clone with restricted file modes and without running the
# suites again (nocheck), checks the binary and the source package with lintian, validates the
# installed desktop entry and AppStream data, renders the manual page, checks that the icons
# are those the design gives, unpacks the package into a scratch root and runs the unpacked
# program under a virtual X display until its main window shows (ending the launcher's startup
# notification), then ends it as a session does and expects exit code 0. Last, `make install`
# and `make uninstall` under a scratch DESTDIR leave nothing behind.
set -euo pipefail
build=$(cd "$1" && pwd)
source_root=$(cd "$(dirname "$0")/.." && pwd)
source "$(dirname "$0")/x_display.sh"
fail() { echo "package test: $*"; exit 1; }

# Built from a clone made under umask 077, under that umask: the source package's file modes
# are still those of a world-readable tree.
clone="$work/clone"
mkdir "$clone"
tar -C "$source_root" --exclude-vcs --exclude='./build*' --exclude=./.cache --exclude='./obj-*' -cf - . |
    tar -C "$clone" -xf -
chmod -R go-rwx "$clone"
log="$work/package.log"
(umask 077 && DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:-} nocheck" "$clone/tools/build-package.sh" --with-source \
    "$work/package") >"$log" 2>&1 ||
    { tail -n 40 "$log"; fail "building the package failed"; }
deb=$(ls "$work"/package/tessarin_*_"$(dpkg --print-architecture)".deb)
dsc=$(ls "$work"/package/tessarin_*.dsc)
modes=$(tar -tvJf "$work"/package/tessarin_*.tar.xz | awk '{print $1}' | sort -u | tr '\n' ' ')
[ "$modes" = "-rw-r--r-- -rwxr-xr-x drwxr-xr-x " ] || fail "the source package's file modes: $modes"

# lintian, as pedantic as it gets: nothing but the one override (a stale override would show
# as unused-override). It warns on stderr when run as root, which is not a finding. It leaves
# its ELF index files in the temporary folder, so it gets one of this test's own.
override='O: tessarin: spelling-error-in-binary Autors Authors \[usr/bin/tessarin(:[0-9]+)?\]'
mkdir "$work/lintian-tmp"
lint() { TMPDIR="$work/lintian-tmp" lintian -I -E --pedantic --show-overrides "$1" 2>/dev/null; }
findings=$(lint "$deb" | grep -v '^N: ' || true)
grep -qxE "$override" <<<"$findings" && [ "$(wc -l <<<"$findings")" -eq 1 ] ||
    fail "lintian on the package: $findings"
# The package declares the policy of Debian 12, the oldest release it is built on; Debian 13's
# lintian notes that a newer one exists, which is no finding.
findings=$(lint "$dsc" | grep -v '^I: tessarin source: out-of-date-standards-version 4\.6\.2 ' || true)
[ -z "$findings" ] || fail "lintian on the source package: $findings"

depends=$(dpkg-deb --field "$deb" Depends)
for needed in libqt6widgets6 libjpeg62-turbo qt6-qpa-plugins; do
    grep -qE "$needed" <<<"$depends" || fail "Depends lacks $needed: $depends"
done
# Only the Qt libraries' own versions: no pin on one exact Qt release.
! grep -qE 'qt6-base(-private)?-abi' <<<"$depends" || fail "Depends pins the Qt release: $depends"

[ "$(dpkg-deb --field "$deb" Recommends)" = qt6-translations-l10n ] || fail "Recommends"

root="$work/root"
dpkg -x "$deb" "$root"
! readelf -d "$root/usr/bin/tessarin" | grep -E 'RUNPATH|RPATH' || fail "the program has a run path"
share="$root/usr/share"
report=$(desktop-file-validate "$share/applications/tessarin.desktop") || fail "desktop entry: $report"
[ -z "$report" ] || fail "desktop entry: $report"
grep -qx 'StartupNotify=true' "$share/applications/tessarin.desktop" || fail "no StartupNotify"
metainfo="$share/metainfo/io.github.tessarin.tessarin.metainfo.xml"
report=$(appstreamcli validate --pedantic --no-net "$metainfo" 2>&1) || fail "AppStream: $report"
# AppStream before 1.0 (Debian 12) does not know the developer tag yet, which it only notes.
! grep '^[EWIP]: ' <<<"$report" | grep -vq ': unknown-tag developer$' || fail "AppStream: $report"
grep -q '<project_license>GPL-3.0-or-later</project_license>' "$metainfo" || fail "AppStream licence"

page="$share/man/man1/tessarin.1.gz"
gzip -t "$page" || fail "the manual page is not compressed"
for locale in C.UTF-8 C; do
    warnings=$(LC_ALL=$locale MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man --warnings in $locale: $warnings"
done
LC_ALL=C.UTF-8 man -l "$page" 2>/dev/null | grep -q 'XDG_CACHE_HOME' || fail "the manual page lacks the backup folder"

for size in 16 22 24 32 48 64 128 256; do
    file "$share/icons/hicolor/${size}x${size}/apps/tessarin.png" | grep -q "PNG image data, $size x $size," ||
        fail "the ${size} px icon"
done
test -s "$share/icons/hicolor/scalable/apps/tessarin.svg"
"$source_root/tools/make-icons.py" --check || fail "icons differ from the design"
grep -qx '"32 32 16 1",' "$source_root/app/mainicon.xpm" || fail "the window icon is not 32 x 32 in 16 colours"

# The unpacked program, started as a launcher with startup notification starts it: when its
# window shows, it ends the startup sequence with a _NET_STARTUP_INFO message on the root
# window, which ends the busy cursor.
xev -root -event property >"$work/xev.log" 2>&1 &
xev=$!
# xev listens once it sees a property of the root window change.
for _ in $(seq 300); do
    xprop -root -f _TESSARIN_TEST 8s -set _TESSARIN_TEST listening
    grep -q _TESSARIN_TEST "$work/xev.log" && break
    sleep 0.1
done
grep -q _TESSARIN_TEST "$work/xev.log" || fail "xev does not listen"
DESKTOP_STARTUP_ID="tessarin-package-test_TIME0" "$root/usr/bin/tessarin" &
app=$!
timeout 20 xdotool search --sync --onlyvisible --class Tessarin >/dev/null || fail "no window"
for _ in $(seq 300); do grep -q _NET_STARTUP_INFO_BEGIN "$work/xev.log" && break; sleep 0.1; done
kill "$xev"
grep -q _NET_STARTUP_INFO_BEGIN "$work/xev.log" || fail "the startup notification did not end"
kill -TERM "$app"
status=0
wait "$app" || status=$?
app=""
[ "$status" -eq 0 ] || fail "the program ended with $status"

# `make install` and `make uninstall` with a prefix and DESTDIR: afterwards only the folder
# that was there before is left. The build folder's own install lists are kept as they were.
for list in installed_files.txt installed_folders.txt; do
    if [ -f "$build/$list" ]; then cp "$build/$list" "$work/$list.saved"; fi
done
restore_lists() {
    for list in installed_files.txt installed_folders.txt; do
        rm -f "$build/$list"
        if [ -f "$work/$list.saved" ]; then cp "$work/$list.saved" "$build/$list"; fi
    done
}
trap 'restore_lists; cleanup' EXIT
rm -f "$build/installed_files.txt" "$build/installed_folders.txt"
destdir="$work/destdir"
mkdir -p "$destdir/opt/x/share/man"
DESTDIR="$destdir" "$source_root/tools/install.sh" "$build" /opt/x >/dev/null
for installed in bin/tessarin share/man/man1/tessarin.1.gz share/applications/tessarin.desktop \
    share/metainfo/io.github.tessarin.tessarin.metainfo.xml share/icons/hicolor/48x48/apps/tessarin.png; do
    test -s "$destdir/opt/x/$installed" || fail "make install did not install $installed"
done
! readelf -d "$destdir/opt/x/bin/tessarin" | grep -E 'RUNPATH|RPATH' || fail "make install left a run path"
"$source_root/tools/uninstall.sh" "$build"
left=$(cd "$destdir" && find . -mindepth 1 | sort | tr '\n' ' ')
[ "$left" = "./opt ./opt/x ./opt/x/share ./opt/x/share/man " ] || fail "left after uninstall: $left"
echo "package test passed"
