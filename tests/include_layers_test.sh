#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The include checker on small trees: each row is a file, the header it includes, and whether
# the checker must accept it.
set -u
checker="$(dirname "$0")/include_layers.py"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

failed=0
while read -r file header verdict; do
    rm -rf "${tree:?}"/*
    mkdir -p "$tree/$(dirname "$file")"
    printf '#include <vector>\n#include "%s"\n' "$header" >"$tree/$file"
    output=$(python3 "$checker" "$tree")
    status=$?
    if { [ "$verdict" = accept ] && [ $status -ne 0 ]; } ||
        { [ "$verdict" = refuse ] && { [ $status -ne 1 ] || ! grep -q "^$file:2: includes $header, but" <<<"$output"; }; }; then
        echo "FAIL: $file including $header should $verdict; the checker said (exit $status):"
        echo "$output"
        failed=1
    fi
done <<'ROWS'
page/file/save_target.cpp page/body_lines.h refuse
page/file/save_target.cpp page/file/unique_fd.h accept
page/file/save_target.cpp base/errors.h accept
page/body_lines.cpp page/file/safe_write.h accept
page/body_lines.cpp platform/memo.h refuse
base/errors.h page/file/unique_fd.h refuse
platform/memo_lines.cpp page/file/safe_write.h accept
ABOUT/about.cpp main/main.h refuse
main/main_form.cpp ABOUT/about.h accept
app/main.cpp main/main.h accept
tests/gui_support.cpp app/start_up.h accept
ROWS
[ $failed -eq 0 ] && echo "every row as expected"
exit $failed
