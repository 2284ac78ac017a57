#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The manual pages against the program: both render without a warning, and what their OPTIONS
# and EXIT STATUS promise is what the program does. Without a display it prints the line the
# pages quote and ends with the status they give, whatever arguments it is given; with a
# platform that needs none it starts, reads the recovery journal's folder (a damaged journal
# that a dead instance left is moved aside) and ends with 0 when the session ends.
#   manual_pages_test.sh PROGRAM
set -euo pipefail
program=$1
data="$(cd "$(dirname "$0")/.." && pwd)/data"
fail() { echo "manual pages test: $*"; exit 1; }
for tool in man nroff; do
    command -v "$tool" >/dev/null || { echo "manual pages test: skipped: no $tool"; exit 77; }
done
work=$(mktemp -d)
app=""
cleanup() {
    if [ -n "$app" ]; then kill "$app" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

# Silent in every locale a page is read in: the English page also where there are no Cyrillic
# letters, the Russian one where there are.
russian=C.UTF-8
if locale -a 2>/dev/null | grep -qix 'ru_RU\.utf-\?8'; then russian=ru_RU.UTF-8; fi
for run in "tessarin.1 C.UTF-8" "tessarin.1 C" "tessarin.ru.1 C.UTF-8" "tessarin.ru.1 $russian"; do
    read -r page locale <<<"$run"
    warnings=$(LC_ALL=$locale MANWIDTH=80 man --warnings -l "$data/$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man --warnings in $locale on $page: $warnings"
done

# A section of a page as read, each paragraph on one line: section PAGE HEADING.
section() {
    LC_ALL=C.UTF-8 MANWIDTH=1000 man -l "$data/$1" 2>/dev/null |
        awk -v heading="$2" '/^[^ ]/ { inside = ($0 == heading); next } inside'
}
# The paragraph a page gives for exit status STATUS: status_item PAGE HEADING STATUS.
status_item() {
    section "$1" "$2" | grep -E "^ +$3 +[^ ]" || true
}
# Each page with its headings and the words that name the journal's folder.
pages=("tessarin.1|OPTIONS|EXIT STATUS|recovery journal" "tessarin.ru.1|ПАРАМЕТРЫ|СТАТУС ВЫХОДА|журнала восстановления")

# Without a display: the platforms that need one, left to Qt's choice or chosen, with Qt's own
# argument for another platform given to the program, which takes no arguments.
export DBUS_SESSION_BUS_ADDRESS=disabled:
no_display=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_STATE_HOME="$work/state")
said="" status=""
for run in "" "QT_QPA_PLATFORM=" "QT_QPA_PLATFORM=xcb" "QT_QPA_PLATFORM=wayland" \
    "QT_QPA_PLATFORM=wayland;xcb" "QT_QPA_PLATFORM=xcb:nograb" "DISPLAY=" "WAYLAND_DISPLAY="; do
    for arguments in "" "-platform offscreen"; do
        code=0
        # shellcheck disable=SC2086 # the arguments are words
        timeout 60 "${no_display[@]}" $run "$program" $arguments >"$work/out" 2>"$work/err" </dev/null || code=$?
        case $code in 0 | 124 | 134 | 137) fail "without a display ($run $arguments) the program ended with $code" ;; esac
        [ ! -s "$work/out" ] && [ "$(wc -l <"$work/err")" -eq 1 ] ||
            fail "without a display ($run $arguments) the program printed: $(cat "$work/out" "$work/err")"
        if [ -z "$status" ]; then said=$(cat "$work/err") status=$code; fi
        [ "$code" = "$status" ] && [ "$(cat "$work/err")" = "$said" ] ||
            fail "without a display ($run $arguments): $code, $(cat "$work/err"); elsewhere $status, $said"
    done
done
[ "$said" = "tessarin: no display: set DISPLAY or WAYLAND_DISPLAY" ] || fail "without a display: $said"
for entry in "${pages[@]}"; do
    IFS='|' read -r page options exit_status journal <<<"$entry"
    item=$(status_item "$page" "$exit_status" "$status")
    grep -qF "$said" <<<"$item" ||
        fail "$page: EXIT STATUS gives no status $status with the line '$said': $(section "$page" "$exit_status")"
    grep -q "$journal" <<<"$(section "$page" "$options")" || fail "$page: OPTIONS does not name the journal's folder"
done

# With a platform that needs no display (the journal's folder of the test's own): a start
# reads the folder, where a journal without its lock file is a dead instance's; damaged, it
# is moved to discarded/ with one line on standard error. Then the session's end.
state="$work/state/tessarin"
mkdir -p "$state"
chmod 700 "$work/state" "$state"
echo "not a journal" >"$state/12345-dead.journal"
env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen XDG_STATE_HOME="$work/state" \
    "$program" -platform xcb >"$work/out" 2>"$work/err" </dev/null &
app=$!
for _ in $(seq 600); do
    [ -e "$state/discarded/12345-dead.journal" ] && grep -q 12345-dead "$work/err" && break
    kill -0 "$app" 2>/dev/null || break
    sleep 0.1
done
[ -e "$state/discarded/12345-dead.journal" ] && [ ! -e "$state/12345-dead.journal" ] ||
    fail "the start did not move the damaged journal aside: $(ls -R "$work/state"; cat "$work/err")"
grep -q 'recovery journal .*12345-dead\.journal.*discarded' "$work/err" || fail "no line for it: $(cat "$work/err")"
kill -TERM "$app"
code=0
wait "$app" || code=$?
app=""
[ "$code" -eq 0 ] || fail "at the session's end the program ended with $code: $(cat "$work/err")"
for entry in "${pages[@]}"; do
    IFS='|' read -r page options exit_status journal <<<"$entry"
    [ -n "$(status_item "$page" "$exit_status" 0)" ] || fail "$page: EXIT STATUS gives no status 0"
done
echo "manual pages test passed"
