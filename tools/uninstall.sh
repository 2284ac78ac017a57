#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Removes what install.sh installed from BUILD: `uninstall.sh BUILD`. The files and the folders
# come from the lists install.sh kept, the folders deepest first; a folder that holds anything
# else by now is left.
set -euo pipefail
build=$1
files="$build/installed_files.txt"
folders="$build/installed_folders.txt"
[ -f "$files" ] || { echo "Nothing to uninstall: $files is missing"; exit 0; }

while IFS= read -r file; do
    rm -f -- "$file"
done <"$files"
if [ -f "$folders" ]; then
    while IFS= read -r folder; do
        rmdir -- "$folder" 2>/dev/null || true
    done <"$folders"
fi
rm -f -- "$files" "$folders"
