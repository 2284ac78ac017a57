#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the built program under PREFIX (and $DESTDIR, if set): `install.sh BUILD PREFIX`.
# It installs into a scratch folder first, to learn which files the install puts where and
# which folders it has to create, and keeps both lists in BUILD (installed_files.txt,
# installed_folders.txt), so that uninstall.sh takes away exactly what came and no folder that
# was there before. Installing again adds to the lists.
set -euo pipefail
build=$1
prefix=$2
destdir=${DESTDIR:-}
files="$build/installed_files.txt"
folders="$build/installed_folders.txt"

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR="$stage" cmake --install "$build" --prefix "$prefix" >/dev/null
{
    if [ -f "$files" ]; then cat "$files"; fi
    (cd "$stage" && find . ! -type d) | while IFS= read -r file; do
        printf '%s\n' "$destdir/${file#./}"
    done
} | sort -u >"$files.new"
{
    if [ -f "$folders" ]; then cat "$folders"; fi
    (cd "$stage" && find . -mindepth 1 -type d) | while IFS= read -r folder; do
        folder="$destdir/${folder#./}"
        [ -d "$folder" ] || printf '%s\n' "$folder"
    done
} | sort -r -u >"$folders.new"

DESTDIR="$destdir" cmake --install "$build" --prefix "$prefix"
mv "$files.new" "$files"
mv "$folders.new" "$folders"
