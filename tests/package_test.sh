#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The program as a distribution gets it: builds the Debian package from debian/ the way
# `make package` does, but from a clone with restricted file modes and without running the
# suites again (nocheck), builds it once more from a second clone elsewhere and expects the same
# bytes, checks the binary and the source package with lintian, validates the installed desktop
# entry and AppStream data, renders the manual pages, checks that the icons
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
orig=$(ls "$work"/package/tessarin_*.orig.tar.xz)
grep -qx 'Format: 3.0 (quilt)' "$dsc" || fail "the source package is not 3.0 (quilt)"
for tarball in "$orig" "$work"/package/tessarin_*.debian.tar.xz; do
    modes=$(tar -tvJf "$tarball" | awk '{print $1}' | sort -u | tr '\n' ' ')
    [ "$modes" = "-rw-r--r-- -rwxr-xr-x drwxr-xr-x " ] || fail "file modes in ${tarball##*/}: $modes"
done
# The upstream tarball: the tree without debian/, every file root's and of the release date
# NEWS gives.
news_date=$(sed -n '1s/^Tessarin [^ ]* (\([0-9-]*\))$/\1/p' "$source_root/NEWS")
stamps=$(tar --numeric-owner -tvJf "$orig" | awk '{print $2, $4, $5}' | sort -u)
[ "$stamps" = "0/0 $news_date 00:00" ] || fail "owners and times in ${orig##*/}: $stamps"
! tar -tJf "$orig" | grep '^[^/]*/debian/' || fail "${orig##*/} holds debian/"

# The same packages bit for bit from a second clone: at another path, with the tree's own file
# modes but every file of another time, built under another umask, time zone and locale, on
# another number of cores. Only the .buildinfo and the .changes that lists it say when and
# where a build ran.
again="$work/elsewhere/tessarin-again"
mkdir -p "$again"
tar -C "$source_root" --exclude-vcs --exclude='./build*' --exclude=./.cache --exclude='./obj-*' -cf - . |
    tar -C "$again" -xf -
find "$again" -exec touch -h -d '2001-02-03 04:05:06 UTC' {} +
(umask 022 && TZ=Pacific/Kiritimati LC_ALL=ru_RU.UTF-8 DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:-} nocheck" \
    "$again/tools/build-package.sh" --with-source "$work/package-again" 2) >"$log" 2>&1 ||
    { tail -n 40 "$log"; fail "building the package a second time failed"; }
# The files a build made in FOLDER, one a line, but for its .buildinfo and .changes.
made() {
    (cd "$1" && for file in *; do case $file in *.buildinfo | *.changes) ;; *) echo "$file" ;; esac; done)
}
built=$(made "$work/package")
[ "$built" = "$(made "$work/package-again")" ] ||
    fail "the second build made other files: $(made "$work/package-again" | tr '\n' ' ')"
while read -r file; do
    cmp -s "$work/package/$file" "$work/package-again/$file" ||
        fail "$file differs between two builds (diffoscope shows where)"
done <<<"$built"

# lintian, as pedantic as it gets: nothing but the overrides, each of them met (a stale
# override would show as unused-override). It warns on stderr when run as root, which is not a
# finding. It leaves its ELF index files in the temporary folder, so it gets one of this test's
# own.
mkdir "$work/lintian-tmp"
lint() { TMPDIR="$work/lintian-tmp" lintian -I -E --pedantic --show-overrides "$1" 2>/dev/null; }
# The findings, one a line, are these patterns, each once.
only() {
    local rest=$1
    shift
    for pattern in "$@"; do
        [ "$(grep -cxE "$pattern" <<<"$rest")" -eq 1 ] || return 1
        rest=$(grep -vxE "$pattern" <<<"$rest" || true)
    done
    [ -z "$rest" ]
}
# AppStream 1.0 (Debian 13) fails the AppStream data for the missing homepage alone, and
# Debian 13's lintian reports that failure. It cannot be overridden: Debian 12's lintian does
# not know the finding, and takes its override for an error. It goes with a settled homepage.
appstream_major=$(appstreamcli --version | sed -n 's/.*version: *\([0-9]*\)\..*/\1/p')
homepage_missing=()
if [ "$appstream_major" -ge 1 ]; then
    homepage_missing=('W: tessarin: appstream-metadata-validation-failed Problems reported by "appstreamcli validate-tree"\.')
fi
findings=$(lint "$deb" | grep -v '^N: ' || true)
only "$findings" \
    'O: tessarin: spelling-error-in-binary Autors Authors \[usr/bin/tessarin(:[0-9]+)?\]' \
    'O: tessarin: initial-upload-closes-no-bugs \[usr/share/doc/tessarin/changelog\.Debian\.gz:1\]' \
    "${homepage_missing[@]}" || fail "lintian on the package: $findings"
# The package declares the policy of Debian 12, the oldest release it is built on; Debian 13's
# lintian notes that a newer one exists, which is no finding.
findings=$(lint "$dsc" | grep -v '^N: \|^I: tessarin source: out-of-date-standards-version 4\.6\.2 ' || true)
only "$findings" 'O: tessarin source: debian-watch-file-is-missing' \
    'O: tessarin source: no-homepage-field' 'O: tessarin source: upstream-metadata-file-is-missing' ||
    fail "lintian on the source package: $findings"

