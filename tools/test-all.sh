#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# `make test`: the formatting check, then the release half and the sanitizer half, each run
# whatever became of the one before, so one run shows every failure. Each part's output goes to
# the terminal as it comes and to a log; at the end a summary gives the formatting check's
# verdict and each half's closing lines, and the status is non-zero when any part failed.
# Usage: test-all.sh MAKE
set -uo pipefail
make=$1
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

status=0
part() {
    local name=$1 target=$2
    echo "== make $target"
    "$make" --no-print-directory "$target" 2>&1 | tee "$logs/$name"
    local result=${PIPESTATUS[0]}
    echo "$result" >"$logs/$name.status"
    [ "$result" -eq 0 ] || status=1
}
part format check-format
part release test-release
part sanitizer test-sanitize

# A half's closing lines: CTest's summary and the tests that failed, or, where it never got to
# its tests, its last lines.
closing() {
    local name=$1
    if grep -q 'tests passed, .* tests failed out of' "$logs/$name"; then
        sed -n '/tests passed, .* tests failed out of/,$p' "$logs/$name"
    else
        echo "(no tests ran; its last lines:)"
        tail -n 5 "$logs/$name"
    fi
}

echo
echo "== make test: summary"
verdict=$(grep -E '^(formatting not checked|every tracked source is formatted)' "$logs/format" | tail -n 1)
if [ "$(cat "$logs/format.status")" -ne 0 ]; then
    echo "formatting: FAILED ${verdict:-(see above)}"
elif [[ $verdict == "formatting not checked"* ]]; then
    echo "formatting: NOT CHECKED (${verdict#formatting not checked: })"
else
    echo "formatting: checked, $verdict"
fi
for half in release sanitizer; do
    if [ "$(cat "$logs/$half.status")" -eq 0 ]; then
        echo "-- $half half: passed"
    else
        echo "-- $half half: FAILED"
    fi
    closing "$half"
done
exit "$status"
