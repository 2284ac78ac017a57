#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package from debian/ with dpkg-buildpackage:
#   build-package.sh [--with-source | --source-only] OUT [JOBS]
# dpkg-buildpackage builds inside the source tree and writes the package beside it, so it works
# on a copy of the tree in OUT; the clone stays clean, and the .deb, .buildinfo and .changes
# end up in OUT (with --with-source also the source package, .dsc and .tar.xz; with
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
version=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)
tree="$out/tessarin-$version"

excludes=(--exclude-vcs --exclude='./build*' --exclude=./.cache --exclude='./obj-*')
case "$out/" in "$root"/*) excludes+=(--exclude="./${out#"$root"/}") ;; esac
rm -rf "$tree"
mkdir -p "$tree"
tar -C "$root" "${excludes[@]}" -cf - . | tar -C "$tree" -xf -
# The clone's file modes follow the umask it was made under; the source package's do not.
chmod -R u=rwX,go=rX "$tree"

(cd "$tree" && dpkg-buildpackage --no-sign --build="$build" --jobs="$jobs")
rm -rf "$tree"
if [ "$build" = source ]; then ls "$out"/tessarin_"$version".dsc; else ls "$out"/tessarin_"$version"_*.deb; fi