depends=$(dpkg-deb --field "$deb" Depends)
# The X11 platform the program starts on is in libqt6gui6, which the libraries pull in;
# qt6-qpa-plugins holds only other platforms (VNC) and input plugins.
for needed in libqt6widgets6 libqt6gui6 libjpeg62-turbo; do
    grep -qE "$needed" <<<"$depends" || fail "Depends lacks $needed: $depends"
done
# Only the Qt libraries' own versions: no pin on one exact Qt release.
! grep -qE 'qt6-base(-private)?-abi' <<<"$depends" || fail "Depends pins the Qt release: $depends"
! grep -q 'qt6-qpa-plugins' <<<"$depends" || fail "Depends names qt6-qpa-plugins: $depends"

[ "$(dpkg-deb --field "$deb" Recommends)" = qt6-translations-l10n ] || fail "Recommends"

root="$work/root"
dpkg -x "$deb" "$root"
! readelf -d "$root/usr/bin/tessarin" | grep -E 'RUNPATH|RPATH' || fail "the program has a run path"
share="$root/usr/share"
report=$(desktop-file-validate "$share/applications/tessarin.desktop") || fail "desktop entry: $report"
[ -z "$report" ] || fail "desktop entry: $report"
grep -qx 'StartupNotify=true' "$share/applications/tessarin.desktop" || fail "no StartupNotify"
metainfo="$share/metainfo/io.github.tessarin.tessarin.metainfo.xml"
# No homepage is settled yet: AppStream 1.0 (Debian 13) warns that there is none, and so fails
# the validation for it alone. AppStream before 1.0 (Debian 12) does not miss it, and does not
# know the developer tag yet, which it only notes.
report=$(appstreamcli validate --pedantic --no-net "$metainfo" 2>&1) || true
grep -q 'Validation' <<<"$report" || fail "AppStream: $report"
expected=': unknown-tag developer$'
if [ "$appstream_major" -ge 1 ]; then
    grep -qE '^W: io\.github\.tessarin\.tessarin(:[0-9~]+)?: url-homepage-missing$' <<<"$report" ||
        fail "AppStream does not miss the homepage: $report"
    expected=': url-homepage-missing$'
fi
! grep '^[EWIP]: ' <<<"$report" | grep -vq "$expected" || fail "AppStream: $report"
! grep -q '<url' "$metainfo" || fail "the AppStream data names an address"
grep -q '<project_license>GPL-3.0-or-later</project_license>' "$metainfo" || fail "AppStream licence"
# The upstream changelog is the documentation folder's changelog, and the AppStream data's
# latest release is NEWS's first entry.
doc="$share/doc/tessarin"
zcmp "$doc/changelog.gz" "$source_root/NEWS" || fail "the package's changelog.gz is not NEWS"
[ "$(readlink "$doc/NEWS.gz")" = changelog.gz ] || fail "NEWS.gz does not lead to changelog.gz"
release=$(sed -n 's/.*<release version="\([^"]*\)" date="\([^"]*\)".*/Tessarin \1 (\2)/p' "$metainfo" | head -n 1)
[ "$release" = "$(head -n 1 "$source_root/NEWS")" ] || fail "AppStream's latest release is $release"

# A manual page renders without a warning in the locales given, names the backup folder, has
# its BUGS, AUTHOR and SEE ALSO sections under the names given, and a whatis entry:
# check_page PAGE SECTIONS LOCALE...
check_page() {
    local path="$share/man/$1" sections=$2
    shift 2
    gzip -t "$path" || fail "$path is not compressed"
    for locale in "$@"; do
        warnings=$(LC_ALL=$locale MANWIDTH=80 man --warnings -l "$path" 2>&1 >/dev/null)
        [ -z "$warnings" ] || fail "man --warnings in $locale on $path: $warnings"
    done
    text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$path" 2>/dev/null)
    grep -q 'XDG_CACHE_HOME' <<<"$text" || fail "$path lacks the backup folder"
    [ "$(grep -cxE "$sections" <<<"$text")" -eq 3 ] || fail "$path lacks one of $sections"
    whatis=$(lexgrog "$path") && grep -q ': "tessarin - ..' <<<"$whatis" || fail "lexgrog: $whatis"
}
# The English page in any locale, with the menu's words in Latin letters where there are no
# Cyrillic ones; the Russian page where there are.
check_page man1/tessarin.1.gz 'BUGS|AUTHOR|SEE ALSO' C.UTF-8 C
check_page ru/man1/tessarin.1.gz 'ДЕФЕКТЫ|АВТОРЫ|СМОТРИТЕ ТАКЖЕ' C.UTF-8 ru_RU.UTF-8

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
for installed in bin/tessarin share/man/man1/tessarin.1.gz share/man/ru/man1/tessarin.1.gz \
    share/doc/tessarin/NEWS share/applications/tessarin.desktop \
    share/metainfo/io.github.tessarin.tessarin.metainfo.xml share/icons/hicolor/48x48/apps/tessarin.png; do
    test -s "$destdir/opt/x/$installed" || fail "make install did not install $installed"
done
! readelf -d "$destdir/opt/x/bin/tessarin" | grep -E 'RUNPATH|RPATH' || fail "make install left a run path"
"$source_root/tools/uninstall.sh" "$build"
left=$(cd "$destdir" && find . -mindepth 1 | sort | tr '\n' ' ')
[ "$left" = "./opt ./opt/x ./opt/x/share ./opt/x/share/man " ] || fail "left after uninstall: $left"
echo "package test passed"
