#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks that every tracked C++ source is formatted as .clang-format says. Formatting differs
# between clang-format releases, so the check runs with the release the sources are formatted
# with, and says so where that one is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
wanted=14
tool=$(command -v "clang-format-$wanted" || command -v clang-format || true)
if [ -z "$tool" ]; then
    echo "formatting not checked: clang-format is not installed" >&2
    exit 1
fi
version=$("$tool" --version | sed -n 's/.*version \([0-9]*\).*/\1/p')
if [ "$version" != "$wanted" ]; then
    echo "formatting not checked: the sources are formatted with clang-format $wanted, this is $version"
    exit 0
fi
if [ ! -d .git ] && ! git rev-parse --git-dir >/dev/null 2>&1; then
    echo "formatting not checked: not a git checkout, so the tracked files are not known"
    exit 0
fi
git ls-files -z -- '*.cpp' '*.h' | xargs -0 "$tool" --dry-run --Werror
echo "every tracked source is formatted"
