#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package from debian/ with dpkg-buildpackage:
#   build-package.sh [--with-source | --source-only] OUT [JOBS]
# First the upstream tarball, OUT/tessarin_VERSION.orig.tar.xz: the tree's files as git tracks
# them (in a tree without git, every file but the build folders), without debian/. It is the
# same bytes from the same files wherever and whenever it is made: names sorted, owner root,
# modes rw-r--r-- or rwxr-xr-x, every time the release date of NEWS's first entry, which must
# be the release the package is of. dpkg-buildpackage then builds in OUT/tessarin-VERSION, that
# tarball's tree with debian/ added (of the date of debian/changelog's latest entry), so the
# clone stays clean and its files' times do not matter; the .deb, .buildinfo and .changes
# end up in OUT (with --with-source also the source package, .dsc and .debian.tar.xz; with
# --source-only that alone).
set -euo pipefail
build=binary
case "${1:-}" in
--with-source) build=full; shift ;;
--source-only) build=source; shift ;;
esac
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
out=$(cd "$1" && pwd)
jobs=${2:-$(nproc)}
fail() { echo "build-package.sh: $*" >&2; exit 1; }

version=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)
upstream=${version#*:}
upstream=${upstream%-*}
read -r news_version news_date < <(sed -n '1s/^Tessarin \([^ ]*\) (\([0-9-]*\))$/\1 \2/p' "$root/NEWS") ||
    fail "NEWS does not begin with a line \"Tessarin VERSION (YYYY-MM-DD)\""
[ "$news_version" = "$upstream" ] ||
    fail "NEWS's first entry is release $news_version, debian/changelog's $upstream"
released=$(date -u -d "$news_date" +%s)
changed=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Timestamp)

# The files of the tree under FOLDER (debian, or . for the upstream files, without debian/),
# relative to the tree and NUL-terminated: those git tracks, or in a tree without git all but
# the build folders and what debhelper leaves in debian/.
tree_files() {
    local folder=$1
    if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        local pathspec=("$folder")
        if [ "$folder" = . ]; then pathspec+=(':!:debian'); fi
        git -C "$root" ls-files -z -- "${pathspec[@]}" | (cd "$root" && while IFS= read -r -d '' file; do
            if [ -e "$file" ] || [ -L "$file" ]; then printf '%s\0' "$file"; fi
        done)
    else
        local skip=(-path ./.git -o -path './build*' -o -path ./.cache -o -path './obj-*'
            -o -path ./debian/.debhelper -o -path ./debian/tessarin -o -path './debian/tessarin-*'
            -o -path ./debian/files -o -path './debian/*.substvars' -o -path './debian/*debhelper*')
        if [ "$folder" = . ]; then skip+=(-o -path ./debian); fi
        case "$out/" in "$root"/*) skip+=(-o -path "./${out#"$root"/}") ;; esac
        (cd "$root" && find "./${folder#.}" \( "${skip[@]}" \) -prune -o ! -type d -print0) |
            sed -z 's,^\./,,'
    fi
}

tree="$out/tessarin-$upstream"
orig="$out/tessarin_$upstream.orig.tar.xz"
rm -rf "$tree"
mkdir -p "$tree"
tree_files . | tar -C "$root" --null --files-from=- -cf - | tar -C "$tree" -xf -
# The clone's file modes follow the umask it was made under, and its times when it was made;
# the source package's do not. The tree is built as unpacking the source package gives it:
# every upstream file of the release date, debian/ of its changelog's latest entry, so that no
# time of the clone reaches the source package or what is installed from the tree.
chmod -R u=rwX,go=rX "$tree"
find "$tree" -exec touch -h -d "@$released" {} +
(cd "$out" && find "tessarin-$upstream" -print0 | LC_ALL=C sort -z |
    tar --format=gnu --mtime="@$released" --owner=0 --group=0 --numeric-owner -cf - \
        --null --no-recursion --files-from=- | xz -6 -T1 -c) >"$orig.new"
mv "$orig.new" "$orig"

tree_files debian | tar -C "$root" --null --files-from=- -cf - | tar -C "$tree" -xf -
chmod -R u=rwX,go=rX "$tree/debian"
find "$tree/debian" -exec touch -h -d "@$changed" {} +
touch -h -d "@$released" "$tree"
(cd "$tree" && dpkg-buildpackage --no-sign --build="$build" --jobs="$jobs")
rm -rf "$tree"
ls "$orig"
if [ "$build" != binary ]; then ls "$out/tessarin_$version.dsc"; fi
if [ "$build" != source ]; then ls "$out"/tessarin_"$version"_*.deb; fi
