# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash
# Sourced by the X tests, after they define fail() and before the program starts: the desktop
# of a Russian-speaking user with a screen reader (Xvfb with openbox, a session bus with the
# accessibility bus on, a scratch home in $work, a Russian locale), and a record of the
# accessibility events of the program named Tessarin in $events (atspi_events.py, one line
# each) that the test waits on.
X_WINDOW_MANAGER=1 source "$tests/x_display.sh"
source "$tests/session_bus.sh"
export HOME="$work" LANG=ru_RU.UTF-8
unset LC_ALL LC_MESSAGES LANGUAGE

events="$work/events"
/usr/bin/python3 "$tests/atspi_events.py" Tessarin 110 >"$events" 2>"$work/recorder-errors" &
recorder=$!
for _ in $(seq 100); do grep -qx ready "$events" && break; sleep 0.1; done
grep -qx ready "$events" || { cat "$work/recorder-errors"; fail "the event recorder did not start"; }

# The events after line $1 of the record, as "NUMBER:LINE".
events_after() { tail -n "+$(($1 + 1))" "$events" | grep -n '' | awk -F: -v base="$1" '{ $1 = $1 + base; print }' OFS=:; }
# Waits until an event after line $2 matches the extended regular expression $1; prints its
# line number.
wait_for() {
    local pattern=$1 after=$2 found deadline=$((SECONDS + 30))
    while [ "$SECONDS" -lt "$deadline" ]; do
        found=$(events_after "$after" | grep -E -m 1 "^[0-9]+:($pattern)" | cut -d: -f1 || true)
        [ -n "$found" ] && { echo "$found"; return 0; }
        sleep 0.05
    done
    fail "no event '$pattern' after line $after"
}
line_count() { wc -l <"$events"; }
event() { sed -n "${1}p" "$events"; }
# Opens the menu with F10 and waits until its first item has the focus; prints the record's
# length before the key, for the waits that follow.
open_menu() {
    local mark
    mark=$(line_count)
    xdotool key --clearmodifiers F10
    wait_for 'focus:\|0\|menu item\|Создать\|' "$mark" >/dev/null
    echo "$mark"
}
